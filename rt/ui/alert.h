// The alert box: a framed message centred on the screen with a row of buttons, run as a
// modal key loop (HB_GTALERT). The screen under the box, the cursor position and the cursor
// shape come back as they were. Key handlers are not consulted, and no key ends the program.
#ifndef TAVIX_RT_UI_ALERT_H_
#define TAVIX_RT_UI_ALERT_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/term/screen.h"

namespace tavix::rt::ui {

// Where the parts of an alert box go on a screen of rows x cols.
//
// Message lines are split at line feeds (a trailing one adds an empty line). With
// MaxW = cols - 4 and DefW = MaxW * 3 / 4, a line longer than DefW breaks at its last blank
// at offset <= DefW (the blank is dropped), else at its first blank within MaxW, else hard
// after MaxW characters; at most rows - 4 lines are kept. Width W: the longest line (plus
// up to 4, short of DefW, for a single line), at least the buttons' width, the sum of
// (length + 4) capped at MaxW. The box spans rows top..top+L+3 and columns left..left+W+3:
// border, the L lines, a blank row, the button row, border; lines are centred, buttons
// drawn as " text " two columns apart and centred as a row.
struct AlertLayout {
  term::Rect box;
  std::vector<std::string> lines;
  std::vector<int> line_cols;
  int button_row = 0;
  std::vector<int> button_cols;  // column of each button's leading blank
};
AlertLayout LayoutAlert(std::string_view message, std::span<const std::string> buttons, int rows,
                        int cols);

// HB_GTALERT(message, buttons, normal colour, high colour [, seconds]): shows the box and
// returns the 1-based position of the chosen button, or 0 for Esc.
// Keys: Left/Shift-Tab and Right/Tab move the highlight with wrap-around; Enter or the
// space bar choose the highlighted button; a key equal (either case) to the first non-blank
// character of a button chooses the first such button; a left click on a button's text
// chooses it (mouse events are read whatever the event mask). With `seconds` > 0 the
// highlighted button is chosen when that long passes without a key (each key starts the
// count again) and LASTKEY is then 0; otherwise LASTKEY is the key that ended the box.
// Colours: entry 0 of `normal` for the box, the text and the other buttons ("W+/R" when
// empty), entry 0 of `high` for the highlighted button ("W+/B" when empty). No buttons
// means one button "Ok".
int HB_GTALERT(std::string_view message, std::span<const std::string> buttons,
               std::string_view normal, std::string_view high, double seconds = 0);

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_ALERT_H_
