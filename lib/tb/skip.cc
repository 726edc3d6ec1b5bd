// The browse's movement: the scope test, the skipper and the top and bottom positions.
#include "lib/tb/skip.h"

#include <cmath>
#include <string>
#include <vector>

#include "lib/db/order.h"
#include "lib/tb/browse.h"
#include "rt/expr/operators.h"
#include "rt/rdd/db_functions.h"

namespace tavix::lib::tb {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace ui = rt::ui;
using base::Value;
using rt::expr::ApplyBinary;
using rt::expr::BinaryOp;

namespace {

// True only when the operator's result is a logical true; any other result counts as false.
bool Holds(BinaryOp op, const Value& a, const Value& b) {
  const Value r = ApplyBinary(op, a, b);
  return r.IsLogical() && r.logical();
}

// K(v) for a key evaluator; K() when `v` is absent.
Value KeyOf(const Value& key, const Value* v) {
  // A key that is not an evaluator gives NIL, so such scope comparisons are made between NILs.
  if (!key.IsBlock()) {
    return Value();
  }
  return v != nullptr ? base::Eval(key, {*v}) : base::Eval(key, {});
}

// The returned pointer is into `v`'s own list and is null for anything that is not a list.
const std::vector<Value>* Items(const Value& v) { return v.IsList() ? &v.list()->items : nullptr; }

// The parts' keys joined into one text, part 1 first: keys of `values` (nullptr: of the
// current record).
Value JoinedKey(const std::vector<Value>& keys, const std::vector<Value>* values) {
  // Parts are added with the runtime's addition starting from "", so text parts concatenate; a
  // part with no value at its index is keyed from NIL.
  Value joined("");
  for (size_t i = 0; i < keys.size(); ++i) {
    Value part;
    if (values == nullptr) {
      part = KeyOf(keys[i], nullptr);
    } else {
      const Value v = i < values->size() ? (*values)[i] : Value();
      part = KeyOf(keys[i], &v);
    }
    joined = ApplyBinary(BinaryOp::kAdd, joined, part);
  }
  return joined;
}

// The key of a scope value (single or in parts).
Value ScopeKey(const TableBrowse& r, const Value& value) {
  if (const std::vector<Value>* keys = Items(r.scope_key)) {
    return JoinedKey(*keys, Items(value));
  }
  return KeyOf(r.scope_key, &value);
}

void ToPhantom() { rdd::DBGOTO(rdd::LASTREC() + 1); }

// The successor of the scope's end value: lists replace their last part that has a value.
Value EndSuccessor(const Value& end) {
  // Only the last part holding a value is advanced, e.g. {"AB", NIL} becomes {"AC", NIL}; an
  // all-NIL list comes back unchanged.
  const std::vector<Value>* parts = Items(end);
  if (parts == nullptr) {
    return SUCCESSIVA(end);
  }
  std::vector<Value> copy = *parts;
  for (size_t i = copy.size(); i > 0; --i) {
    if (!copy[i - 1].IsNil()) {
      copy[i - 1] = SUCCESSIVA(copy[i - 1]);
      break;
    }
  }
  return Value::NewList(std::move(copy));
}

// The phantom record plus both ends hit lets the grid treat the browse as empty.
void NothingToShow(ui::TBrowse& browse) {
  ToPhantom();
  browse.set_hit_top(true);
  browse.set_hit_bottom(true);
}

}  // namespace

bool InScope(ui::TBrowse& browse) {
  const TableBrowse& r = BrowseRecord(browse);
  if (!r.scope) {
    return true;
  }
  const std::vector<Value>* keys = Items(r.scope_key);
  // Without an upper bound the scope is an equality: the key of the scope value must equal the
  // current record's key, part by part for a list of key evaluators.
  if (r.scope_upper.IsNil()) {
    if (keys == nullptr) {
      return Holds(BinaryOp::kEq, KeyOf(r.scope_key, &r.scope_value), KeyOf(r.scope_key, nullptr));
    }
    const std::vector<Value>* values = Items(r.scope_value);
    for (size_t i = 0; i < keys->size(); ++i) {
      const Value v = values != nullptr && i < values->size() ? (*values)[i] : Value();
      if (!Holds(BinaryOp::kEq, KeyOf((*keys)[i], &v), KeyOf((*keys)[i], nullptr))) {
        return false;
      }
    }
    return true;
  }
  // With an upper bound the current record's key must lie between the keys of both bounds,
  // inclusive.
  const Value low = ScopeKey(r, r.scope_value);
  const Value high = ScopeKey(r, r.scope_upper);
  const Value current = keys != nullptr ? JoinedKey(*keys, nullptr) : KeyOf(r.scope_key, nullptr);
  return Holds(BinaryOp::kLe, low, current) && Holds(BinaryOp::kLe, current, high);
}

int64_t FILTSKIPPER(int64_t n, ui::TBrowse& browse) {
  if (rdd::LASTREC() == 0) {
    rdd::DBSKIP(0);
  }
  const bool in_scope = InScope(browse);
  // Out of scope, a backward skip jumps to the grid's bottom and a forward skip goes to the
  // phantom record; both report 0 records moved.
  if (!in_scope && n < 0 && !rdd::BOF_()) {
    browse.GoBottom();
    return 0;
  }
  if (!in_scope && n > 0) {
    ToPhantom();
    return 0;
  }
  if (n == 0) {
    rdd::DBSKIP(0);
    return 0;
  }
  const Value order = BrowseRecord(browse).order;
  const int step = n > 0 ? 1 : -1;
  int64_t moved = 0;
  // Already at the end in the direction of travel: nothing to move.
  if (n > 0 ? rdd::EOF_() : rdd::BOF_()) {
    return 0;
  }
  // Steps one record at a time in the browse's order; a step that hits the end or leaves the scope
  // is undone, so `moved` counts accepted steps only, e.g. n = 3 with two in-scope records ahead
  // returns 2.
  while (moved != n) {
    const int64_t from = rdd::RECNO();
    db::SKIPIN(step, order);
    if ((step > 0 ? rdd::EOF_() : rdd::BOF_()) || !InScope(browse)) {
      rdd::DBGOTO(from);
      break;
    }
    moved += step;
  }
  return moved;
}

void TBTOP(ui::TBrowse& browse) {
  const TableBrowse& r = BrowseRecord(browse);
  if (!r.scope) {
    db::GOTOP(r.order);
  } else {
    // The seek is soft only with an upper bound, so a range starts at the first key not below its
    // lower value.
    base::Eval(r.seek, {ScopeKey(r, r.scope_value), r.order, Value(!r.scope_upper.IsNil())});
    if (!InScope(browse)) {
      NothingToShow(browse);
    }
  }
  if (rdd::EOF_()) {
    NothingToShow(browse);
  }
}

void TBBOTTOM(ui::TBrowse& browse) {
  const TableBrowse& r = BrowseRecord(browse);
  if (!r.scope) {
    db::GOBOTTOM(r.order);
    return;
  }
  // Soft-seeking the end value's successor and stepping back one lands on the last record whose
  // key is not past the end, e.g. end "AB" seeks "AC".
  const Value end = EndSuccessor(r.scope_upper.IsNil() ? r.scope_value : r.scope_upper);
  base::Eval(r.seek, {ScopeKey(r, end), r.order, Value(true)});
  db::SKIPIN(-1, r.order);
  if (rdd::BOF_() || !InScope(browse)) {
    NothingToShow(browse);
  }
}

// The value just past `v`: text gets its last byte raised ("AB" to "AC", "" to "\x01"), numbers
// add one unit of their last decimal (2.50 to 2.51), dates a day, false becomes true; true and
// other types give NIL.
Value SUCCESSIVA(const Value& v) {
  switch (v.type()) {
    case base::Type::kText:
    case base::Type::kMemo: {
      std::string text = v.text();
      if (text.empty()) {
        return Value(std::string(1, '\x01'));
      }
      text.back() = static_cast<char>(static_cast<unsigned char>(text.back()) + 1);
      return Value(std::move(text));
    }
    case base::Type::kNumber: {
      const base::Number& n = v.number();
      if (n.dec == 0) {
        return ApplyBinary(BinaryOp::kAdd, v, Value::Int(1));
      }
      return ApplyBinary(BinaryOp::kAdd, v, Value::Dbl(std::pow(10.0, -n.dec), n.dec));
    }
    case base::Type::kDate:
      return ApplyBinary(BinaryOp::kAdd, v, Value::Int(1));
    case base::Type::kLogical:
      return v.logical() ? Value() : Value(true);
    default:
      return Value();
  }
}

}  // namespace tavix::lib::tb
