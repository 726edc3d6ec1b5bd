// Date and time functions: DATE TIME SECONDS, and DTOS DTOC CTOD STOD YEAR
// MONTH DAY DOW CDOW CMONTH over the runtime's date forms.
#include "rt/base/date.h"
#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/expr/functions.h"
#include "rt/expr/registry.h"
#include "rt/os/clock.h"

namespace tavix::rt::expr::internal {

using base::Number;
using base::Value;

namespace {

using Args = std::span<const Value>;

// Builds the date from the year, month and day parts of the civil date os::Today() gives.
Value DATE(Args) {
  os::CivilDate d = os::Today();
  return base::MakeDate(d.year, d.month, d.day);
}

Value TIME(Args) { return os::FormatTimeOfDay(os::Now()); }

// The seconds come back as a double that carries the current decimals setting as its shown
// decimals.
Value SECONDS(Args) {
  return Number::Double(os::SecondsSinceMidnight(), base::settings().decimals);
}

// A function of one date argument; anything else raises BASE/`sub_code`.
template <typename F>
NativeFunction OfDate(int sub_code, const char* name, F f) {
  // The lambda captures sub_code, name and f by value, so it outlives this call. With no argument,
  // Arg yields NIL, which fails IsDate and raises, so args[0] is read only when it exists.
  return [=](Args args) -> Value {
    if (!Arg(args, 0).IsDate()) {
      return ArgError(sub_code, name, args);
    }
    return f(args[0].date());
  };
}

// Only the type is checked here: a text that does not parse is left to base::CTOD, which the cases
// show gives the empty date (D0) rather than a raise.
Value CTOD(Args args) {
  if (!Arg(args, 0).IsText()) {
    return ArgError(1119, "CTOD", args);
  }
  return base::CTOD(args[0].text());
}

// STOD never raises: any argument that is not text yields the empty Date{}, as "STOD(5)" giving D0
// shows.
Value STOD(Args args) { return Arg(args, 0).IsText() ? base::STOD(args[0].text()) : base::Date{}; }

}  // namespace

void RegisterDateFunctions() {
  Register("DATE", Capability::kReadOnly, DATE);
  Register("TIME", Capability::kReadOnly, TIME);
  Register("SECONDS", Capability::kReadOnly, SECONDS);
  Register("CTOD", Capability::kReadOnly, CTOD);
  Register("STOD", Capability::kReadOnly, STOD);
  // Each wrapper has its own sub-code (1112 to 1120), so a raise names the function that refused.
  // YEAR is sized 5 wide and MONTH, DAY and DOW 3 wide, which is the "i5.0" and "i3.0" in the test
  // results.
  Register("DTOS", Capability::kReadOnly,
           OfDate(1120, "DTOS", [](base::Date d) { return Value(base::DTOS(d)); }));
  Register("DTOC", Capability::kReadOnly,
           OfDate(1118, "DTOC", [](base::Date d) { return Value(base::DTOC(d)); }));
  Register("YEAR", Capability::kReadOnly, OfDate(1112, "YEAR", [](base::Date d) {
             return Value(Number::SizedInt(base::YEAR(d), 5));
           }));
  Register("MONTH", Capability::kReadOnly, OfDate(1113, "MONTH", [](base::Date d) {
             return Value(Number::SizedInt(base::MONTH(d), 3));
           }));
  Register("DAY", Capability::kReadOnly, OfDate(1114, "DAY", [](base::Date d) {
             return Value(Number::SizedInt(base::DAY(d), 3));
           }));
  Register("DOW", Capability::kReadOnly, OfDate(1115, "DOW", [](base::Date d) {
             return Value(Number::SizedInt(base::DOW(d), 3));
           }));
  Register("CMONTH", Capability::kReadOnly,
           OfDate(1116, "CMONTH", [](base::Date d) { return Value(base::CMONTH(d)); }));
  Register("CDOW", Capability::kReadOnly,
           OfDate(1117, "CDOW", [](base::Date d) { return Value(base::CDOW(d)); }));
}

}  // namespace tavix::rt::expr::internal
