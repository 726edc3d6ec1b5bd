// The colour strings the program's windows share or that name a role, named once: a pair
// (Colours) when a monochrome string stands in for it on a screen without colours, a plain
// string when the same one serves every screen.
#ifndef TAVIX_LIB_WIN_PALETTE_H_
#define TAVIX_LIB_WIN_PALETTE_H_

#include <string>
#include <string_view>

namespace tavix::lib::win::palette {

struct Colours {
  std::string_view colour;
  std::string_view mono;
  // The string for this screen: `colour` when ISCOLOR(), else `mono`.
  std::string Pick() const;
};

// White on yellow frames: the data windows (index header, table browser, entry window).
inline constexpr Colours kYellowFrame{.colour = "W/GR+,GR+/W,,,B/W", .mono = "W+/N,W/N,,,W/N"};
// White on red frames: information windows, the index key list, the row chooser.
inline constexpr Colours kRedFrame{.colour = "W/R,R/W", .mono = "W+/N,N/W"};
// Red on white frames: the structure dictionary's windows (comparison, alignment).
inline constexpr Colours kStructureFrame{.colour = "R/W,W/R", .mono = "W+/N,N/W"};
// Black on white interiors with a cyan highlight, of the windows framed above.
inline constexpr Colours kDataBody{.colour = "N/W,N/BG,,,W/N", .mono = "N/W,N/W,,,W/N"};
// The message boxes (WINDISP, WINDOW, FLASH): yellow on white frame, black on white interior.
inline constexpr Colours kMessageFrame{.colour = "GR+/W,W/GR+,,,GR/W", .mono = "W+/N,W/N"};
inline constexpr Colours kMessageBody{.colour = "N/W,N/BG,,,N/W", .mono = "N/W,N/W"};
// The menu bar's five colours when BARNEW is given none.
inline constexpr Colours kMenuBar{.colour = "N/BG,R/BG,W+/R,W/BG,W/R",
                                  .mono = "N/W,U/W,U/W,N/W,W/N"};

// The table browser's key help window: frame and interior.
inline constexpr std::string_view kHelpFrame = "GR+/W,W/GR,,,GR/W";
inline constexpr std::string_view kHelpBody = "B/W,W/B,,,GB/B";
// An alert given no colour of its own: the box, and its highlighted button.
inline constexpr std::string_view kAlert = "W+/R";
inline constexpr std::string_view kAlertButton = "W+/B";
// The frame of a running test's window (WINMONITOR) given no colour.
inline constexpr std::string_view kMonitorFrame = "N/G,G/N";

}  // namespace tavix::lib::win::palette

#endif  // TAVIX_LIB_WIN_PALETTE_H_
