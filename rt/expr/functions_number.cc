// Number functions: ABS INT ROUND MIN MAX MOD SQRT LOG EXP, and VAL STR STRZERO over the
// runtime's number forms.
#include <algorithm>
#include <cmath>
#include <optional>

#include "rt/base/error.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/expr/functions.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr::internal {

using base::Number;
using base::Value;

namespace {

using Args = std::span<const Value>;

// A non-negative integer comes back untouched, width included, so ABS(1000000000) stays i11.0. A
// negative integer is negated. A double keeps its own decimals and only loses its sign.
Value ABS(Args args) {
  const Value& v = Arg(args, 0);
  if (!v.IsNumber()) {
    return ArgError(1089, "ABS", args);
  }
  const Number& n = v.number();
  if (n.is_int) {
    if (n.i >= 0) {
      return v;
    }
    // INT64_MIN has no positive int64 counterpart, so -n.i would overflow. Its magnitude goes out
    // as a double with no decimals instead.
    if (n.i == INT64_MIN) {
      return Number::Double(-static_cast<double>(n.i), 0);
    }
    return Number::Int(-n.i);
  }
  return Number::Double(std::fabs(n.d), n.dec);
}

// MIN and MAX give the chosen operand untouched; a tie gives the first.
Value Choose(Args args, bool max, int sub_code, const char* name) {
  const Value& a = Arg(args, 0);
  const Value& b = Arg(args, 1);
  if (a.IsNumber() && b.IsNumber()) {
    double x = a.number().AsDouble(), y = b.number().AsDouble();
    // Two integers compare exactly as int64. Doubles above 2^53 can no longer tell neighbouring
    // integers apart.
    if (a.number().is_int && b.number().is_int) {
      return (max ? b.number().i > a.number().i : b.number().i < a.number().i) ? b : a;
    }
    // A mixed pair compares as doubles. MAX(2, 2.0) finds y > x false and returns a, the integer 2
    // with width 10. MAX(1.50, 1.5) returns 1.50, keeping its two decimals.
    return (max ? y > x : y < x) ? b : a;
  }
  if (a.IsDate() && b.IsDate()) {
    // Dates order by their jdn field alone.
    return (max ? b.date().jdn > a.date().jdn : b.date().jdn < a.date().jdn) ? b : a;
  }
  if (a.IsLogical() && b.IsLogical()) {
    // For logicals .T. counts above .F.: MAX takes b only when b is .T. and a is .F., and MIN
    // takes b only in the reverse case, so MIN(.T., .F.) gives .F.
    return (max ? b.logical() && !a.logical() : !b.logical() && a.logical()) ? b : a;
  }
  // Mixed types, and types other than number, date and logical, fail with the sub code of the
  // calling function, 1092 for MIN or 1093 for MAX.
  return ArgError(sub_code, name, args);
}

Value MIN_(Args args) { return Choose(args, false, 1092, "MIN"); }
Value MAX_(Args args) { return Choose(args, true, 1093, "MAX"); }

// MOD(a, b): the result takes the sign of b. A zero divisor is raised, and whatever the
// error block answers, the result is a.
Value MOD(Args args) {
  const Value& a = Arg(args, 0);
  const Value& b = Arg(args, 1);
  if (!a.IsNumber() || !b.IsNumber()) {
    return ArgError(1085, "%", args);
  }
  if (b.number().IsZero()) {
    // The error carries both operands as its argument list and the operator name "%". The tests
    // show the same code for MOD(7, 0) as for the operator, E5/1341 %.
    auto e = base::MakeError(base::gen::kZeroDiv, "BASE", 1341, "%", Value::NewList({a, b}));
    e->can_substitute = true;
    base::RaiseError(e);
    return a;
  }
  double x = a.number().AsDouble(), y = b.number().AsDouble();
  double r = std::fmod(x, y);
  // fmod gives a remainder with the sign of x. When that differs from y's sign, adding y moves it
  // over. MOD(-7, 3): fmod gives -1, signs differ, -1 + 3 = 2. MOD(7, -3): 1 - 3 = -2.
  if (r != 0 && ((r < 0) != (y < 0))) {
    r += y;
  }
  // The result is always a double with the settings' decimals (d10.9 in the tests), even for two
  // integer operands.
  return Number::Double(r, base::settings().decimals);
}

// Shared by SQRT, LOG and EXP. F works on the double form of the argument, and its result becomes
// a double with the settings' decimals.
template <double (*F)(double)>
Value MathFunction(Args args, int sub_code, const char* name) {
  if (!Arg(args, 0).IsNumber()) {
    return ArgError(sub_code, name, args);
  }
  return Number::Double(F(args[0].number().AsDouble()), base::settings().decimals);
}

// Zero and negative arguments give 0 rather than NaN, so SQRT(-4) is 0.
double Sqrt(double x) { return x <= 0 ? 0.0 : std::sqrt(x); }
// Zero and negative arguments give minus infinity, which the tests show as N-inf d20.9.
double Log(double x) { return x <= 0 ? -HUGE_VAL : std::log(x); }
// An overflow to infinity is turned into 0, so EXP(1000) gives 0.
double Exp(double x) {
  double r = std::exp(x);
  return std::isinf(r) ? 0.0 : r;
}

// base::INT does the work. The tests show it drops the fraction toward zero (-3.7 gives -3) and
// keeps the width of a wide input (INT(BIG) stays i11.0).
Value INT_(Args args) {
  if (!Arg(args, 0).IsNumber()) {
    return ArgError(1090, "INT", args);
  }
  return base::INT(args[0].number());
}

Value ROUND_(Args args) {
  // The places argument is required: a missing or non-integer one gives no value, so ROUND(5) and
  // ROUND(1.5, INF) are argument errors.
  std::optional<int64_t> n = ArgInt(Arg(args, 1));
  if (!Arg(args, 0).IsNumber() || !n) {
    return ArgError(1094, "ROUND", args);
  }
  // Clamping to plus or minus 64 keeps the int cast from wrapping, so ROUND(x, 1000) rounds at 64
  // places.
  int64_t places = std::clamp<int64_t>(*n, -64, 64);
  return base::ROUND(args[0].number(), static_cast<int>(places));
}

Value VAL_(Args args) {
  if (!Arg(args, 0).IsText()) {
    return ArgError(1098, "VAL", args);
  }
  return base::VAL(args[0].text());
}

// STR and STRZERO: a width or decimals argument that is passed must be a number, NIL too.
template <std::string (*F)(const Number&, std::optional<int>, std::optional<int>)>
Value NumberText(Args args, int sub_code, const char* name) {
  // Both integers are read up front, but each is checked only when passed. A passed NIL is not an
  // integer, so STR(5, NIL) and STR(1.5, , 2) fail.
  std::optional<int64_t> w = ArgInt(Arg(args, 1)), d = ArgInt(Arg(args, 2));
  if (!Arg(args, 0).IsNumber() || (args.size() > 1 && !w) || (args.size() > 2 && !d)) {
    return ArgError(sub_code, name, args);
  }
  // An unset optional leaves that part to the formatter's own default, as STR(10/2) does with
  // width 10.
  std::optional<int> width, dec;
  if (args.size() > 1) {
    // The clamp keeps any int64 inside the int range before the cast: 10^12 becomes 65536, and -5
    // becomes -1.
    width = static_cast<int>(std::clamp<int64_t>(*w, -1, 1 << 16));
  }
  if (args.size() > 2) {
    dec = static_cast<int>(std::clamp<int64_t>(*d, -1, 1 << 16));
  }
  return F(args[0].number(), width, dec);
}

}  // namespace

// Every number function is registered read-only. The lambdas bind each template to its sub code
// and name, and MOD reports errors under "%" like the operator.
void RegisterNumberFunctions() {
  Register("ABS", Capability::kReadOnly, ABS);
  Register("INT", Capability::kReadOnly, INT_);
  Register("ROUND", Capability::kReadOnly, ROUND_);
  Register("VAL", Capability::kReadOnly, VAL_);
  Register("STR", Capability::kReadOnly,
           [](Args a) { return NumberText<base::STR>(a, 1099, "STR"); });
  Register("STRZERO", Capability::kReadOnly,
           [](Args a) { return NumberText<base::STRZERO>(a, 6003, "STRZERO"); });
  Register("MIN", Capability::kReadOnly, MIN_);
  Register("MAX", Capability::kReadOnly, MAX_);
  Register("MOD", Capability::kReadOnly, MOD);
  Register("SQRT", Capability::kReadOnly,
           [](Args a) { return MathFunction<Sqrt>(a, 1097, "SQRT"); });
  Register("LOG", Capability::kReadOnly, [](Args a) { return MathFunction<Log>(a, 1095, "LOG"); });
  Register("EXP", Capability::kReadOnly, [](Args a) { return MathFunction<Exp>(a, 1096, "EXP"); });
}

}  // namespace tavix::rt::expr::internal
