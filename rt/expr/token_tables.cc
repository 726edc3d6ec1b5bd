/*
 * Turns lexer tokens into the parser's decisions: a precedence level for each binary operator, the
 * operator a binary or compound-assignment token denotes, and whether a token can begin an
 * operand. Higher levels bind tighter, so in "2 + 3 * 4" the * at level 8 takes 3 before the + at
 * level 7, giving 14.
 */
#include "rt/expr/token_tables.h"

namespace tavix::rt::expr::internal {

// Comparisons sit one level above equality, so "1 < 2 = .T." compares 1 < 2 first; $ shares level
// 6 with them, below +, so "b" $ "a" + "bc" concatenates before testing.
int BinaryLevel(Tok t) {
  switch (t) {
    case Tok::kOr:
      return 2;
    case Tok::kAnd:
      return 3;
    case Tok::kEq:
    case Tok::kEqEq:
    case Tok::kNe:
      return 5;
    case Tok::kLt:
    case Tok::kLe:
    case Tok::kGt:
    case Tok::kGe:
    case Tok::kDollar:
      return 6;
    case Tok::kPlus:
    case Tok::kMinus:
      return 7;
    case Tok::kStar:
    case Tok::kSlash:
    case Tok::kPercent:
      return 8;
    case Tok::kPower:
      return 9;
    default:
      return 0;
  }
}

// Any token not listed, kDollar included, maps to kIn; .AND. and .OR. would too, which is why
// callers handle them apart.
BinaryOp BinaryOf(Tok t) {
  switch (t) {
    case Tok::kPlus:
      return BinaryOp::kAdd;
    case Tok::kMinus:
      return BinaryOp::kSub;
    case Tok::kStar:
      return BinaryOp::kMul;
    case Tok::kSlash:
      return BinaryOp::kDiv;
    case Tok::kPercent:
      return BinaryOp::kMod;
    case Tok::kPower:
      return BinaryOp::kPow;
    case Tok::kEq:
      return BinaryOp::kEq;
    case Tok::kEqEq:
      return BinaryOp::kExactEq;
    case Tok::kNe:
      return BinaryOp::kNe;
    case Tok::kLt:
      return BinaryOp::kLt;
    case Tok::kLe:
      return BinaryOp::kLe;
    case Tok::kGt:
      return BinaryOp::kGt;
    case Tok::kGe:
      return BinaryOp::kGe;
    default:
      return BinaryOp::kIn;
  }
}

std::optional<BinaryOp> CompoundOf(Tok t) {
  switch (t) {
    case Tok::kPlusAssign:
      return BinaryOp::kAdd;
    case Tok::kMinusAssign:
      return BinaryOp::kSub;
    case Tok::kStarAssign:
      return BinaryOp::kMul;
    case Tok::kSlashAssign:
      return BinaryOp::kDiv;
    case Tok::kPercentAssign:
      return BinaryOp::kMod;
    case Tok::kPowerAssign:
      return BinaryOp::kPow;
    default:
      return std::nullopt;
  }
}

// Exactly the tokens CompoundOf maps, plus the plain ":=".
bool IsAssign(Tok t) {
  return t == Tok::kAssign || t == Tok::kPlusAssign || t == Tok::kMinusAssign ||
         t == Tok::kStarAssign || t == Tok::kSlashAssign || t == Tok::kPercentAssign ||
         t == Tok::kPowerAssign;
}

// kPlus and kMinus are absent, so a sign after an operand, as in "1 -2", is read as a binary
// operator rather than a second operand.
bool StartsOperand(Tok t) {
  switch (t) {
    case Tok::kNumber:
    case Tok::kString:
    case Tok::kDate:
    case Tok::kTrue:
    case Tok::kFalse:
    case Tok::kIdent:
    case Tok::kLParen:
    case Tok::kLBrace:
    case Tok::kLBracket:
    case Tok::kAmp:
      return true;
    default:
      return false;
  }
}

}  // namespace tavix::rt::expr::internal
