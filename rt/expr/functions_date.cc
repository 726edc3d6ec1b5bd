// Date and time functions: DATE TIME SECONDS, and DTOS DTOC CTOD STOD YEAR MONTH DAY DOW
// CDOW CMONTH over the runtime's date forms.
#include <cstdio>

#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/expr/clock.h"
#include "rt/expr/functions.h"
#include "rt/expr/pending_base.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr::internal {

using base::Number;
using base::Value;

namespace {

using Args = std::span<const Value>;

Value DATE(Args) {
  LocalTime t = Now();
  return base::MakeDate(t.year, t.month, t.day);
}

Value TIME(Args) {
  LocalTime t = Now();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return std::string(buf);
}

Value SECONDS(Args) { return Number::Double(Now().seconds_of_day, base::settings().decimals); }

}  // namespace

void RegisterDateFunctions() {
  Register("DATE", DATE);
  Register("TIME", TIME);
  Register("SECONDS", SECONDS);
}

}  // namespace tavix::rt::expr::internal
