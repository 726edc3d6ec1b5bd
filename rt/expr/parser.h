// The parser of the expression language: recursive descent over the lexer's tokens with the
// runtime's precedence, building the compiled tree directly (constants fold as they are
// built). Faults throw SyntaxError with the column and what was expected.
#ifndef TAVIX_RT_EXPR_PARSER_H_
#define TAVIX_RT_EXPR_PARSER_H_

#include <string_view>

#include "rt/expr/lexer.h"
#include "rt/expr/node.h"

namespace tavix::rt::expr::internal {

// Deepest nesting of brackets, calls and blocks, and tallest tree, the compiler accepts.
constexpr int kMaxNesting = 100;
constexpr int kMaxHeight = 300;

// Parses a whole expression text; `read_only` refuses what Calls::kReadOnly forbids (see
// compiler.h). Throws SyntaxError.
NodePtr Parse(std::string_view text, bool read_only);

}  // namespace tavix::rt::expr::internal

#endif  // TAVIX_RT_EXPR_PARSER_H_
