// The operators of the expression language on runtime values: arithmetic with the width
// and decimals of each result, text joins, date arithmetic, comparisons and logical
// negation. A refused operand type or a zero divisor is raised through the error block; the
// substitute it answers becomes the operation's result.
#ifndef TAVIX_RT_EXPR_OPERATORS_H_
#define TAVIX_RT_EXPR_OPERATORS_H_

#include "rt/base/value.h"

namespace tavix::rt::expr {

enum class BinaryOp {
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMod,
  kPow,
  kEq,       // =  (text follows SET EXACT)
  kExactEq,  // ==
  kNe,       // != <> #
  kLt,
  kLe,
  kGt,
  kGe,
  kIn,  // $
};

// a OP b. Takes the operands by value so that a text join can reuse the left buffer.
base::Value ApplyBinary(BinaryOp op, base::Value a, base::Value b);
// Unary minus (BASE/1080 on a non-number).
base::Value Negate(base::Value v);
// .NOT. / ! (BASE/1077 on a non-logical).
base::Value LogicalNot(const base::Value& v);
// ++ and -- on a number or a date (BASE/1086 / 1087 otherwise).
base::Value Increment(const base::Value& v);
base::Value Decrement(const base::Value& v);

// The operator's text as the error object's OPERATION shows it ("+", "<>", "$").
const char* BinaryOpName(BinaryOp op);

// The number a date takes when days are added: truncated toward zero and kept in range.
int64_t DaysOf(const base::Number& n);

}  // namespace tavix::rt::expr

#endif  // TAVIX_RT_EXPR_OPERATORS_H_
