// The lexer of the expression language: turns a text into tokens on demand. Text in
// brackets ([...]) is only a string where an operand is expected, so the parser asks for it
// explicitly. Lexical faults throw SyntaxError; the compiler catches it at its boundary.
#ifndef TAVIX_RT_EXPR_LEXER_H_
#define TAVIX_RT_EXPR_LEXER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "rt/base/value.h"

namespace tavix::rt::expr::internal {

// A fault in the text: 1-based column and what went wrong. `refused`: the text is well
// formed but does something a read-only compile does not allow.
struct SyntaxError {
  size_t column = 0;
  std::string message;
  bool refused = false;
};

enum class Tok {
  kEnd,
  kNumber,  // value holds the literal's Number (with its W and D)
  kString,  // text
  kDate,    // year, month, day
  kTrue,
  kFalse,
  kIdent,  // text upper case
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kPercent,
  kPower,  // ** or ^
  kEq,     // =
  kEqEq,   // ==
  kNe,     // != <> #
  kLt,
  kLe,
  kGt,
  kGe,
  kDollar,
  kNot,  // .NOT. or !
  kAnd,
  kOr,
  kAssign,  // :=
  kPlusAssign,
  kMinusAssign,
  kStarAssign,
  kSlashAssign,
  kPercentAssign,
  kPowerAssign,  // ^= or **=
  kInc,
  kDec,
  kLParen,
  kRParen,
  kLBracket,
  kRBracket,
  kLBrace,
  kRBrace,
  kComma,
  kPipe,
  kColon,
  kArrow,  // ->
  kAmp,    // & (macro)
};

struct Token {
  Tok kind = Tok::kEnd;
  size_t pos = 0;  // byte offset in the text
  size_t len = 0;
  std::string text;
  base::Number number;
  int year = 0, month = 0, day = 0;
  bool blank_before = false;  // blanks separate it from the previous token
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // The next token. Throws SyntaxError.
  Token Next();
  // Re-reads a bracket string whose "[" is at `open_pos` and continues after its "]".
  Token BracketString(size_t open_pos);
  // Continues lexing at byte `pos`.
  void Reset(size_t pos) { pos_ = pos; }
  std::string_view text() const { return text_; }

 private:
  [[noreturn]] void Fail(size_t pos, std::string message) const;
  Token Number(size_t start);
  // The three literal grammars of Number: each fills `t` and returns the end of the literal.
  size_t HexLiteral(size_t start, Token& t) const;
  size_t ZeroDateLiteral(size_t start, Token& t) const;
  size_t DecimalLiteral(size_t start, Token& t) const;
  Token Quoted(size_t start, size_t open, bool escapes);
  // Appends the character of the escape whose letter is at `p`; returns the next position.
  size_t Escape(size_t p, std::string& out) const;
  Token DateLiteral(size_t start, size_t open);
  Token Dotted(size_t start);
  Token Operator(size_t start);
  bool IsDottedWordAt(size_t pos) const;

  std::string_view text_;
  size_t pos_ = 0;
};

// Text of a token kind for messages ("')'", "an operand").
std::string_view TokName(Tok kind);

}  // namespace tavix::rt::expr::internal

#endif  // TAVIX_RT_EXPR_LEXER_H_
