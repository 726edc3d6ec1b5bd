// Text functions: LEN CHR ASC SPACE REPLICATE ISALPHA ISDIGIT ISUPPER ISLOWER,
// and over the runtime's text forms UPPER LOWER TRIM RTRIM LTRIM ALLTRIM SUBSTR
// LEFT RIGHT PADR PADL PADC STUFF AT RAT STRTRAN SOUNDEX TRANSFORM, each with
// the argument checks of the runtime.
#include "rt/base/error.h"
#include "rt/base/text.h"
#include "rt/base/transform.h"
#include "rt/expr/functions.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr::internal {

using base::Value;

namespace {

using Args = std::span<const Value>;

// Goes through Arg, like every index here that may lie past the passed arguments.
bool IsText(Args args, size_t i) { return Arg(args, i).IsText(); }
// A number argument that an integer holds (see ArgInt).
bool IsInt(Args args, size_t i) { return ArgInt(Arg(args, i)).has_value(); }
// An optional argument is present when passed, even as NIL.
bool Passed(Args args, size_t i) { return i < args.size(); }

// Text counts bytes, a list its items and a hash its entries. Any other type, LEN(5) for one, is
// argument error 1111.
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
  if (!IsInt(args, 0)) {
    return ArgError(1104, "CHR", args);
  }
  // Only the low 8 bits count. The uint64 cast makes negatives wrap too, and CHR(321) is 256 + 65,
  // which gives CHR(65).
  return std::string(1, static_cast<char>(static_cast<uint64_t>(*ArgInt(args[0])) & 0xFF));
}

Value ASC(Args args) {
  if (!IsText(args, 0)) {
    return ArgError(1107, "ASC", args);
  }
  const std::string& s = args[0].text();
  // An empty text gives 0. The unsigned char cast makes bytes above 127 come out as 128 to 255
  // rather than negative.
  return Value::Int(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
}

Value SPACE(Args args) {
  if (!IsInt(args, 0)) {
    return ArgError(1105, "SPACE", args);
  }
  int64_t n = *ArgInt(args[0]);
  // Counts beyond kMaxTextLength are string overflow 1234. Negative counts pass on, and the tests
  // show base::SPACE giving "" for them.
  if (n > static_cast<int64_t>(kMaxTextLength)) {
    return StringOverflow(1234, "SPACE", args);
  }
  return base::SPACE(n);
}

Value REPLICATE(Args args) {
  if (!IsText(args, 0) || !IsInt(args, 1)) {
    return ArgError(1106, "REPLICATE", args);
  }
  int64_t n = *ArgInt(args[1]);
  size_t len = args[0].text().size();
  // Comparing n with kMaxTextLength / len tests n * len against the limit without computing a
  // product that could overflow. A non-positive count or an empty text skips the test. The tests
  // show REPLICATE("ab", 99999999) failing with 3/1234.
  if (n > 0 && len > 0 && static_cast<uint64_t>(n) > kMaxTextLength / len) {
    return StringOverflow(1234, "REPLICATE", args);
  }
  return base::REPLICATE(args[0].text(), n);
}

// For one-text functions such as UPPER and the trims: a non-text argument fails with the given sub
// code, otherwise F maps the text.
template <std::string (*F)(std::string_view)>
Value TextToText(Args args, int sub_code, const char* name) {
  if (!IsText(args, 0)) {
    return ArgError(sub_code, name, args);
  }
  return F(args[0].text());
}

Value SUBSTR(Args args) {
  // The start is required. A count is optional, but once passed, even as NIL, it must be an
  // integer, so SUBSTR("abc", 1, NIL) fails.
  if (!IsText(args, 0) || !IsInt(args, 1) || (Passed(args, 2) && !IsInt(args, 2))) {
    return ArgError(1110, "SUBSTR", args);
  }
  // With no count, base::SUBSTR gets nullopt and the tests show it taking the rest of the text.
  std::optional<int64_t> count;
  if (Passed(args, 2)) {
    count = *ArgInt(args[2]);
  }
  return base::SUBSTR(args[0].text(), *ArgInt(args[1]), count);
}

Value LEFT(Args args) {
  if (!IsText(args, 0) || !IsInt(args, 1)) {
    return ArgError(1124, "LEFT", args);
  }
  return base::LEFT(args[0].text(), *ArgInt(args[1]));
}

// Unlike LEFT, bad arguments give an empty text instead of an error.
Value RIGHT(Args args) {
  if (!IsText(args, 0) || !IsInt(args, 1)) {
    return std::string();
  }
  return base::RIGHT(args[0].text(), *ArgInt(args[1]));
}

// The first argument goes to F as a Value and is not checked here, so PADL(5, 5, "0") pads a
// number. A bad or too large width gives "" rather than an error.
template <std::string (*F)(const Value&, int64_t, char)>
Value Pad(Args args) {
  if (!IsInt(args, 1)) {
    return std::string();
  }
  int64_t n = *ArgInt(args[1]);
  if (n > static_cast<int64_t>(kMaxTextLength)) {
    return std::string();
  }
  char fill = ' ';
  // Only the first byte of a non-empty text is the fill. A missing, empty or non-text third
  // argument keeps the blank.
  if (IsText(args, 2) && !args[2].text().empty()) {
    fill = args[2].text()[0];
  }
  return F(args[0], n, fill);
}

Value STUFF(Args args) {
  // Any argument of the wrong type gives "" rather than an error.
  if (!IsText(args, 0) || !IsInt(args, 1) || !IsInt(args, 2) || !IsText(args, 3)) {
    return std::string();
  }
  return base::STUFF(args[0].text(), *ArgInt(args[1]), *ArgInt(args[2]), args[3].text());
}

Value AT(Args args) {
  if (!IsText(args, 0) || !IsText(args, 1)) {
    return ArgError(1108, "AT", args);
  }
  // The first text is searched for in the second. The tests show a 1-based position, and 0 for no
  // hit or an empty search text.
  return Value::Int(base::AT(args[0].text(), args[1].text()));
}

Value RAT(Args args) {
  if (!IsText(args, 0) || !IsText(args, 1)) {
    // Wrong types give 0 rather than an error.
    return Value::Int(0);
  }
  return Value::Int(base::RAT(args[0].text(), args[1].text()));
}

// An upper bound of STRTRAN's result length: every occurrence replaced.
size_t ReplacedLength(std::string_view s, std::string_view find, std::string_view repl) {
  // Growth is possible only when the replacement is longer than the searched text. With an empty
  // find, or a replacement no longer, the input size is already a bound.
  if (find.empty() || repl.size() <= find.size()) {
    return s.size();
  }
  size_t hits = 0;
  // Hits are counted without overlap, each search resuming after the previous hit. For "abcabc"
  // with "b" and "XY" there are 2 hits, so the bound is 6 + 2 * 1 = 8.
  for (size_t at = s.find(find); at != std::string_view::npos;
       at = s.find(find, at + find.size())) {
    ++hits;
  }
  return s.size() + hits * (repl.size() - find.size());
}

Value STRTRAN(Args args) {
  if (!IsText(args, 0) || !IsText(args, 1)) {
    return ArgError(1126, "STRTRAN", args);
  }
  // A missing or non-text replacement means delete, so STRTRAN("abcabc", "b", 5) gives "acac".
  std::string_view repl = IsText(args, 2) ? std::string_view(args[2].text()) : std::string_view();
  // The bound assumes every hit is replaced, so a start or count can only make the real result
  // shorter. Checking first means an oversized result is never built.
  if (ReplacedLength(args[0].text(), args[1].text(), repl) > kMaxTextLength) {
    return StringOverflow(1234, "STRTRAN", args);
  }
  std::optional<int64_t> start, count;
  // Start and count are used only when they are integers. NIL or any other type falls back to the
  // defaults without an error.
  if (IsInt(args, 3)) {
    start = *ArgInt(args[3]);
  }
  if (IsInt(args, 4)) {
    count = *ArgInt(args[4]);
  }
  return base::STRTRAN(args[0].text(), args[1].text(), repl, start, count);
}

Value SOUNDEX(Args args) {
  // A non-text argument gives "0000" rather than an error.
  return IsText(args, 0) ? base::SOUNDEX(args[0].text()) : std::string("0000");
}

Value TRANSFORM(Args args) {
  const Value& picture = Arg(args, 1);
  // NIL stands for an empty picture, and any other non-text picture is an error. base::TRANSFORM
  // answers nullopt for a value it cannot format, such as NIL, and that gives the same error.
  if (!picture.IsText() && !picture.IsNil()) {
    return ArgError(1122, "TRANSFORM", args);
  }
  std::optional<std::string> r =
      base::TRANSFORM(Arg(args, 0), picture.IsText() ? std::string_view(picture.text()) : "");
  if (!r) {
    return ArgError(1122, "TRANSFORM", args);
  }
  return std::move(*r);
}

// ISALPHA and friends look at the first byte; letters are ASCII only under the
// "EN" page.
template <bool (*Test)(unsigned char)>
Value FirstByteIs(Args args) {
  const Value& v = Arg(args, 0);
  // The bool becomes a logical Value. A non-text or empty argument is .F. without an error.
  return v.IsText() && !v.text().empty() && Test(static_cast<unsigned char>(v.text()[0]));
}

// Plain ASCII ranges, so a byte such as CHR(135) is never a letter here.
bool IsUpperByte(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerByte(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsAlphaByte(unsigned char c) { return IsUpperByte(c) || IsLowerByte(c); }
bool IsDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// All are read-only. TRIM and RTRIM both run base::RTRIM and both report the name "TRIM" with sub
// code 1100, so RTRIM(5) shows E1/1100 TRIM.
void RegisterTextFunctions() {
  Register("LEN", Capability::kReadOnly, LEN);
  Register("CHR", Capability::kReadOnly, CHR);
  Register("ASC", Capability::kReadOnly, ASC);
  Register("SPACE", Capability::kReadOnly, SPACE);
  Register("REPLICATE", Capability::kReadOnly, REPLICATE);
  Register("UPPER", Capability::kReadOnly,
           [](Args a) { return TextToText<base::UPPER>(a, 1102, "UPPER"); });
  Register("LOWER", Capability::kReadOnly,
           [](Args a) { return TextToText<base::LOWER>(a, 1103, "LOWER"); });
  Register("TRIM", Capability::kReadOnly,
           [](Args a) { return TextToText<base::RTRIM>(a, 1100, "TRIM"); });
  Register("RTRIM", Capability::kReadOnly,
           [](Args a) { return TextToText<base::RTRIM>(a, 1100, "TRIM"); });
  Register("LTRIM", Capability::kReadOnly,
           [](Args a) { return TextToText<base::LTRIM>(a, 1101, "LTRIM"); });
  Register("ALLTRIM", Capability::kReadOnly,
           [](Args a) { return TextToText<base::ALLTRIM>(a, 2022, "ALLTRIM"); });
  Register("SUBSTR", Capability::kReadOnly, SUBSTR);
  Register("LEFT", Capability::kReadOnly, LEFT);
  Register("RIGHT", Capability::kReadOnly, RIGHT);
  Register("PADR", Capability::kReadOnly, Pad<base::PADR>);
  Register("PADL", Capability::kReadOnly, Pad<base::PADL>);
  Register("PADC", Capability::kReadOnly, Pad<base::PADC>);
  Register("STUFF", Capability::kReadOnly, STUFF);
  Register("AT", Capability::kReadOnly, AT);
  Register("RAT", Capability::kReadOnly, RAT);
  Register("STRTRAN", Capability::kReadOnly, STRTRAN);
  Register("SOUNDEX", Capability::kReadOnly, SOUNDEX);
  Register("TRANSFORM", Capability::kReadOnly, TRANSFORM);
  Register("ISALPHA", Capability::kReadOnly, FirstByteIs<IsAlphaByte>);
  Register("ISDIGIT", Capability::kReadOnly, FirstByteIs<IsDigitByte>);
  Register("ISUPPER", Capability::kReadOnly, FirstByteIs<IsUpperByte>);
  Register("ISLOWER", Capability::kReadOnly, FirstByteIs<IsLowerByte>);
}

}  // namespace tavix::rt::expr::internal
