/*
 * Turns expression text into tokens one Next call at a time. Each call skips blanks and tabs,
 * notes whether any were skipped, then dispatches on the first character to the number, quoted
 * text, dotted word, name or operator scanner, and each scanner moves pos_ past what it read.
 * Numbers split into hexadecimal, 0d date and decimal literals, while a lone E or D before a
 * double quote marks escaped text or a yyyy-mm-dd date. Every malformed input throws SyntaxError
 * through Fail with a 1-based position. BracketString reads [...] as raw text but is never reached
 * from Next, which yields [ as an operator.
 */
#include "rt/expr/lexer.h"

#include <cstdlib>

#include "rt/expr/number_rules.h"

namespace tavix::rt::expr::internal {

namespace {

// ASCII only, and underscore counts as a letter, so names may start with it.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c); }
// Only ASCII lowercase letters change, which keeps names and keywords case-insensitive.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Gives -1 for anything that is not a hex digit, so callers stop at the first one.
int HexValue(char c) {
  if (IsDigit(c)) {
    return c - '0';
  }
  c = Upper(c);
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The value of a literal with a decimal point: width 10, or the integer digits when more.
base::Number FractionValue(const std::string& digits, size_t int_digits, size_t decimals) {
  // digits holds the whole literal with its point, such as ".5" or "123.456", which strtod reads
  // directly. For ".5" int_digits is 0, so the width is 10.
  const double v = std::strtod(digits.c_str(), nullptr);
  return base::Number::Sized(v, int_digits < 10 ? 10 : static_cast<int>(int_digits),
                             static_cast<int>(decimals));
}

// The value of a literal of digits only: an integer while it fits, a double beyond.
base::Number WholeValue(const std::string& digits, size_t int_digits) {
  uint64_t v = 0;
  bool overflow = false;
  for (char d : digits) {
    const uint64_t digit = static_cast<uint64_t>(d - '0');
    // The test v > (UINT64_MAX - digit) / 10 is true exactly when v * 10 + digit would pass
    // UINT64_MAX. It runs before the multiply, so the multiply never wraps.
    if (v > (UINT64_MAX - digit) / 10) {
      overflow = true;
      break;
    }
    v = v * 10 + digit;
  }
  // Up to nine digits the width is 10. From ten digits on it is the digit count plus one, so
  // 1000000000 gets 11, matching ABS(1000000000) i11.0.
  const int width = int_digits < 10 ? 10 : static_cast<int>(int_digits) + 1;
  // Beyond INT64_MAX, for example 9223372036854775808, the literal becomes a strtod double with no
  // decimals, keeping the width just computed.
  if (overflow || v > static_cast<uint64_t>(INT64_MAX)) {
    return base::Number::Sized(std::strtod(digits.c_str(), nullptr), width, 0);
  }
  return base::Number::SizedInt(static_cast<int64_t>(v), width);
}

// A word spelled between two dots and the token it gives. Each word is matched in full up to its
// closing dot, so ".T." and ".NOT." cannot be confused.
struct DottedWord {
  std::string_view word;
  Tok kind;
};
constexpr DottedWord kDottedWords[] = {
    {"T", Tok::kTrue},  {"Y", Tok::kTrue}, {"F", Tok::kFalse}, {"N", Tok::kFalse},
    {"AND", Tok::kAnd}, {"OR", Tok::kOr},  {"NOT", Tok::kNot},
};

}  // namespace

// The 1-based position is what the message shows. Fail always throws, so code after it never runs,
// which is why Dotted and Operator end without a return.
void Lexer::Fail(size_t pos, std::string message) const {
  throw SyntaxError{pos + 1, std::move(message)};
}

Token Lexer::Next() {
  Token t;
  // blank_before is collected on t and copied to r at the end, because every scanner builds its
  // own Token.
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
    ++pos_;
    t.blank_before = true;
  }
  // pos_ stays at the end, so every further call gives kEnd again.
  if (pos_ >= text_.size()) {
    t.kind = Tok::kEnd;
    t.pos = text_.size();
    return t;
  }
  size_t start = pos_;
  char c = text_[start];
  Token r;
  // A dot followed by a digit starts a number such as ".5". Any other dot starts a dotted word.
  if (IsDigit(c) || (c == '.' && start + 1 < text_.size() && IsDigit(text_[start + 1]))) {
    r = Number(start);
  } else if (c == '"' || c == '\'') {
    r = Quoted(start, start, false);
  } else if (c == '.') {
    r = Dotted(start);
  } else if (IsLetter(c)) {
    size_t end = start;
    while (end < text_.size() && IsIdentChar(text_[end])) {
      ++end;
    }
    bool quote_follows = end < text_.size() && text_[end] == '"';
    // Only a one-letter name E or D directly before a double quote is a prefix. E'x' or ED"x" stay
    // ordinary names followed by other tokens.
    if (end == start + 1 && quote_follows && Upper(c) == 'E') {
      r = Quoted(start, end, true);
    } else if (end == start + 1 && quote_follows && Upper(c) == 'D') {
      r = DateLiteral(start, end);
    } else {
      // The name is stored in upper case, while pos and len keep the span in the source.
      r.kind = Tok::kIdent;
      r.pos = start;
      r.len = end - start;
      r.text.reserve(r.len);
      for (size_t i = start; i < end; ++i) {
        r.text.push_back(Upper(text_[i]));
      }
      pos_ = end;
    }
  } else {
    r = Operator(start);
  }
  r.blank_before = t.blank_before;
  return r;
}

// Three literal grammars share the leading digit: 0x hexadecimal, 0d dates (yyyymmdd) and
// decimal numbers.
Token Lexer::Number(size_t start) {
  Token t;
  t.kind = Tok::kNumber;
  t.pos = start;
  const size_t n = text_.size();
  size_t end = 0;
  // The 0d form needs a digit after the d. Otherwise "0d" goes to DecimalLiteral, which fails at
  // the d as an unexpected character.
  if (text_[start] == '0' && start + 1 < n && Upper(text_[start + 1]) == 'X') {
    end = HexLiteral(start, t);
  } else if (text_[start] == '0' && start + 2 < n && Upper(text_[start + 1]) == 'D' &&
             IsDigit(text_[start + 2])) {
    end = ZeroDateLiteral(start, t);
  } else {
    end = DecimalLiteral(start, t);
  }
  t.len = end - start;
  pos_ = end;
  return t;
}

size_t Lexer::HexLiteral(size_t start, Token& t) const {
  const size_t n = text_.size();
  size_t p = start + 2;
  uint64_t v = 0;
  size_t digits = 0;
  while (p < n && HexValue(text_[p]) >= 0) {
    v = v * 16 + static_cast<uint64_t>(HexValue(text_[p]));
    ++digits;
    ++p;
  }
  if (digits == 0) {
    Fail(p, "hexadecimal digits expected after 0x");
  }
  // Sixteen hex digits fill 64 bits, and leading zeros count too, so 0x followed by seventeen
  // digits fails even when its value is small.
  if (digits > 16) {
    Fail(start, "hexadecimal number too large");
  }
  // Letters or digits straight after the number fail, so 0x1G is an error rather than 0x1 followed
  // by the name G.
  if (p < n && IsIdentChar(text_[p])) {
    Fail(p, "unexpected character in a number");
  }
  t.number = FoldedInt(static_cast<int64_t>(v));
  return p;
}

size_t Lexer::ZeroDateLiteral(size_t start, Token& t) const {
  const size_t n = text_.size();
  const size_t digits_start = start + 2;
  size_t p = digits_start;
  while (p < n && IsDigit(text_[p])) {
    ++p;
  }
  // Exactly eight digits, with nothing name-like after them. The fields are stored as read, so
  // 0d20240305 gives 2024, 3 and 5.
  if (p - digits_start != 8 || (p < n && IsIdentChar(text_[p]))) {
    Fail(start, "a date literal 0d needs eight digits yyyymmdd");
  }
  auto num = [&](size_t from, size_t len) {
    return std::atoi(std::string(text_.substr(from, len)).c_str());
  };
  t.kind = Tok::kDate;
  t.year = num(digits_start, 4);
  t.month = num(digits_start + 4, 2);
  t.day = num(digits_start + 6, 2);
  return p;
}

size_t Lexer::DecimalLiteral(size_t start, Token& t) const {
  const size_t n = text_.size();
  size_t p = start;
  while (p < n && IsDigit(text_[p])) {
    ++p;
  }
  const size_t int_digits = p - start;
  size_t decimals = 0;
  bool is_decimal = false;
  // A dot after the digits must start either a fraction or a dotted word. 1.AND. lexes as 1 then
  // .AND., while a bare "1." fails.
  if (p < n && text_[p] == '.') {
    if (p + 1 < n && IsDigit(text_[p + 1])) {
      ++p;
      while (p < n && IsDigit(text_[p])) {
        ++p;
        ++decimals;
      }
      is_decimal = true;
      // A second dot is allowed only as the start of a dotted word. 1.5.OR. lexes, while 1.2.3
      // fails.
      if (p < n && text_[p] == '.' && !IsDottedWordAt(p)) {
        Fail(p, "a number has only one decimal point");
      }
    } else if (!IsDottedWordAt(p)) {
      Fail(p, "digits expected after the decimal point");
    }
  }
  if (p < n && IsIdentChar(text_[p])) {
    Fail(p, "unexpected character in a number");
  }
  // The digit text includes any point, which FractionValue passes straight to strtod.
  const std::string digits(text_.substr(start, p - start));
  t.number =
      is_decimal ? FractionValue(digits, int_digits, decimals) : WholeValue(digits, int_digits);
  return p;
}

Token Lexer::Quoted(size_t start, size_t open, bool escapes) {
  Token t;
  t.kind = Tok::kString;
  t.pos = start;
  // Either quote may open, and only the same one closes. Doubling a quote has no meaning, so text
  // holding its own quote needs the other quote character or the E form.
  const char quote = text_[open];
  size_t p = open + 1;
  for (;;) {
    if (p >= text_.size()) {
      Fail(start, "unclosed quote");
    }
    char c = text_[p];
    if (c == '\r' || c == '\n') {
      Fail(p, "line break inside the text");
    }
    if (c == quote) {
      break;
    }
    // A backslash at the very end has no following character. It is kept literally, and then the
    // unclosed-quote check fails.
    if (escapes && c == '\\' && p + 1 < text_.size()) {
      p = Escape(p + 1, t.text);
      continue;
    }
    t.text.push_back(c);
    ++p;
  }
  // pos_ goes past the closing quote. len runs from start, so it includes an E or D prefix.
  pos_ = p + 1;
  t.len = pos_ - start;
  return t;
}

// p points just after the backslash. The returned index is the first character after the escape.
size_t Lexer::Escape(size_t p, std::string& out) const {
  char c = text_[p];
  switch (c) {
    case 'n':
      out.push_back('\n');
      return p + 1;
    case 't':
      out.push_back('\t');
      return p + 1;
    case 'r':
      out.push_back('\r');
      return p + 1;
    case 'a':
      out.push_back('\a');
      return p + 1;
    case 'b':
      out.push_back('\b');
      return p + 1;
    case 'f':
      out.push_back('\f');
      return p + 1;
    case 'v':
      out.push_back('\v');
      return p + 1;
    // A backslash cannot join lines. Fail throws, so this case never falls into the default.
    case '\r':
    case '\n':
      Fail(p, "line break inside the text");
    default:
      break;
  }
  if (c == 'x' || c == 'X') {
    int v = 0;
    size_t q = p + 1;
    // \x reads one or two hex digits: \x7 is byte 7, and in \x123 only 12 is read, leaving 3 as a
    // plain character.
    while (q < text_.size() && q < p + 3 && HexValue(text_[q]) >= 0) {
      v = v * 16 + HexValue(text_[q]);
      ++q;
    }
    if (q == p + 1) {
      Fail(p, "hexadecimal digits expected after \\x");
    }
    out.push_back(static_cast<char>(v));
    return q;
  }
  if (c >= '0' && c <= '7') {
    int v = 0;
    size_t q = p;
    // Up to three octal digits are read. Masking with 0xFF keeps one byte, so \777, which is 511,
    // becomes 255.
    while (q < text_.size() && q < p + 3 && text_[q] >= '0' && text_[q] <= '7') {
      v = v * 8 + (text_[q] - '0');
      ++q;
    }
    out.push_back(static_cast<char>(v & 0xFF));
    return q;
  }
  out.push_back(c);  // \\ \" \' \? and any other character stand for themselves
  return p + 1;
}

Token Lexer::DateLiteral(size_t start, size_t open) {
  // The text is read without escapes, then checked for the shape yyyy-mm-dd. The size test runs
  // first, so the indexes below stay in range.
  Token s = Quoted(start, open, false);
  const std::string& d = s.text;
  auto digits = [&](size_t from, size_t len) {
    for (size_t i = from; i < from + len; ++i) {
      if (!IsDigit(d[i])) {
        return false;
      }
    }
    return true;
  };
  if (d.size() != 10 || d[4] != '-' || d[7] != '-' || !digits(0, 4) || !digits(5, 2) ||
      !digits(8, 2)) {
    Fail(start, "a date literal d\"...\" needs the form yyyy-mm-dd");
  }
  Token t;
  t.kind = Tok::kDate;
  t.pos = start;
  // The length comes from the quoted token, so it covers the D prefix and both quotes.
  t.len = s.len;
  t.year = std::atoi(d.substr(0, 4).c_str());
  t.month = std::atoi(d.substr(5, 2).c_str());
  t.day = std::atoi(d.substr(8, 2).c_str());
  return t;
}

// The same match as Dotted, but nothing is consumed: DecimalLiteral uses it to accept a number
// followed directly by a dotted word.
bool Lexer::IsDottedWordAt(size_t pos) const {
  for (const DottedWord& w : kDottedWords) {
    size_t end = pos + 1 + w.word.size();
    // If end >= text_.size(), the closing dot would lie past the text, so that word cannot match
    // here.
    if (end >= text_.size() || text_[end] != '.') {
      continue;
    }
    bool same = true;
    for (size_t i = 0; i < w.word.size() && same; ++i) {
      same = Upper(text_[pos + 1 + i]) == w.word[i];
    }
    if (same) {
      return true;
    }
  }
  return false;
}

Token Lexer::Dotted(size_t start) {
  for (const DottedWord& w : kDottedWords) {
    size_t end = start + 1 + w.word.size();
    if (end >= text_.size() || text_[end] != '.') {
      continue;
    }
    bool same = true;
    for (size_t i = 0; i < w.word.size() && same; ++i) {
      same = Upper(text_[start + 1 + i]) == w.word[i];
    }
    if (same) {
      Token t;
      t.kind = w.kind;
      t.pos = start;
      t.len = end + 1 - start;
      pos_ = end + 1;
      return t;
    }
  }
  // A dot that starts no known word, such as .X., is an error.
  Fail(start, "unexpected '.'");
}

// Takes everything up to the first ] as raw text, with no escapes and no nesting. pos_ ends just
// past the ].
Token Lexer::BracketString(size_t open_pos) {
  Token t;
  t.kind = Tok::kString;
  t.pos = open_pos;
  size_t p = open_pos + 1;
  while (p < text_.size() && text_[p] != ']') {
    if (text_[p] == '\r' || text_[p] == '\n') {
      Fail(p, "line break inside the text");
    }
    ++p;
  }
  if (p >= text_.size()) {
    Fail(open_pos, "unclosed [");
  }
  t.text = std::string(text_.substr(open_pos + 1, p - open_pos - 1));
  pos_ = p + 1;
  t.len = pos_ - open_pos;
  return t;
}

Token Lexer::Operator(size_t start) {
  struct Op {
    std::string_view text;
    Tok kind;
  };
  // Longest spellings first.
  static constexpr Op kOps[] = {
      {"**=", Tok::kPowerAssign},
      {"++", Tok::kInc},
      {"+=", Tok::kPlusAssign},
      {"--", Tok::kDec},
      {"-=", Tok::kMinusAssign},
      {"->", Tok::kArrow},
      {"**", Tok::kPower},
      {"*=", Tok::kStarAssign},
      {"/=", Tok::kSlashAssign},
      {"%=", Tok::kPercentAssign},
      {"^=", Tok::kPowerAssign},
      {"==", Tok::kEqEq},
      {"!=", Tok::kNe},
      {"<>", Tok::kNe},
      {"<=", Tok::kLe},
      {">=", Tok::kGe},
      {":=", Tok::kAssign},
      {"+", Tok::kPlus},
      {"-", Tok::kMinus},
      {"*", Tok::kStar},
      {"/", Tok::kSlash},
      {"%", Tok::kPercent},
      {"^", Tok::kPower},
      {"=", Tok::kEq},
      {"!", Tok::kNot},
      {"#", Tok::kNe},
      {"<", Tok::kLt},
      {">", Tok::kGt},
      {"$", Tok::kDollar},
      {"(", Tok::kLParen},
      {")", Tok::kRParen},
      {"[", Tok::kLBracket},
      {"]", Tok::kRBracket},
      {"{", Tok::kLBrace},
      {"}", Tok::kRBrace},
      {",", Tok::kComma},
      {"|", Tok::kPipe},
      {":", Tok::kColon},
      {"&", Tok::kAmp},
  };
  std::string_view rest = text_.substr(start);
  // Matching takes the first prefix in table order, which is why longer spellings come first.
  // "**=" must precede "**" and "*", and "->" must precede "-", or they would lex as pieces.
  for (const Op& op : kOps) {
    if (rest.substr(0, op.text.size()) == op.text) {
      Token t;
      t.kind = op.kind;
      t.pos = start;
      t.len = op.text.size();
      pos_ = start + t.len;
      return t;
    }
  }
  // No operator matched. Line breaks and ';' get their own messages, a printable byte is quoted,
  // and any other byte is shown as two hex digits.
  unsigned char c = static_cast<unsigned char>(text_[start]);
  if (c == '\r' || c == '\n') {
    Fail(start, "line break in the expression");
  }
  if (c == ';') {
    Fail(start, "';' is not allowed in an expression");
  }
  char hex[8];
  static constexpr char kDigits[] = "0123456789ABCDEF";
  hex[0] = kDigits[c >> 4];
  hex[1] = kDigits[c & 15];
  hex[2] = 0;
  Fail(start, c >= 32 && c < 127 ? std::string("unexpected '") + static_cast<char>(c) + "'"
                                 : std::string("unexpected byte 0x") + hex);
}

// Names a token kind for syntax messages. Every kind not listed here shares "an operator".
std::string_view TokName(Tok kind) {
  switch (kind) {
    case Tok::kEnd:
      return "the end of the text";
    case Tok::kNumber:
      return "a number";
    case Tok::kString:
      return "a text";
    case Tok::kDate:
      return "a date";
    case Tok::kTrue:
    case Tok::kFalse:
      return "a logical";
    case Tok::kIdent:
      return "a name";
    case Tok::kRParen:
      return "')'";
    case Tok::kRBracket:
      return "']'";
    case Tok::kRBrace:
      return "'}'";
    case Tok::kLParen:
      return "'('";
    case Tok::kComma:
      return "','";
    case Tok::kPipe:
      return "'|'";
    default:
      return "an operator";
  }
}

}  // namespace tavix::rt::expr::internal
