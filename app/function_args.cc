/*
 * Reads a routine's positional arguments through CallArgs, which keeps one sticky bad flag. Each
 * accessor returns a value or a fallback, and on a wrong kind or range it sets the flag instead of
 * stopping. A routine can therefore read all its arguments, check ok() once and answer Fail().
 * Window and Descriptor decode positional lists slot by slot through the helpers below, and each
 * helper leaves the record's default in place for a NIL slot. WindowValue writes a record back in
 * the same 17-slot order that Window reads, so a record round-trips unchanged.
 */
#include "app/function_args.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rt/base/error.h"
#include "rt/term/terminal.h"

namespace tavix::app {

namespace base = rt::base;
namespace win = lib::win;
using base::Value;

namespace {

// An index past the end reads as the shared NIL, so a short list behaves as if padded with NILs
// and each optional slot keeps its default.
const Value& Slot(const std::vector<Value>& items, size_t i) {
  static const Value kNil;
  return i < items.size() ? items[i] : kNil;
}

// Fills `out` from a text slot; NIL keeps it; false for another kind.
bool TextSlot(const Value& v, std::string* out) {
  if (v.IsText()) {
    *out = v.text();
  }
  return v.IsNil() || v.IsText();
}

bool CellsSlot(const Value& v, std::optional<std::string>* out) {
  if (v.IsText()) {
    *out = v.text();
  }
  return v.IsNil() || v.IsText();
}

// The range test is negated so that a NaN also fails it. A value in range is truncated toward
// zero, so 3.7 gives 3, and because the check comes first the cast never sees a value outside int.
bool IntSlot(const Value& v, int lo, int hi, int* out) {
  if (v.IsNumber()) {
    const double d = v.number().AsDouble();
    if (!(d >= lo && d <= hi)) {
      return false;
    }
    *out = static_cast<int>(d);
  }
  return v.IsNil() || v.IsNumber();
}

bool LogicalSlot(const Value& v, bool* out) {
  if (v.IsLogical()) {
    *out = v.logical();
  }
  return v.IsNil() || v.IsLogical();
}

// The inverse of CellsSlot: a record with no saved cells goes out as NIL again.
Value CellsValue(const std::optional<std::string>& cells) {
  return cells ? Value(*cells) : Value();
}

}  // namespace

const Value& CallArgs::Any(size_t i) const {
  static const Value kNil;
  return i < args_.size() ? args_[i] : kNil;
}

std::optional<std::string> CallArgs::OptText(size_t i) {
  const Value& v = Any(i);
  if (v.IsText()) {
    return v.text();
  }
  // Only a non-NIL value of the wrong kind marks the call bad, and nothing here ever clears the
  // flag once it is set.
  bad_ = bad_ || !v.IsNil();
  return std::nullopt;
}

std::string CallArgs::Text(size_t i, std::string fallback) {
  return OptText(i).value_or(std::move(fallback));
}

std::optional<double> CallArgs::OptNumber(size_t i) {
  const Value& v = Any(i);
  // Infinities and NaN are refused, and since they are not NIL they mark the call bad.
  if (v.IsNumber() && std::isfinite(v.number().AsDouble())) {
    return v.number().AsDouble();
  }
  bad_ = bad_ || !v.IsNil();
  return std::nullopt;
}

std::optional<int64_t> CallArgs::OptInt(size_t i) {
  const std::optional<double> d = OptNumber(i);
  if (!d) {
    return std::nullopt;
  }
  // A value beyond 1e15 is refused so the cast to int64_t stays in range. Within that bound the
  // fraction is dropped, so -2.9 gives -2.
  if (std::fabs(*d) > 1e15) {
    bad_ = true;
    return std::nullopt;
  }
  return static_cast<int64_t>(*d);
}

int64_t CallArgs::Int(size_t i, int64_t fallback) { return OptInt(i).value_or(fallback); }

bool CallArgs::Logical(size_t i, bool fallback) {
  const Value& v = Any(i);
  if (v.IsLogical()) {
    return v.logical();
  }
  bad_ = bad_ || !v.IsNil();
  return fallback;
}

double CallArgs::Required(size_t i) {
  const std::optional<double> d = OptNumber(i);
  // Unlike the optional readers, a NIL here marks the call bad too.
  bad_ = bad_ || !d;
  return d.value_or(0);
}

std::vector<Value> CallArgs::Items(size_t i) {
  const Value& v = Any(i);
  if (v.IsList()) {
    return v.list()->items;
  }
  bad_ = bad_ || !v.IsNil();
  return {};
}

std::vector<std::string> CallArgs::Texts(size_t i) {
  std::vector<std::string> texts;
  for (const Value& item : Items(i)) {
    // A single non-text item, as in {"a", 1}, marks the call bad and drops the whole list.
    if (!item.IsText()) {
      bad_ = true;
      return {};
    }
    texts.push_back(item.text());
  }
  return texts;
}

std::optional<win::WindowRecord> CallArgs::Window(size_t i) {
  const Value& v = Any(i);
  if (!v.IsList() || v.list()->items.size() < 4) {
    bad_ = true;
    return std::nullopt;
  }
  const std::vector<Value>& s = v.list()->items;
  win::WindowRecord w;
  w.frameGlyphs = std::string(8, ' ');
  const int rows = rt::term::MAXROW();
  const int cols = rt::term::MAXCOL();
  // The four corners must be numbers, not NIL, and must lie on the screen. Slots from 4 on may be
  // missing, which gives the saved-area form. The && chain stops at the first failure.
  bool good = s[0].IsNumber() && s[1].IsNumber() && s[2].IsNumber() && s[3].IsNumber() &&
              IntSlot(s[0], 0, rows, &w.top) && IntSlot(s[1], 0, cols, &w.left) &&
              IntSlot(s[2], 0, rows, &w.bottom) && IntSlot(s[3], 0, cols, &w.right) &&
              w.top <= w.bottom && w.left <= w.right;
  // Footer rows may run from 1 to the height minus one, and at least 1. So top 5 and bottom 10
  // allow 1..5, while top equal to bottom allows only 1.
  good = good && CellsSlot(Slot(s, 4), &w.savedCells) && TextSlot(Slot(s, 5), &w.frameColour) &&
         TextSlot(Slot(s, 6), &w.bodyColour) && TextSlot(Slot(s, 7), &w.frameGlyphs) &&
         IntSlot(Slot(s, 8), 0, 1 << 20, &w.pushedLines) && TextSlot(Slot(s, 9), &w.title) &&
         TextSlot(Slot(s, 10), &w.footer) && LogicalSlot(Slot(s, 11), &w.hasShadow) &&
         IntSlot(Slot(s, 12), 0, 255, &w.shadowAttribute) &&
         CellsSlot(Slot(s, 13), &w.bottomShadowCells) &&
         CellsSlot(Slot(s, 14), &w.rightShadowCells) &&
         LogicalSlot(Slot(s, 15), &w.twoLineFooter) &&
         IntSlot(Slot(s, 16), 1, std::max(1, w.bottom - w.top), &w.footerRows);
  if (!good) {
    bad_ = true;
    return std::nullopt;
  }
  // Glyphs shorter than eight are padded with spaces, so "ab" becomes "ab" followed by six spaces.
  // Longer glyph strings are kept whole.
  w.frameGlyphs.resize(std::max<size_t>(w.frameGlyphs.size(), 8), ' ');
  return w;
}

std::optional<lib::db::TableDescriptor> CallArgs::Descriptor(size_t i) {
  const Value& v = Any(i);
  const bool shape = v.IsList() && v.list()->items.size() >= 2 && v.list()->items[0].IsList() &&
                     v.list()->items[1].IsList();
  if (!shape) {
    bad_ = true;
    return std::nullopt;
  }
  lib::db::TableDescriptor d;
  const std::vector<Value>& t = v.list()->items[0].list()->items;
  bool good = TextSlot(Slot(t, 0), &d.table.file) && LogicalSlot(Slot(t, 1), &d.table.exclusive) &&
              TextSlot(Slot(t, 2), &d.table.alias) && TextSlot(Slot(t, 4), &d.table.path);
  d.table.spare = Slot(t, 3);
  for (const Value& index : v.list()->items[1].list()->items) {
    lib::db::IndexRecord r;
    // Once good is false the chain stops evaluating, so an index entry that is not a list is never
    // dereferenced.
    good = good && index.IsList() && TextSlot(Slot(index.list()->items, 0), &r.order) &&
           TextSlot(Slot(index.list()->items, 1), &r.file) &&
           TextSlot(Slot(index.list()->items, 2), &r.key) &&
           LogicalSlot(Slot(index.list()->items, 3), &r.unique);
    d.indexes.push_back(std::move(r));
  }
  if (!good) {
    bad_ = true;
    return std::nullopt;
  }
  return d;
}

Value CallArgs::Fail() const {
  // Every argument goes into the error, not just the bad one, and the handler's substitute becomes
  // the routine's answer.
  return base::RaiseError(base::MakeArgError(kArgSubCode, function_,
                                             std::vector<Value>(args_.begin(), args_.end())))
      .value;
}

Value WindowValue(const win::WindowRecord& w) {
  return Value::NewList(
      {Value::Int(w.top), Value::Int(w.left), Value::Int(w.bottom), Value::Int(w.right),
       CellsValue(w.savedCells), Value(w.frameColour), Value(w.bodyColour), Value(w.frameGlyphs),
       Value::Int(w.pushedLines), Value(w.title), Value(w.footer), Value(w.hasShadow),
       Value::Int(w.shadowAttribute), CellsValue(w.bottomShadowCells),
       CellsValue(w.rightShadowCells), Value(w.twoLineFooter), Value::Int(w.footerRows)});
}

// Only a list argument is written to. Its items are replaced by the record's 17 slots, so the
// caller's list shows what the routine changed. Any other value is left alone.
void StoreWindow(const win::WindowRecord& w, const Value& v) {
  if (v.IsList()) {
    v.list()->items = WindowValue(w).list()->items;
  }
}

}  // namespace tavix::app
