// Text and value utilities: STRFILL, AUTOSTUFF, XEMPTY, VEVAL.
#include "lib/str/text.h"

#include <cstdint>
#include <vector>

#include "lib/win/display.h"
#include "rt/base/error.h"
#include "rt/base/text.h"

namespace tavix::lib::str {

namespace base = rt::base;

namespace {

// The text form of the "+" operator: `sum` + `part`, or the runtime's argument error when the
// part is not text.
base::Value Append(const base::Value& sum, const base::Value& part) {
  // Text parts are simply concatenated; any other type raises error 1081 of "+" with both operands
  // as arguments.
  if (part.IsText()) {
    return base::Value(sum.text() + part.text());
  }
  base::ErrorAnswer answer = base::RaiseError(base::MakeArgError(1081, "+", {sum, part}));
  // A text substitute from the handler replaces the whole sum rather than being appended to it;
  // any other answer keeps the sum unchanged.
  if (answer.kind == base::ErrorAnswer::Kind::kSubstitute && answer.value.IsText()) {
    return answer.value.AsPlainText();
  }
  return sum;
}

// Gives NIL when `block` is not a block; a NIL argument means the block is called with no
// arguments.
base::Value EvalWith(const base::Value& block, const base::Value& arg) {
  if (!block.IsBlock()) {
    return {};
  }
  if (arg.IsNil()) {
    return base::Eval(block);
  }
  return base::Eval(block, {arg});
}

}  // namespace

std::string STRFILL(std::string_view text, int width) {
  // A width of zero or less gives ""; otherwise the text is cut to width, and the resize pads a
  // shorter one with blanks.
  std::string s(text.substr(0, width > 0 ? static_cast<size_t>(width) : 0));
  s.resize(width > 0 ? static_cast<size_t>(width) : 0, ' ');
  return s;
}

std::string AUTOSTUFF(std::string_view target, int position, const base::Value& value,
                      std::optional<int> width) {
  std::string s = win::VAR2STR(value);
  if (width && *width > 0) {
    s = STRFILL(s, *width);
  } else if (width) {
    s = base::ALLTRIM(s);
    size_t room = static_cast<size_t>(-static_cast<int64_t>(*width));
    s = s.size() > room ? s.substr(s.size() - room) : std::string(room - s.size(), ' ') + s;
  }
  std::string out(target);
  // A position below 1 counts as 1, and the target grows when needed: "ab" at 5 with "x" gives
  // start 4, a length of 5, and "ab  x".
  size_t start = position < 1 ? 0 : static_cast<size_t>(position - 1);
  if (out.size() < start + s.size()) {
    out.resize(start + s.size(), ' ');
  }
  out.replace(start, s.size(), s);
  return out;
}

bool XEMPTY(const base::Value& value) {
  if (value.IsText()) {
    // Only blanks count here, so the text "0" is not empty.
    return value.text().find_first_not_of(' ') == std::string::npos;
  }
  if (value.IsNumber()) {
    return value.number().IsZero();
  }
  return value.IsNil() || base::IsEmpty(value);
}

base::Value VEVAL(const base::Value& blocks, const base::Value& args) {
  base::Value result("");
  if (blocks.IsBlock()) {
    if (args.IsList()) {
      const std::vector<base::Value>& a = args.list()->items;
      // A single block with a list uses only the list's first element, or NIL when the list is
      // empty.
      return EvalWith(blocks, a.empty() ? base::Value() : a.front());
    }
    return EvalWith(blocks, args);
  }
  if (!blocks.IsList()) {
    return result;
  }
  // Copies: an evaluator may change the lists it was given.
  const std::vector<base::Value> b = blocks.list()->items;
  if (args.IsList()) {
    const std::vector<base::Value> a = args.list()->items;
    // Pairs blocks and arguments up to the shorter list; non-block elements are skipped together
    // with their argument.
    for (size_t i = 0; i < b.size() && i < a.size(); ++i) {
      if (b[i].IsBlock()) {
        result = Append(result, base::Eval(b[i], {a[i]}));
      }
    }
    return result;
  }
  if (args.IsNil()) {
    for (const base::Value& block : b) {
      if (block.IsBlock()) {
        result = Append(result, base::Eval(block));
      }
    }
    return result;
  }
  // A single non-NIL argument goes to the first element alone, and EvalWith gives NIL when that
  // element is not a block.
  return b.empty() ? result : EvalWith(b.front(), args);
}

}  // namespace tavix::lib::str
