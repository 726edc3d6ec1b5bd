/*
 * ApplyBinary sends each BinaryOp to a handler for its family. Add and Subtract take mixed number,
 * text and date operands, Arithmetic takes only numbers, Equality and Ordering share the three-way
 * Compare, and $ is tested inline. A refused pair goes through OperandError and a zero divisor
 * through ZeroDivisor; both return what base::RaiseError answers, so a handler's substitute
 * becomes the result. Integer paths stay in int64 while the result fits and switch to a double on
 * overflow. Settings are read at each call, so a change to decimals or exact applies to the next
 * operation.
 */
#include "rt/expr/operators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/expr/functions.h"

namespace tavix::rt::expr {

using base::Date;
using base::Number;
using base::Value;

namespace {

// Both operands go into the error's argument list, so a handler sees them; the returned value is
// the substitute RaiseError produced.
Value OperandError(int sub_code, const char* op, Value a, Value b) {
  return base::RaiseError(base::MakeArgError(sub_code, op, {std::move(a), std::move(b)})).value;
}

// A zero divisor raises a kZeroDiv error rather than an argument error and allows a substitute, so
// a handler can supply the quotient: with 0 substituted, I10 / ZERO + 1 yields 1.
Value ZeroDivisor(int sub_code, const char* op, Value a, Value b) {
  auto e = base::MakeError(base::gen::kZeroDiv, "BASE", sub_code, op,
                           Value::NewList({std::move(a), std::move(b)}));
  e->can_substitute = true;
  return base::RaiseError(e).value;
}

// MultiplyNumbers relies on this: the product of two values in int32 range always fits in int64,
// so it needs no overflow check.
bool Fits32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The sum is formed in 64 bits and then clamped to the int32 range of jdn, so a huge day count
// saturates instead of wrapping.
Date ShiftDate(Date d, int64_t days) {
  int64_t j = static_cast<int64_t>(d.jdn) + days;
  j = std::clamp<int64_t>(j, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max());
  return Date{static_cast<int32_t>(j)};
}

// An integer pair uses checked add or subtract; on overflow the result is a double with 0 decimals
// (BIG + I2 gives 9.22e18). Other pairs give a double with the larger decimal count: 1.5 (1) +
// 2.25 (2) gives 3.75 with 2.
Number AddNumbers(const Number& a, const Number& b, bool subtract) {
  if (a.is_int && b.is_int) {
    int64_t r;
    bool overflow =
        subtract ? __builtin_sub_overflow(a.i, b.i, &r) : __builtin_add_overflow(a.i, b.i, &r);
    if (!overflow) {
      return Number::Int(r);
    }
    double x = static_cast<double>(a.i), y = static_cast<double>(b.i);
    return Number::Double(subtract ? x - y : x + y, 0);
  }
  double x = a.AsDouble(), y = b.AsDouble();
  return Number::Double(subtract ? x - y : x + y, std::max(a.dec, b.dec));
}

// There are three paths: int32-range integers multiply exactly; other integer pairs whose double
// product lies within about ±9.2e18 become an integer truncated from that double (5e9 * 2 gives
// 1e10); everything else is a double with the decimals summed (1.5 * 2.25 gives 3.375 with 3).
Number MultiplyNumbers(const Number& a, const Number& b) {
  if (a.is_int && b.is_int && Fits32(a.i) && Fits32(b.i)) {
    return Number::Int(a.i * b.i);
  }
  double p = a.AsDouble() * b.AsDouble();
  if (a.is_int && b.is_int && p > -9.2e18 && p < 9.2e18) {
    return Number::Int(static_cast<int64_t>(p));
  }
  return Number::Double(p, a.dec + b.dec);
}

// The lengths are checked before joining, so no text over kMaxTextLength is ever built.
bool TooLong(const Value& a, const Value& b) {
  return a.text().size() + b.text().size() > internal::kMaxTextLength;
}

// A date plus a date adds the right date's jdn to the left date as a day count. Number and date
// operands work in either order.
Value Add(Value a, Value b) {
  if (a.IsNumber() && b.IsNumber()) {
    return AddNumbers(a.number(), b.number(), false);
  }
  if (a.IsText() && b.IsText()) {
    if (TooLong(a, b)) {
      return internal::StringOverflow(1209, "+", std::vector<Value>{a, b});
    }
    // The left operand was taken by value, so its buffer is reused and only the right text is
    // appended.
    Value r = std::move(a).AsPlainText();
    r.text() += b.text();
    return r;
  }
  // DaysOf truncates toward zero, so DT + 1.7 moves one day.
  if (a.IsDate() && b.IsNumber()) {
    return ShiftDate(a.date(), DaysOf(b.number()));
  }
  if (a.IsNumber() && b.IsDate()) {
    return ShiftDate(b.date(), DaysOf(a.number()));
  }
  if (a.IsDate() && b.IsDate()) {
    return ShiftDate(a.date(), b.date().jdn);
  }
  return OperandError(1081, "+", std::move(a), std::move(b));
}

// There is no number minus date case, so I10 - DT falls through to error 1082.
Value Subtract(Value a, Value b) {
  if (a.IsNumber() && b.IsNumber()) {
    return AddNumbers(a.number(), b.number(), true);
  }
  if (a.IsText() && b.IsText()) {
    if (TooLong(a, b)) {
      return internal::StringOverflow(1210, "-", std::vector<Value>{a, b});
    }
    // The left operand's trailing blanks move to the end of the result.
    return base::TextMinus(a.text(), b.text());
  }
  if (a.IsDate() && b.IsNumber()) {
    return ShiftDate(a.date(), -DaysOf(b.number()));
  }
  if (a.IsDate() && b.IsDate()) {
    // The day difference is a width-10 integer: DT - DT2 gives 5, and DT2 - DT gives -5.
    return Number::SizedInt(static_cast<int64_t>(a.date().jdn) - b.date().jdn, 10);
  }
  return OperandError(1082, "-", std::move(a), std::move(b));
}

Value Arithmetic(BinaryOp op, Value a, Value b) {
  // This table is indexed by the BinaryOp value. kAdd and kSub never reach here, which is why
  // their entries are 0. kMul, kDiv, kMod and kPow map to 1083, 1084, 1085 and 1088.
  static constexpr int kSub[] = {0, 0, 1083, 1084, 1085, 1088};
  const char* name = BinaryOpName(op);
  if (!a.IsNumber() || !b.IsNumber()) {
    return OperandError(kSub[static_cast<int>(op)], name, std::move(a), std::move(b));
  }
  const Number& x = a.number();
  const Number& y = b.number();
  // Division, modulo and power always give doubles with the current decimals setting, even for
  // integer operands: I10 / I2 gives 5 with 9 decimals under the test default.
  const int decimals = base::settings().decimals;
  switch (op) {
    case BinaryOp::kMul:
      return MultiplyNumbers(x, y);
    case BinaryOp::kDiv:
      // IsZero also catches a double zero, so I10 / 0.0 raises 1340 as well.
      if (y.IsZero()) {
        return ZeroDivisor(1340, name, std::move(a), std::move(b));
      }
      return Number::Double(x.AsDouble() / y.AsDouble(), decimals);
    case BinaryOp::kMod:
      if (y.IsZero()) {
        return ZeroDivisor(1341, name, std::move(a), std::move(b));
      }
      // fmod keeps the sign of the dividend: -7 % 3 gives -1.
      return Number::Double(std::fmod(x.AsDouble(), y.AsDouble()), decimals);
    default:
      return Number::Double(std::pow(x.AsDouble(), y.AsDouble()), decimals);
  }
}

// Two integers compare exactly. A mixed pair goes through doubles. NaN yields 2, which Ordering
// turns into false and which Equality treats as unequal.
int CompareNumbers(const Number& a, const Number& b) {
  if (a.is_int && b.is_int) {
    return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
  }
  double x = a.AsDouble(), y = b.AsDouble();
  return x < y ? -1 : (x > y ? 1 : (x == y ? 0 : 2));  // 2: unordered (NaN)
}

// Containers match only when both refer to the same shared object, so two lists with equal
// contents differ. Non-container types always give false here.
bool SameReference(const Value& a, const Value& b) {
  switch (a.type()) {
    case base::Type::kList:
      return a.list() == b.list();
    case base::Type::kBlock:
      return a.block() == b.block();
    case base::Type::kHash:
      return a.hash() == b.hash();
    case base::Type::kObject:
      return a.object() == b.object();
    default:
      return false;
  }
}

// Three-way comparison of two values of a comparable pair: -1, 0, 1, 2 for unordered
// numbers; nullopt when the pair cannot be compared.
std::optional<int> Compare(const Value& a, const Value& b, bool exact) {
  if (a.IsText() && b.IsText()) {
    return base::CompareTextRelational(a.text(), b.text(), exact);
  }
  if (a.IsNumber() && b.IsNumber()) {
    return CompareNumbers(a.number(), b.number());
  }
  if (a.IsDate() && b.IsDate()) {
    int32_t x = a.date().jdn, y = b.date().jdn;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (a.IsLogical() && b.IsLogical()) {
    // The bools subtract to give -1, 0 or 1, which orders .F. below .T.
    return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
  }
  return std::nullopt;
}

Value Equality(BinaryOp op, Value a, Value b) {
  // NIL never raises under =, == or <>: it equals only NIL.
  if (a.IsNil() || b.IsNil()) {
    bool same = a.IsNil() && b.IsNil();
    return op == BinaryOp::kNe ? !same : same;
  }
  // == compares texts exactly and containers of one type by identity. Anything else goes through
  // the same Compare that = uses.
  if (op == BinaryOp::kExactEq) {
    if (a.IsText() && b.IsText()) {
      return base::TextEqualsExactly(a.text(), b.text());
    }
    if (a.type() == b.type() && (a.IsList() || a.IsBlock() || a.IsHash() || a.IsObject())) {
      return SameReference(a, b);
    }
  }
  if (std::optional<int> c = Compare(a, b, base::settings().exact)) {
    // Text under = and <> uses TextEquals, not the relational result, with the current exact
    // setting.
    if (a.IsText() && op != BinaryOp::kExactEq) {
      bool eq = base::TextEquals(a.text(), b.text(), base::settings().exact);
      return op == BinaryOp::kNe ? !eq : eq;
    }
    return op == BinaryOp::kNe ? *c != 0 : *c == 0;
  }
  // The pair can't be compared (for example a number and a text, or two lists under =), so the
  // error code depends on the operator.
  int sub = op == BinaryOp::kExactEq ? 1070 : (op == BinaryOp::kEq ? 1071 : 1072);
  return OperandError(sub, BinaryOpName(op), std::move(a), std::move(b));
}

Value Ordering(BinaryOp op, Value a, Value b) {
  std::optional<int> c = Compare(a, b, base::settings().exact);
  if (!c) {
    static constexpr int kSub[] = {1073, 1074, 1075, 1076};
    // The index is taken relative to kLt, so kLt through kGe map to 1073 through 1076. NIL >= NIL
    // lands here because Compare has no NIL case.
    int index = static_cast<int>(op) - static_cast<int>(BinaryOp::kLt);
    return OperandError(kSub[index], BinaryOpName(op), std::move(a), std::move(b));
  }
  // Unordered numbers make all four orderings false.
  if (*c == 2) {
    return false;
  }
  switch (op) {
    case BinaryOp::kLt:
      return *c < 0;
    case BinaryOp::kLe:
      return *c <= 0;
    case BinaryOp::kGt:
      return *c > 0;
    default:
      return *c >= 0;
  }
}

}  // namespace

// Integers are clamped to ±2^40. NaN gives 0. Other doubles are truncated and clamped to ±1e12.
// This keeps the later addition to jdn far from int64 overflow: 1.7 gives 1 and -1.7 gives -1.
int64_t DaysOf(const Number& n) {
  if (n.is_int) {
    return std::clamp<int64_t>(n.i, -(int64_t{1} << 40), int64_t{1} << 40);
  }
  if (std::isnan(n.d)) {
    return 0;
  }
  return static_cast<int64_t>(std::clamp(std::trunc(n.d), -1e12, 1e12));
}

const char* BinaryOpName(BinaryOp op) {
  // The table is indexed in enum order and must stay in step with BinaryOp. kNe shows as "<>" and
  // kPow as "^", whatever spelling the source used.
  static constexpr const char* kNames[] = {"+",  "-",  "*", "/",  "%", "^",  "=",
                                           "==", "<>", "<", "<=", ">", ">=", "$"};
  return kNames[static_cast<int>(op)];
}

Value ApplyBinary(BinaryOp op, Value a, Value b) {
  switch (op) {
    case BinaryOp::kAdd:
      return Add(std::move(a), std::move(b));
    case BinaryOp::kSub:
      return Subtract(std::move(a), std::move(b));
    case BinaryOp::kMul:
    case BinaryOp::kDiv:
    case BinaryOp::kMod:
    case BinaryOp::kPow:
      return Arithmetic(op, std::move(a), std::move(b));
    case BinaryOp::kEq:
    case BinaryOp::kExactEq:
    case BinaryOp::kNe:
      return Equality(op, std::move(a), std::move(b));
    case BinaryOp::kLt:
    case BinaryOp::kLe:
    case BinaryOp::kGt:
    case BinaryOp::kGe:
      return Ordering(op, std::move(a), std::move(b));
    case BinaryOp::kIn:
      if (a.IsText() && b.IsText()) {
        // An empty left text is never found, so "" $ "abc" is false. find is case-sensitive.
        return !a.text().empty() && b.text().find(a.text()) != std::string::npos;
      }
      return OperandError(1109, "$", std::move(a), std::move(b));
  }
  // This is reached only for a value outside the enum.
  return Value();
}

Value Negate(Value v) {
  if (!v.IsNumber()) {
    return base::RaiseError(base::MakeArgError(1080, "-", {std::move(v)})).value;
  }
  const Number& n = v.number();
  if (n.is_int) {
    // INT64_MIN has no integer negation, so it becomes a double with 0 decimals.
    if (n.i == std::numeric_limits<int64_t>::min()) {
      return Number::Double(-static_cast<double>(n.i), 0);
    }
    return Number::Int(-n.i);
  }
  return Number::Double(-n.d, n.dec);
}

Value LogicalNot(const Value& v) {
  if (!v.IsLogical()) {
    return base::RaiseError(base::MakeArgError(1077, ".NOT.", {v})).value;
  }
  return !v.logical();
}

namespace {

// This is the shared body of ++ and --. An integer that overflows becomes a double (BIG++ leaves
// 9.22e18 behind). A double keeps its decimals (--D225 gives 1.25 with 2). A date moves by one
// day.
Value Step(const Value& v, int delta, int sub_code, const char* name) {
  if (v.IsNumber()) {
    const Number& n = v.number();
    if (n.is_int) {
      int64_t r;
      if (!__builtin_add_overflow(n.i, delta, &r)) {
        return Number::Int(r);
      }
      return Number::Double(static_cast<double>(n.i) + delta, 0);
    }
    return Number::Double(n.d + delta, n.dec);
  }
  if (v.IsDate()) {
    return ShiftDate(v.date(), delta);
  }
  return base::RaiseError(base::MakeArgError(sub_code, name, {v})).value;
}

}  // namespace

Value Increment(const Value& v) { return Step(v, 1, 1086, "++"); }
Value Decrement(const Value& v) { return Step(v, -1, 1087, "--"); }

}  // namespace tavix::rt::expr
