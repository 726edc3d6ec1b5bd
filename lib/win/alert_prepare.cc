// The alert dialog's message, buttons and colours, and MYCOLORHIGH.
#include <algorithm>

#include "lib/win/alert.h"
#include "lib/win/alert_internal.h"
#include "lib/win/display.h"
#include "lib/win/palette.h"
#include "rt/base/text.h"
#include "rt/term/colour.h"

namespace tavix::lib::win {

namespace base = rt::base;

namespace {

std::string LinesOf(std::string_view message) {
  std::string text(message);
  std::replace(text.begin(), text.end(), ';', '\n');
  return text;
}

void SetColours(std::optional<std::string_view> colour, internal::AlertRequest& request) {
  if (colour && !colour->empty()) {
    request.normal_colour = std::string(*colour);
    request.high_colour = MYCOLORHIGH(*colour);
  } else {
    request.normal_colour = palette::kAlert;
    request.high_colour = palette::kAlertButton;
  }
}

// The text buttons kept by `keep`, or {"Ok"} when none is.
template <typename Keep>
std::vector<std::string> Buttons(const std::vector<base::Value>& buttons, Keep keep) {
  std::vector<std::string> kept;
  for (const base::Value& b : buttons) {
    if (b.IsText() && keep(b.text())) {
      kept.push_back(b.text());
    }
  }
  if (kept.empty()) {
    kept.push_back("Ok");
  }
  return kept;
}

}  // namespace

std::string MYCOLORHIGH(std::string_view colour) {
  std::string pair = rt::term::HB_COLORINDEX(colour, 0);
  if (pair.find('/') != std::string::npos) {
    return pair;
  }
  return "N/" + pair + "+";
}

namespace internal {

std::optional<AlertRequest> PrepareAlert(const base::Value& message,
                                         const std::vector<base::Value>& buttons,
                                         std::optional<std::string_view> colour) {
  if (!message.IsText()) {
    return std::nullopt;
  }
  AlertRequest request;
  request.text = LinesOf(message.text());
  request.buttons = Buttons(
      buttons, [](const std::string& b) { return b.find_first_not_of(' ') != std::string::npos; });
  SetColours(colour, request);
  return request;
}

AlertRequest PrepareHbAlert(const base::Value& message, const std::vector<base::Value>& buttons,
                            std::optional<std::string_view> colour) {
  AlertRequest request;
  if (message.IsList()) {
    const std::vector<base::Value>& items = message.list()->items;
    for (size_t i = 0; i < items.size(); ++i) {
      request.text += (i > 0 ? "\n" : "") + VAR2STR(items[i]);
    }
  } else if (message.IsText()) {
    request.text = LinesOf(message.text());
  } else {
    request.text = base::ValueToText(message);
  }
  request.buttons = Buttons(buttons, [](const std::string& b) { return !b.empty(); });
  SetColours(colour, request);
  return request;
}

}  // namespace internal
}  // namespace tavix::lib::win
