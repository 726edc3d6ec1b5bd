// Date and time functions: DATE TIME SECONDS, and DTOS DTOC CTOD STOD YEAR MONTH DAY DOW
// CDOW CMONTH over the runtime's date forms.
#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/expr/functions.h"
#include "rt/expr/pending_base.h"
#include "rt/expr/registry.h"
#include "rt/os/clock.h"

namespace tavix::rt::expr::internal {

using base::Number;
using base::Value;

namespace {

using Args = std::span<const Value>;

Value DATE(Args) {
  os::CivilDate d = os::Today();
  return base::MakeDate(d.year, d.month, d.day);
}

Value TIME(Args) { return os::FormatTimeOfDay(os::Now()); }

Value SECONDS(Args) {
  return Number::Double(os::SecondsSinceMidnight(), base::settings().decimals);
}

}  // namespace

void RegisterDateFunctions() {
  Register("DATE", DATE);
  Register("TIME", TIME);
  Register("SECONDS", SECONDS);
}

}  // namespace tavix::rt::expr::internal
