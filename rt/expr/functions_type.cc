// Type and evaluation functions: VALTYPE EMPTY TYPE EVAL IIF/IF BREAK PCOUNT, and the
// program's LTOC LTON XTOC XTONTX DESCEND.
#include <cstring>

#include "rt/base/date.h"
#include "rt/base/error.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/expr/compiler.h"
#include "rt/expr/functions.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr::internal {

using base::Number;
using base::Value;

namespace {

using Args = std::span<const Value>;

Value VALTYPE(Args args) { return std::string(1, Arg(args, 0).TypeLetter()); }

Value EMPTY(Args args) { return base::IsEmpty(Arg(args, 0)); }

Value TYPE_(Args args) {
  if (!Arg(args, 0).IsText()) {
    return ArgError(1121, "TYPE", args);
  }
  return TYPE(args[0].text());
}

Value EVAL(Args args) { return base::Eval(Arg(args, 0), args.empty() ? args : args.subspan(1)); }

// IIF called by name (from C++ or a macro): both branches are already evaluated.
Value IIF(Args args) {
  const Value& c = Arg(args, 0);
  if (!c.IsLogical()) {
    base::RaiseError(
        base::MakeError(base::gen::kArg, "BASE", 1066, "conditional", Value::NewList({c})));
    return Value();
  }
  return c.logical() ? Arg(args, 1) : Arg(args, 2);
}

Value BREAK(Args args) { base::Break(Arg(args, 0)); }

Value PCOUNT(Args) { return Value::Int(0); }

// LTOC: "T" or "F" for a logical, "" for anything else.
Value LTOC(Args args) {
  const Value& l = Arg(args, 0);
  return l.IsLogical() ? std::string(l.logical() ? "T" : "F") : std::string();
}

// LTON: 1 for .T., 0 for anything else.
Value LTON(Args args) {
  const Value& l = Arg(args, 0);
  return Value::Int(l.IsLogical() && l.logical() ? 1 : 0);
}

// DESCEND: a value whose order is the reverse of the argument's: each byte of a text
// becomes 256 minus itself (0 stays 0), a number its negation, a date a number falling as
// the date rises, a logical its negation.
Value DESCEND(Args args) {
  const Value& v = Arg(args, 0);
  if (v.IsText()) {
    std::string s = v.text();
    for (char& c : s) {
      unsigned char b = static_cast<unsigned char>(c);
      c = static_cast<char>(b == 0 ? 0 : 256 - b);
    }
    return s;
  }
  if (v.IsNumber()) {
    return Number::Double(-v.number().AsDouble(), base::settings().decimals);
  }
  if (v.IsDate()) {
    return Value::Int(5231808 - static_cast<int64_t>(v.date().jdn));
  }
  if (v.IsLogical()) {
    return !v.logical();
  }
  return Value();
}

// XTOC: a text itself, a date as DTOS, a logical "T"/"F", a number as the 8 bytes of its
// IEEE double (little-endian); "" for anything else.
Value XTOC(Args args) {
  const Value& v = Arg(args, 0);
  if (v.IsText()) {
    return v.AsPlainText();
  }
  if (v.IsDate()) {
    return base::DTOS(v.date());
  }
  if (v.IsLogical()) {
    return std::string(v.logical() ? "T" : "F");
  }
  if (v.IsNumber()) {
    double d = v.number().AsDouble();
    std::string bytes(sizeof d, '\0');
    std::memcpy(bytes.data(), &d, sizeof d);
    return bytes;
  }
  return std::string();
}

// XTONTX: the key text of a value: a date as its eight digits yyyymmdd, anything else in
// the display form of the window library (".t.", numbers as STR without trailing blanks,
// texts as they are, "<array[n]>", "<undefined X>"). A memo shows its text as it is.
Value XTONTX(Args args) {
  const Value& v = Arg(args, 0);
  switch (v.type()) {
    case base::Type::kDate:
      return base::DTOS(v.date());
    case base::Type::kLogical:
      return std::string(v.logical() ? ".t." : ".f.");
    case base::Type::kNumber:
      return base::RTRIM(base::STR(v.number()));
    case base::Type::kText:
    case base::Type::kMemo:
      return v.AsPlainText();
    case base::Type::kList:
      return "<array[" + std::to_string(v.list()->items.size()) + "]>";
    default:
      return "<undefined " + std::string(1, v.TypeLetter()) + ">";
  }
}

}  // namespace

void RegisterTypeFunctions() {
  Register("VALTYPE", Capability::kReadOnly, VALTYPE);
  Register("EMPTY", Capability::kReadOnly, EMPTY);
  Register("TYPE", Capability::kAnyEffect, TYPE_);
  Register("EVAL", Capability::kAnyEffect, EVAL);
  Register("IIF", Capability::kReadOnly, IIF);
  Register("IF", Capability::kReadOnly, IIF);
  Register("BREAK", Capability::kAnyEffect, BREAK);
  Register("PCOUNT", Capability::kReadOnly, PCOUNT);
  Register("LTOC", Capability::kReadOnly, LTOC);
  Register("LTON", Capability::kReadOnly, LTON);
  Register("DESCEND", Capability::kReadOnly, DESCEND);
  Register("XTOC", Capability::kReadOnly, XTOC);
  Register("XTONTX", Capability::kReadOnly, XTONTX);
}

}  // namespace tavix::rt::expr::internal
