// The colour strings the program's windows share, named once: each with the monochrome
// string that stands in for it when the screen has no colours.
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

}  // namespace tavix::lib::win::palette

#endif  // TAVIX_LIB_WIN_PALETTE_H_
