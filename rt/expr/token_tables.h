// How the parser reads each token: binary precedence levels, the operator a token stands
// for, compound assignments, and which tokens can start an operand. Internal to rt/expr.
#ifndef TAVIX_RT_EXPR_TOKEN_TABLES_H_
#define TAVIX_RT_EXPR_TOKEN_TABLES_H_

#include <optional>

#include "rt/expr/lexer.h"
#include "rt/expr/operators.h"

namespace tavix::rt::expr::internal {

// Precedence level of a binary operator token, 2 (.OR.) to 9 (** ^); 0 for other tokens.
int BinaryLevel(Tok t);
// The operator of a binary token other than .AND./.OR. REQUIRES: BinaryLevel(t) > 3.
BinaryOp BinaryOf(Tok t);
bool IsAssign(Tok t);
// The operator of a compound assignment; nullopt for ":=".
std::optional<BinaryOp> CompoundOf(Tok t);
// Tokens that begin an operand (two in a row mean a missing operator).
bool StartsOperand(Tok t);

}  // namespace tavix::rt::expr::internal

#endif  // TAVIX_RT_EXPR_TOKEN_TABLES_H_
