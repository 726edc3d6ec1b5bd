// ALERT and HB_ALERT: the prepared message and buttons shown in the runtime's alert box.
#include "lib/win/alert.h"

#include "lib/win/alert_internal.h"
#include "lib/win/win_internal.h"
#include "rt/ui/alert.h"

namespace tavix::lib::win {

namespace base = rt::base;

namespace {

int ShowBox(const internal::AlertRequest& r, double seconds) {
  return rt::ui::HB_GTALERT(r.text, r.buttons, r.normal_colour, r.high_colour, seconds);
}

}  // namespace

int ALERT(const base::Value& message, const std::vector<base::Value>& buttons,
          std::optional<std::string_view> colour) {
  std::optional<internal::AlertRequest> request = internal::PrepareAlert(message, buttons, colour);
  if (!request) {
    return 0;
  }
  internal::KeepCursor keep_cursor;
  internal::KeepCursorShape keep_shape(0);
  return ShowBox(*request, 0);
}

std::optional<int> HB_ALERT(std::optional<base::Value> message,
                            const std::vector<base::Value>& buttons,
                            std::optional<std::string_view> colour, std::optional<double> seconds) {
  if (!message && buttons.empty() && !colour && !seconds) {
    return std::nullopt;
  }
  internal::AlertRequest request =
      internal::PrepareHbAlert(message.value_or(base::Value()), buttons, colour);
  return ShowBox(request, seconds.value_or(0));
}

}  // namespace tavix::lib::win
