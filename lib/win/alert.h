// The alert dialog: the one modal message and confirmation box of the program. ALERT prepares
// the message (";" separates lines), the buttons and the colours and hands them to the
// runtime's alert box, which draws it centred, runs its keys (Left/Right, Tab, Enter, space,
// a button's first letter, a mouse click, Esc) and restores the screen under it.
// Confirmations offer "No" and "Si" and go on only on "Si" (2).
#ifndef TAVIX_LIB_WIN_ALERT_H_
#define TAVIX_LIB_WIN_ALERT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"

namespace tavix::lib::win {

// Shows `message` with `buttons` and returns the 1-based position of the button chosen, 0 for
// Esc. A message that is not text returns 0 at once and shows nothing. Buttons that are not
// text, or are empty or all blanks, are dropped; with none left the box offers "Ok". A non-empty
// `colour` is the box colour and MYCOLORHIGH of it the highlighted button's; otherwise "W+/R"
// and "W+/B". The cursor is hidden while the box shows; its position and shape come back.
int ALERT(const rt::base::Value& message, const std::vector<rt::base::Value>& buttons = {},
          std::optional<std::string_view> colour = std::nullopt);

// The extended alert: `message` may be a list (one line per element, as VAR2STR shows it), a
// text (";" separates lines) or any value (its runtime text form). Buttons that are not text or
// are "" are dropped (blanks stay); none left gives "Ok". Colours as for ALERT. With `seconds`,
// the highlighted button counts as chosen when the time runs out. Returns the button chosen,
// 0 for Esc; nullopt, showing nothing, when called without any argument (no message, no
// buttons, no colour, no time limit). The cursor is not touched.
std::optional<int> HB_ALERT(std::optional<rt::base::Value> message = std::nullopt,
                            const std::vector<rt::base::Value>& buttons = {},
                            std::optional<std::string_view> colour = std::nullopt,
                            std::optional<double> seconds = std::nullopt);

// The colour of the highlighted button for a box colour: its first pair when that holds a "/",
// otherwise "N/" + the pair + "+" ("W" gives "N/W+").
std::string MYCOLORHIGH(std::string_view colour);

}  // namespace tavix::lib::win

#endif  // TAVIX_LIB_WIN_ALERT_H_
