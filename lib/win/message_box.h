// Message boxes and the monitor window: a framed, shadowed box centred on the screen holding a
// text or a list of lines (WINDISP, WINDOW, FLASH), and the large window of a running test
// (WINMONITOR). WINDISP, WINDOW and WINMONITOR leave the window open for the caller to close.
#ifndef TAVIX_LIB_WIN_MESSAGE_BOX_H_
#define TAVIX_LIB_WIN_MESSAGE_BOX_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/win/palette.h"
#include "lib/win/window.h"

namespace tavix::lib::win {

// Opens a box w + 4 columns wide and n + 2 rows high around a text (w its length, n 1) or a
// list of lines (w the longest, n their count), at `row`, `col` or centred on the usable screen
// (MYMAXROW, MYMAXCOL); default frame, shadow, colours "GR+/W,W/GR+,,,GR/W" / "N/W,N/BG,,,N/W"
// (monochrome: "W+/N,W/N" / "N/W,N/W"). A text is written at window row 1, column 2; line i of a
// list at window row i, column 2, centred within w. Returns the open window.
WindowRecord WINDISP(std::string_view text, std::optional<int> row = std::nullopt,
                     std::optional<int> col = std::nullopt);
WindowRecord WINDISP(const std::vector<std::string>& lines, std::optional<int> row = std::nullopt,
                     std::optional<int> col = std::nullopt);

// A short 1400 Hz tone, then WINDISP centred. Returns the open window.
WindowRecord WINDOW(std::string_view text);
WindowRecord WINDOW(const std::vector<std::string>& lines);

// A short 1400 Hz tone, the centred box with the footer "■■ Premi un tasto ■■", a wait for any
// key (consumed), and the box closed again. A box narrower than its footer is widened to it so
// that the footer stays on the bottom row.
void FLASH(std::string_view text);
void FLASH(const std::vector<std::string>& lines);

// Opens the window of a running test at row 2, column 2, `height` rows and `width` columns
// below and right of that corner (at most MYMAXROW() - 3 and MYMAXCOL() - 3), with `colour` as
// frame colour (a colour of 1 to 3 characters c means "N/c,c/N"; "" the default) and the
// current colour as body, no shadow. It has no frame when the width asked equals MYMAXCOL() or
// the height MYMAXROW(). Returns the open window.
WindowRecord WINMONITOR(std::string_view title = "", std::string_view footer = "Attendere",
                        int height = 24, int width = 80,
                        std::string_view colour = palette::kMonitorFrame);

}  // namespace tavix::lib::win

#endif  // TAVIX_LIB_WIN_MESSAGE_BOX_H_
