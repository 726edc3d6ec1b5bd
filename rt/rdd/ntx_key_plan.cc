/*
 * Turns a key expression text into a tree of Steps and writes keys by running that tree over raw
 * record bytes. Parser descends recursively: Sum handles the `+` chains, Primary handles literals,
 * numbers, names and parentheses, and Call handles the functions. Each argument's kind and field
 * type is checked against the table's fields, and any shape that fails a check gives null. Write
 * runs the tree. Every step appends to one shared buffer, and UPPER, SUBSTR, LEFT and RIGHT rework
 * in place only the bytes their argument appended after a remembered start. The text is then cut
 * or blank-padded to the key width.
 */
#include "rt/rdd/ntx_key_plan.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <utility>

#include "rt/base/codepage.h"
#include "rt/base/date.h"
#include "rt/base/number_format.h"

namespace tavix::rt::rdd {

// One node of the key tree; `kind` decides which of the members below are read.
struct NtxKeyPlan::Step {
  enum class Kind { kField, kLiteral, kConcat, kUpper, kDtos, kStr, kSubstr, kLeft, kRight, kIif };
  Kind kind = Kind::kLiteral;
  DbfField field;       // kField, kDtos, kStr, kIif (the condition)
  std::string literal;  // kLiteral
  // The owned children: one per operand for kConcat, one for kUpper, kSubstr, kLeft and kRight,
  // and two for kIif (the true branch, then the false one).
  std::vector<std::unique_ptr<Step>> args;
  // kStr: width and decimals; kSubstr: start and count; kLeft/kRight: the count in `first`.
  std::optional<int64_t> first;
  std::optional<int64_t> second;
};

namespace {

using Step = NtxKeyPlan::Step;
using Kind = Step::Kind;

constexpr size_t kMaxNameLength = 10;  // longer names are cut by the compiler: not planned
// Integer literals above 65536 are refused while their digits are read, so "STR(NUM, 70000)" gets
// no plan.
constexpr int64_t kMaxLiteral = 1 << 16;

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// A term as parsed: a text step, a bare field of another type (only an argument of DTOS,
// STR and IIF), or an integer literal (only an argument of STR, SUBSTR, LEFT, RIGHT).
struct Term {
  // Set for a text step; a C field sets this and `field` both.
  std::unique_ptr<Step> text;
  const DbfField* field = nullptr;
  std::optional<int64_t> number;
};

class Parser {
 public:
  Parser(std::string_view text, const std::vector<DbfField>& fields)
      : text_(text), fields_(fields) {}

  // Succeeds only when the whole text is consumed and the result is text: "NUM" yields only a
  // field and "UPPER(NAME))" leaves a ')', so both give null.
  std::unique_ptr<Step> Parse() {
    std::optional<Term> t = Sum();
    Blanks();
    if (!t || at_ != text_.size() || !t->text) {
      return nullptr;
    }
    return std::move(t->text);
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // A lone primary passes through as it is, even a number or a non-text field, so callers check
  // its kind. With `+`, every operand must be text, and they are flattened into one kConcat:
  // "A+B+C" is a kConcat of three children.
  std::optional<Term> Sum() {
    std::optional<Term> first = Primary();
    Blanks();
    if (!first || at_ >= text_.size() || text_[at_] != '+') {
      return first;
    }
    if (!first->text) {
      return std::nullopt;  // + of something that is not a text
    }
    auto concat = std::make_unique<Step>();
    concat->kind = Kind::kConcat;
    concat->args.push_back(std::move(first->text));
    while (Take('+')) {
      std::optional<Term> t = Primary();
      if (!t || !t->text) {
        return std::nullopt;
      }
      concat->args.push_back(std::move(t->text));
    }
    return Term{.text = std::move(concat)};
  }

  std::optional<Term> Primary() {
    Blanks();
    if (at_ >= text_.size()) {
      return std::nullopt;
    }
    char c = text_[at_];
    if (c == '(') {
      ++at_;
      std::optional<Term> inner = Sum();
      if (!inner || !Take(')')) {
        return std::nullopt;
      }
      return inner;
    }
    // The literal ends at the next quote of the same kind, with no escapes; an unclosed quote
    // gives null.
    if (c == '"' || c == '\'') {
      size_t end = text_.find(c, at_ + 1);
      if (end == std::string_view::npos) {
        return std::nullopt;
      }
      auto lit = std::make_unique<Step>();
      lit->kind = Kind::kLiteral;
      lit->literal = std::string(text_.substr(at_ + 1, end - at_ - 1));
      at_ = end + 1;
      return Term{.text = std::move(lit)};
    }
    if (c >= '0' && c <= '9') {
      int64_t n = 0;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        n = n * 10 + (text_[at_++] - '0');
        if (n > kMaxLiteral) {
          return std::nullopt;
        }
      }
      // A dot or name character straight after the digits rejects "1.5" and "12abc" instead of
      // leaving a stray tail.
      if (at_ < text_.size() && (text_[at_] == '.' || IsNameChar(text_[at_]))) {
        return std::nullopt;
      }
      return Term{.number = n};
    }
    if (!IsNameStart(c)) {
      return std::nullopt;
    }
    size_t start = at_;
    while (at_ < text_.size() && IsNameChar(text_[at_])) {
      ++at_;
    }
    // Both sides are uppercased, so "name" and "NAME" find the same field.
    std::string name = Upper(text_.substr(start, at_ - start));
    if (Take('(')) {
      return Call(name);
    }
    Blanks();
    // Looking past blanks for '-' catches both "T->NAME" and "NAME - CITY".
    if (name.size() > kMaxNameLength || (at_ < text_.size() && text_[at_] == '-')) {
      return std::nullopt;  // a cut name, or an alias (->) or a minus
    }
    for (const DbfField& f : fields_) {
      if (Upper(f.name) == name) {
        if (f.type == 'C') {
          auto s = std::make_unique<Step>();
          s->kind = Kind::kField;
          s->field = f;
          return Term{.text = std::move(s), .field = &f};
        }
        return Term{.field = &f};
      }
    }
    return std::nullopt;  // not a field: a variable, evaluated
  }

  // The arguments of a call, up to its closing parenthesis.
  std::optional<std::vector<Term>> Args() {
    std::vector<Term> args;
    if (Take(')')) {
      return args;
    }
    for (;;) {
      std::optional<Term> t = Sum();
      if (!t) {
        return std::nullopt;
      }
      args.push_back(std::move(*t));
      if (Take(')')) {
        return args;
      }
      if (!Take(',')) {
        return std::nullopt;
      }
    }
  }

  std::optional<Term> Call(const std::string& name) {
    std::optional<std::vector<Term>> args = Args();
    if (!args) {
      return std::nullopt;
    }
    std::vector<Term>& a = *args;
    auto s = std::make_unique<Step>();
    // Each check is bounds-guarded, so a missing argument simply fails the match.
    auto text_arg = [&](size_t i) { return i < a.size() && a[i].text != nullptr; };
    auto number_arg = [&](size_t i) { return i < a.size() && a[i].number.has_value(); };
    auto field_of = [&](size_t i, char type) {
      return i < a.size() && a[i].field != nullptr && a[i].field->type == type;
    };
    if (name == "UPPER" && a.size() == 1 && text_arg(0)) {
      s->kind = Kind::kUpper;
    } else if (name == "DTOS" && a.size() == 1 && field_of(0, 'D')) {
      s->kind = Kind::kDtos;
      // The field is copied into the step, so the plan keeps no pointer into `fields_`.
      s->field = *a[0].field;
      return Term{.text = std::move(s)};
    } else if (name == "STR" && !a.empty() && a.size() <= 3 &&
               (field_of(0, 'N') || field_of(0, 'F')) && (a.size() < 2 || number_arg(1)) &&
               (a.size() < 3 || number_arg(2))) {
      s->kind = Kind::kStr;
      s->field = *a[0].field;
      // Width and decimals stay unset when not given, and base::STR picks its defaults.
      s->first = a.size() > 1 ? a[1].number : std::nullopt;
      s->second = a.size() > 2 ? a[2].number : std::nullopt;
      return Term{.text = std::move(s)};
    } else if (name == "SUBSTR" && (a.size() == 2 || a.size() == 3) && text_arg(0) &&
               number_arg(1) && (a.size() == 2 || number_arg(2))) {
      s->kind = Kind::kSubstr;
      s->first = a[1].number;
      s->second = a.size() == 3 ? a[2].number : std::nullopt;
    } else if ((name == "LEFT" || name == "RIGHT") && a.size() == 2 && text_arg(0) &&
               number_arg(1)) {
      s->kind = name == "LEFT" ? Kind::kLeft : Kind::kRight;
      s->first = a[1].number;
    } else if ((name == "IIF" || name == "IF") && a.size() == 3 && field_of(0, 'L') &&
               text_arg(1) && text_arg(2)) {
      s->kind = Kind::kIif;
      s->field = *a[0].field;
      s->args.push_back(std::move(a[1].text));
      s->args.push_back(std::move(a[2].text));
      return Term{.text = std::move(s)};
    } else {
      return std::nullopt;
    }
    // UPPER, SUBSTR, LEFT and RIGHT reach here and take their one text argument as their child.
    s->args.push_back(std::move(a[0].text));
    return Term{.text = std::move(s)};
  }

  std::string_view text_;
  const std::vector<DbfField>& fields_;
  size_t at_ = 0;
};

// The record must cover offset + length of the field.
std::span<const uint8_t> Bytes(const DbfField& f, std::span<const uint8_t> record) {
  return record.subspan(f.offset, f.length);
}

// Keeps `count` bytes of `buf` from `start` + `offset` on, moved to `start`.
void Keep(std::string& buf, size_t start, size_t offset, size_t count) {
  if (offset != 0 && count != 0) {
    std::memmove(buf.data() + start, buf.data() + start + offset, count);
  }
  buf.resize(start + count);
}

// Only appends to `buf`; a wrapping step finds its argument's bytes as those past the size it saw
// before the call.
void Run(const Step& s, std::span<const uint8_t> record, std::string& buf) {
  switch (s.kind) {
    case Kind::kField: {
      std::span<const uint8_t> b = Bytes(s.field, record);
      buf.append(reinterpret_cast<const char*>(b.data()), b.size());
      return;
    }
    case Kind::kLiteral:
      buf += s.literal;
      return;
    case Kind::kConcat:
      for (const auto& a : s.args) {
        Run(*a, record, buf);
      }
      return;
    case Kind::kUpper: {
      size_t start = buf.size();
      Run(*s.args[0], record, buf);
      // A per-byte table of the active code page, so the result follows SelectCodePage.
      const auto& upper = base::ActiveCodePage().upper;
      for (size_t i = start; i < buf.size(); ++i) {
        buf[i] = static_cast<char>(upper[static_cast<uint8_t>(buf[i])]);
      }
      return;
    }
    case Kind::kDtos:
      buf += base::DTOS(DecodeDate(Bytes(s.field, record)));
      return;
    case Kind::kStr: {
      std::optional<int> width, dec;
      if (s.first) {
        width = static_cast<int>(*s.first);
      }
      if (s.second) {
        dec = static_cast<int>(*s.second);
      }
      buf += base::STR(DecodeNumber(s.field, Bytes(s.field, record)), width, dec);
      return;
    }
    case Kind::kSubstr: {
      // As base::SUBSTR, for a start and count of 0 or more.
      size_t start = buf.size();
      Run(*s.args[0], record, buf);
      const int64_t len = static_cast<int64_t>(buf.size() - start);
      // A start below 1 counts as 1. For SUBSTR(NAME, 0, 4) over 12 bytes: from 1, available 12, n
      // 4, and the first four bytes are kept.
      const int64_t from = std::max<int64_t>(*s.first, 1);
      // A start past the end gives empty text: SUBSTR(CITY, 12, 2) over 8 bytes keeps nothing.
      if (from > len || (s.second && *s.second <= 0)) {
        Keep(buf, start, 0, 0);
        return;
      }
      const int64_t available = len - from + 1;
      const int64_t n = s.second ? std::min(*s.second, available) : available;
      Keep(buf, start, static_cast<size_t>(from - 1), static_cast<size_t>(n));
      return;
    }
    case Kind::kLeft:
    case Kind::kRight: {
      size_t start = buf.size();
      Run(*s.args[0], record, buf);
      const size_t len = buf.size() - start;
      // The count is clamped to the length. RIGHT(NAME, 30) over 12 bytes keeps all 12 from offset
      // 0, and RIGHT(CITY, 3) over 8 keeps the bytes from offset 5.
      const size_t n = static_cast<size_t>(std::min<int64_t>(*s.first, static_cast<int64_t>(len)));
      Keep(buf, start, s.kind == Kind::kLeft ? 0 : len - n, n);
      return;
    }
    case Kind::kIif:
      // The first branch when the logical byte decodes true, the second otherwise.
      Run(*s.args[DecodeLogical(record[s.field.offset]) ? 0 : 1], record, buf);
      return;
  }
}

}  // namespace

std::unique_ptr<NtxKeyPlan> NtxKeyPlan::Make(std::string_view key_text,
                                             const std::vector<DbfField>& fields) {
  // The parser only borrows `fields` while it parses; the steps hold their own copies.
  std::unique_ptr<Step> root = Parser(key_text, fields).Parse();
  if (root == nullptr) {
    return nullptr;
  }
  return std::unique_ptr<NtxKeyPlan>(new NtxKeyPlan(std::move(root)));
}

NtxKeyPlan::NtxKeyPlan(std::unique_ptr<Step> root) : root_(std::move(root)) {}

NtxKeyPlan::~NtxKeyPlan() = default;

void NtxKeyPlan::Write(std::span<const uint8_t> record, std::span<uint8_t> out) {
  // clear keeps the capacity, so later keys of similar length reuse the same storage.
  buffer_.clear();
  Run(*root_, record, buffer_);
  // A longer text is cut to the key width and a shorter one padded: out of 5 bytes and text "ROMA"
  // give "ROMA ".
  size_t n = std::min(buffer_.size(), out.size());
  std::memcpy(out.data(), buffer_.data(), n);
  std::fill(out.begin() + static_cast<ptrdiff_t>(n), out.end(), ' ');
}

}  // namespace tavix::rt::rdd
