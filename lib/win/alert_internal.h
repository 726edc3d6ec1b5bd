// The preparation half of the alert dialog, apart from the box so that it can be tested
// alone: what ALERT and HB_ALERT hand to the runtime's alert box.
#ifndef TAVIX_LIB_WIN_ALERT_INTERNAL_H_
#define TAVIX_LIB_WIN_ALERT_INTERNAL_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"

namespace tavix::lib::win::internal {

struct AlertRequest {
  std::string text;  // lines separated by line feeds
  std::vector<std::string> buttons;
  std::string normal_colour;
  std::string high_colour;
  friend bool operator==(const AlertRequest&, const AlertRequest&) = default;
};

// ALERT's request: nullopt when the message is not text; ";" becomes a line feed; buttons that
// are not text or are empty or all blanks are dropped ({"Ok"} when none is left); a non-empty
// colour gives the normal colour and MYCOLORHIGH of it, otherwise "W+/R" and "W+/B".
std::optional<AlertRequest> PrepareAlert(const rt::base::Value& message,
                                         const std::vector<rt::base::Value>& buttons,
                                         std::optional<std::string_view> colour);

// HB_ALERT's request: a list message gives the VAR2STR of its elements, one per line; a text
// has ";" turned into line feeds; anything else its runtime text form. Buttons: texts other than
// "" (blanks stay). Colours as for ALERT.
AlertRequest PrepareHbAlert(const rt::base::Value& message,
                            const std::vector<rt::base::Value>& buttons,
                            std::optional<std::string_view> colour);

}  // namespace tavix::lib::win::internal

#endif  // TAVIX_LIB_WIN_ALERT_INTERNAL_H_
