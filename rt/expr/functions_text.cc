// Text functions: LEN CHR ASC SPACE ISALPHA ISDIGIT ISUPPER ISLOWER, and the text forms of
// the runtime (UPPER, SUBSTR, PADR ...) with their argument checks.
#include "rt/base/error.h"
#include "rt/expr/functions.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr::internal {

using base::Value;

namespace {

using Args = std::span<const Value>;

Value LEN(Args args) {
  const Value& v = Arg(args, 0);
  if (v.IsText()) {
    return Value::Int(static_cast<int64_t>(v.text().size()));
  }
  if (v.IsList()) {
    return Value::Int(static_cast<int64_t>(v.list()->items.size()));
  }
  if (v.IsHash()) {
    return Value::Int(static_cast<int64_t>(v.hash()->entries.size()));
  }
  return ArgError(1111, "LEN", args);
}

Value CHR(Args args) {
  if (!Arg(args, 0).IsNumber()) {
    return ArgError(1104, "CHR", args);
  }
  int64_t n = ArgInt(args[0]);
  return std::string(1, static_cast<char>(static_cast<uint64_t>(n) & 0xFF));
}

Value ASC(Args args) {
  if (!Arg(args, 0).IsText()) {
    return ArgError(1107, "ASC", args);
  }
  const std::string& s = args[0].text();
  return Value::Int(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
}

Value SPACE(Args args) {
  if (!Arg(args, 0).IsNumber()) {
    return ArgError(1105, "SPACE", args);
  }
  int64_t n = ArgInt(args[0]);
  if (n > static_cast<int64_t>(kMaxTextLength)) {
    return StringOverflow(1234, "SPACE", args);
  }
  return std::string(n > 0 ? static_cast<size_t>(n) : 0, ' ');
}

// ISALPHA and friends look at the first byte; letters are ASCII only under the "EN" page.
template <bool (*Test)(unsigned char)>
Value FirstByteIs(Args args) {
  const Value& v = Arg(args, 0);
  return v.IsText() && !v.text().empty() && Test(static_cast<unsigned char>(v.text()[0]));
}

bool IsUpperByte(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerByte(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsAlphaByte(unsigned char c) { return IsUpperByte(c) || IsLowerByte(c); }
bool IsDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

void RegisterTextFunctions() {
  Register("LEN", LEN);
  Register("CHR", CHR);
  Register("ASC", ASC);
  Register("SPACE", SPACE);
  Register("ISALPHA", FirstByteIs<IsAlphaByte>);
  Register("ISDIGIT", FirstByteIs<IsDigitByte>);
  Register("ISUPPER", FirstByteIs<IsUpperByte>);
  Register("ISLOWER", FirstByteIs<IsLowerByte>);
}

}  // namespace tavix::rt::expr::internal
