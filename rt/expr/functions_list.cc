// List functions: ARRAY AADD ASIZE ATAIL ACLONE ADEL AINS AFILL ACOPY AEVAL ASCAN ASORT.
#include <algorithm>
#include <unordered_map>

#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/expr/functions.h"
#include "rt/expr/node.h"
#include "rt/expr/nodes.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr::internal {

using base::Value;

namespace {

using Args = std::span<const Value>;

// Always raises bound error BASE/1131 with the operation "array dimension" and every argument,
// whichever function calls it, which is why the tests show "E2/1131 array dimension" for ARRAY.
// The result is NIL whatever the error block answers.
Value TooManyElements(const char* name, Args args) {
  base::RaiseError(base::MakeError(base::gen::kBound, "BASE", 1131, "array dimension",
                                   Value::NewList(std::vector<Value>(args.begin(), args.end()))));
  (void)name;
  return Value();
}

// The 0-based range [first, last) that optional start/count arguments select in a list of
// `size` elements: start defaults to 1, count to the rest.
std::pair<size_t, size_t> Range(size_t size, const Value& start, const Value& count) {
  // Example: size 5, start 2, count 3 gives s=2, first 1, last min(1+3, 5)=4, so [1, 4) selects
  // elements 2 to 4. A missing or non-positive start becomes 1, and a start past the end gives the
  // empty range {size, size}.
  int64_t s = ArgInt(start).value_or(1);
  if (s < 1) {
    s = 1;
  }
  if (static_cast<uint64_t>(s) > size) {
    return {size, size};
  }
  size_t first = static_cast<size_t>(s - 1);
  size_t last = size;
  if (std::optional<int64_t> n = ArgInt(count)) {
    int64_t c = std::max<int64_t>(*n, 0);
    // A negative count becomes 0, and the count is clamped to what remains, so last never passes
    // size.
    last = first + static_cast<size_t>(std::min<int64_t>(c, static_cast<int64_t>(size - first)));
  }
  return {first, last};
}

// NIL once the memory budget refused a list (after raising).
Value MakeArray(Args dims, size_t level, size_t& budget) {
  // ARRAY has already rejected non-numbers and negatives. Each level charges its own list n *
  // sizeof(Value) before sizing it. A refused charge returns NIL, and a NIL from a nested level
  // unwinds the whole build to NIL. ARRAY(2, 3) gives an outer list of 2, each holding a new list
  // of 3 NILs.
  const size_t n = static_cast<size_t>(ArgInt(dims[level]).value_or(0));  // checked by ARRAY
  Value list = NewTrackedList({});
  if (!ChargeList(*list.list(), static_cast<int64_t>(n * sizeof(Value)), "ARRAY")) {
    return Value();
  }
  std::vector<Value>& items = list.list()->items;
  items.resize(n);
  budget -= std::min(budget, n);
  if (level + 1 < dims.size()) {
    for (Value& v : items) {
      v = MakeArray(dims, level + 1, budget);
      if (v.IsNil()) {
        return Value();
      }
    }
  }
  return list;
}

Value ARRAY(Args args) {
  if (args.empty()) {
    return Value();
  }
  // The product of the dimensions counts 0 as 1 and is capped at 2^40, so it cannot wrap. ARRAY(2,
  // 3) gives 6, while ARRAY(100000000) passes kMaxListLength (2^20) and raises before anything is
  // allocated.
  uint64_t total = 1;
  for (const Value& d : args) {
    std::optional<int64_t> size = ArgInt(d);
    if (!size) {
      // A dimension that is no integer is an argument error (gen 1), not a bound error.
      return ArgError(1131, "ARRAY", args);
    }
    int64_t n = *size;
    if (n < 0) {
      return TooManyElements("ARRAY", args);
    }
    total = std::min<uint64_t>(total * static_cast<uint64_t>(std::max<int64_t>(n, 1)),
                               uint64_t{1} << 40);
  }
  if (total > kMaxListLength) {
    return TooManyElements("ARRAY", args);
  }
  // The build is charged in steps of kElementsPerStep elements before any list is made.
  ChargeBudget(static_cast<size_t>(total) / kElementsPerStep);
  size_t budget = kMaxListLength;
  return MakeArray(args, 0, budget);
}

// The length check comes before the memory charge, so a full list raises array dimension. The
// charge covers only the new element's held bytes. On refusal nothing is appended and NIL is
// returned; on success the result is the added value, not the list.
Value AADD(Args args) {
  const Value& a = Arg(args, 0);
  if (!a.IsList()) {
    return ArgError(1123, "AADD", args);
  }
  if (a.list()->items.size() >= kMaxListLength) {
    return TooManyElements("AADD", args);
  }
  if (!ChargeList(*a.list(), HeldBytes(Arg(args, 1)), "AADD")) {
    return Value();
  }
  a.list()->items.push_back(Arg(args, 1));
  return Arg(args, 1);
}

// A non-list or a size that is no integer raises 2023 with can_substitute off, so the error block
// cannot supply a result. A negative size becomes 0.
Value ASIZE(Args args) {
  const Value& a = Arg(args, 0);
  std::optional<int64_t> size = ArgInt(Arg(args, 1));
  if (!a.IsList() || !size) {
    auto e = base::MakeArgError(2023, "ASIZE", std::vector<Value>(args.begin(), args.end()));
    e->can_substitute = false;
    base::RaiseError(e);
    return Value();
  }
  int64_t n = std::max<int64_t>(*size, 0);
  if (static_cast<uint64_t>(n) > kMaxListLength) {
    return TooManyElements("ASIZE", args);
  }
  auto& items = a.list()->items;
  // Growing adds sizeof(Value) for each new slot, and shrinking subtracts what the dropped
  // elements held. For example, {1, 2, 3} resized to 1 charges -(HeldBytes(2) + HeldBytes(3)). The
  // charge is made before the resize, so a refused growth leaves the list as it was.
  int64_t bytes = 0;
  if (static_cast<size_t>(n) > items.size()) {
    ChargeBudget((static_cast<size_t>(n) - items.size()) / kElementsPerStep);
    bytes = static_cast<int64_t>((static_cast<size_t>(n) - items.size()) * sizeof(Value));
  }
  for (size_t i = static_cast<size_t>(n); i < items.size(); ++i) {
    bytes -= HeldBytes(items[i]);
  }
  if (!ChargeList(*a.list(), bytes, "ASIZE")) {
    return Value();
  }
  items.resize(static_cast<size_t>(n));
  return a;
}

Value ATAIL(Args args) {
  const Value& a = Arg(args, 0);
  if (!a.IsList() || a.list()->items.empty()) {
    return Value();
  }
  return a.list()->items.back();
}

// Deep copy that keeps shared and cyclic structure: each source list is copied once. Works
// with its own stack, so deeply nested lists cannot exhaust the machine's.
Value Clone(const Value& root) {
  // done maps each source list to its single copy, so a list met twice, or the root met again
  // through a cycle, reuses that copy. Cloning C = {1, C} gives D whose second element is D
  // itself. work holds copies already made but not yet filled.
  std::unordered_map<const base::List*, Value> done;
  std::vector<std::pair<const base::List*, base::List*>> work;
  auto copy_of = [&](const Value& v) -> Value {
    auto it = done.find(v.list().get());
    if (it != done.end()) {
      return it->second;
    }
    // One budget step is charged for each kElementsPerStep lists copied.
    if (done.size() % kElementsPerStep == kElementsPerStep - 1) {
      ChargeBudget(1);
    }
    Value copy = NewTrackedList({});
    done.emplace(v.list().get(), copy);
    work.emplace_back(v.list().get(), copy.list().get());
    return copy;
  };
  Value result = copy_of(root);
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    int64_t bytes = 0;
    for (const Value& item : src->items) {
      bytes += HeldBytes(item);
    }
    // A copy's bytes are charged before any item goes in. On refusal the whole clone gives NIL,
    // and the partial copies are dropped with done.
    if (!ChargeList(*dst, bytes, "ACLONE")) {
      return Value();
    }
    dst->items.reserve(src->items.size());
    for (const Value& item : src->items) {
      // Nested lists are queued on work rather than recursed into; their own items are filled on a
      // later turn of the loop.
      dst->items.push_back(item.IsList() ? copy_of(item) : item);
    }
  }
  return result;
}

Value ACLONE(Args args) {
  if (!Arg(args, 0).IsList()) {
    return Value();
  }
  return Clone(args[0]);
}

// The length is kept: element n is removed, the rest shift left and a NIL is appended. An n
// outside 1..size leaves the list unchanged.
Value ADEL(Args args) {
  const Value& a = Arg(args, 0);
  if (!a.IsList()) {
    return Value();
  }
  auto& items = a.list()->items;
  int64_t n = ArgInt(Arg(args, 1)).value_or(0);
  if (n >= 1 && static_cast<uint64_t>(n) <= items.size()) {
    ChargeList(*a.list(), HeldBytes(Value()) - HeldBytes(items[static_cast<size_t>(n - 1)]),
               "ADEL");
    items.erase(items.begin() + (n - 1));
    items.emplace_back();
  }
  return a;
}

// The length is also kept: the last element is dropped and a NIL is inserted at n. For example,
// AINS({1, 2, 3}, 2) gives {1, NIL, 2}.
Value AINS(Args args) {
  const Value& a = Arg(args, 0);
  if (!a.IsList()) {
    return Value();
  }
  auto& items = a.list()->items;
  int64_t n = ArgInt(Arg(args, 1)).value_or(0);
  if (n >= 1 && static_cast<uint64_t>(n) <= items.size()) {
    ChargeList(*a.list(), HeldBytes(Value()) - HeldBytes(items.back()), "AINS");
    items.pop_back();
    items.insert(items.begin() + (n - 1), Value());
  }
  return a;
}

Value AFILL(Args args) {
  const Value& a = Arg(args, 0);
  if (!a.IsList()) {
    return Value();
  }
  auto& items = a.list()->items;
  // AFILL(ARRAY(3), 7, 2) selects [1, 3) and gives {NIL, 7, 7}. The net charge is the new value's
  // bytes times the count, minus what the replaced elements held. It is made before any write, so
  // a refusal leaves the list untouched.
  auto [first, last] = Range(items.size(), Arg(args, 2), Arg(args, 3));
  int64_t bytes = static_cast<int64_t>(last - first) * HeldBytes(Arg(args, 1));
  for (size_t i = first; i < last; ++i) {
    bytes -= HeldBytes(items[i]);
  }
  if (!ChargeList(*a.list(), bytes, "AFILL")) {
    return Value();
  }
  for (size_t i = first; i < last; ++i) {
    items[i] = Arg(args, 1);
  }
  return a;
}

// ACOPY(source, target [, start [, count [, target start]]]).
Value ACOPY(Args args) {
  const Value& src = Arg(args, 0);
  const Value& dst = Arg(args, 1);
  if (!src.IsList() || !dst.IsList()) {
    return Value();
  }
  std::vector<Value> from = src.list()->items;  // the lists may be one and the same
  auto [first, last] = Range(from.size(), Arg(args, 2), Arg(args, 3));
  auto& to = dst.list()->items;
  // The target start defaults to 1 and is never below 1. Copying stops at the end of the target,
  // which never grows. ACOPY({1, 2, 3}, ARRAY(4), 2, 2, 3) copies elements 2 and 3 into slots 3
  // and 4.
  const int64_t target = std::max<int64_t>(ArgInt(Arg(args, 4)).value_or(1), 1);
  int64_t bytes = 0;
  int64_t t = target;
  // This loop and the writing loop below must keep the same bounds, so that the bytes charged
  // match exactly the slots written.
  for (size_t i = first; i < last && static_cast<uint64_t>(t) <= to.size(); ++i, ++t) {
    bytes += HeldBytes(from[i]) - HeldBytes(to[static_cast<size_t>(t - 1)]);
  }
  if (!ChargeList(*dst.list(), bytes, "ACOPY")) {
    return Value();
  }
  t = target;
  for (size_t i = first; i < last && static_cast<uint64_t>(t) <= to.size(); ++i, ++t) {
    to[static_cast<size_t>(t - 1)] = from[i];
  }
  return dst;
}

// AEVAL(list, block [, start [, count]]): the block gets each element and its position.
// The list may change under the block, so every step checks the current length.
Value AEVAL(Args args) {
  const Value& a = Arg(args, 0);
  const Value& b = Arg(args, 1);
  if (!a.IsList() || !b.IsBlock()) {
    return ArgError(2017, "AEVAL", args);
  }
  auto [first, last] = Range(a.list()->items.size(), Arg(args, 2), Arg(args, 3));
  // Each element is copied out before the block runs, and the bound is read again every turn. A
  // block that shrinks the list, as ASIZE(A, 1) does in the tests, ends the walk early.
  for (size_t i = first; i < last && i < a.list()->items.size(); ++i) {
    Value element = a.list()->items[i];
    // The block gets the element and its 1-based position; its result is discarded.
    base::Eval(b, {element, Value::Int(static_cast<int64_t>(i + 1))});
  }
  return a;
}

// ASCAN's "=": EXACT applies to texts; values of different types never match.
bool ScanEquals(const Value& x, const Value& v) {
  // NIL matches only NIL. Numbers compare as doubles, whatever their width, and lists match only
  // when they are the same list. So ASCAN({1, "2", 2}, 2) skips the text and gives 3.
  if (x.IsNil() || v.IsNil()) {
    return x.IsNil() && v.IsNil();
  }
  if (x.IsText() && v.IsText()) {
    return base::TextEquals(x.text(), v.text(), base::settings().exact);
  }
  if (x.IsNumber() && v.IsNumber()) {
    return x.number().AsDouble() == v.number().AsDouble();
  }
  if (x.IsDate() && v.IsDate()) {
    return x.date().jdn == v.date().jdn;
  }
  if (x.IsLogical() && v.IsLogical()) {
    return x.logical() == v.logical();
  }
  if (x.IsList() && v.IsList()) {
    return x.list() == v.list();
  }
  return false;
}

Value ASCAN(Args args) {
  const Value& a = Arg(args, 0);
  if (!a.IsList()) {
    return Value::Int(0);
  }
  const Value& what = Arg(args, 1);
  auto [first, last] = Range(a.list()->items.size(), Arg(args, 2), Arg(args, 3));
  for (size_t i = first; i < last && i < a.list()->items.size(); ++i) {
    Value element = a.list()->items[i];
    bool hit = false;
    // Only a logical .T. from the block counts as a hit; any other result is a miss.
    if (what.IsBlock()) {
      Value r = base::Eval(what, {element, Value::Int(static_cast<int64_t>(i + 1))});
      hit = r.IsLogical() && r.logical();
    } else {
      hit = ScanEquals(element, what);
    }
    if (hit) {
      return Value::Int(static_cast<int64_t>(i + 1));
    }
  }
  return Value::Int(0);
}

// Order of values of different types in a sort without a block.
int TypeRank(const Value& v) {
  // NIL sorts before logicals, then numbers, dates, and text or memo, with everything else last.
  // So ASORT({"x", 2, NIL, .T.}) gives {NIL, .T., 2, "x"}.
  switch (v.type()) {
    case base::Type::kNil:
      return 0;
    case base::Type::kLogical:
      return 1;
    case base::Type::kNumber:
      return 2;
    case base::Type::kDate:
      return 3;
    case base::Type::kText:
    case base::Type::kMemo:
      return 4;
    default:
      return 5;
  }
}

bool DefaultLess(const Value& x, const Value& y) {
  int rx = TypeRank(x), ry = TypeRank(y);
  if (rx != ry) {
    return rx < ry;
  }
  switch (rx) {
    case 1:
      // .F. goes before .T.
      return !x.logical() && y.logical();
    case 2:
      return x.number().AsDouble() < y.number().AsDouble();
    case 3:
      return x.date().jdn < y.date().jdn;
    case 4:
      // As the tests show, "C" goes before "a" under this comparison.
      return base::CompareText(x.text(), y.text()) < 0;
    // Values of rank 0 or 5 (NIL, lists, blocks) compare equal, so the stable merge keeps their
    // order.
    default:
      return false;
  }
}

// Merge sort: stays in bounds whatever a comparison block answers.
template <typename Less>
void MergeSort(std::vector<Value>& v, Less&& less) {
  // Bottom-up merge with run widths 1, 2, 4 and so on. Each pass fills every slot of tmp and then
  // swaps. v[j] is taken only when it is strictly less, which keeps equal elements in order.
  // Indices are bounded by mid and hi alone, so a block that always answers .T. still returns all
  // 5 elements.
  std::vector<Value> tmp(v.size());
  for (size_t width = 1; width < v.size(); width *= 2) {
    for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
      size_t mid = std::min(lo + width, v.size());
      size_t hi = std::min(lo + 2 * width, v.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
      }
      while (i < mid) {
        tmp[k++] = v[i++];
      }
      while (j < hi) {
        tmp[k++] = v[j++];
      }
    }
    v.swap(tmp);
  }
}

// ASORT(list [, start [, count [, block]]]): the block answers .T. when its first argument
// goes before its second.
Value ASORT(Args args) {
  const Value& a = Arg(args, 0);
  if (!a.IsList()) {
    return Value();
  }
  auto [first, last] = Range(a.list()->items.size(), Arg(args, 1), Arg(args, 2));
  // The selected slice is sorted as a copy, apart from the list the block may touch.
  std::vector<Value> part(a.list()->items.begin() + static_cast<ptrdiff_t>(first),
                          a.list()->items.begin() + static_cast<ptrdiff_t>(last));
  const Value& block = Arg(args, 3);
  if (block.IsBlock()) {
    MergeSort(part, [&](const Value& x, const Value& y) {
      Value r = base::Eval(block, {x, y});
      return r.IsLogical() && r.logical();
    });
  } else {
    MergeSort(part, DefaultLess);
  }
  auto& items = a.list()->items;  // a block may have resized the list meanwhile
  // Only positions that still exist are written back. A block that empties the list with ASIZE(A,
  // 0) leaves it empty.
  for (size_t i = 0; i < part.size() && first + i < items.size(); ++i) {
    items[first + i] = std::move(part[i]);
  }
  return a;
}

}  // namespace

// Functions that change their list, or may run a block, are kAnyEffect. ASCAN is among them
// because its second argument may be a block.
void RegisterListFunctions() {
  Register("ARRAY", Capability::kReadOnly, ARRAY);
  Register("AADD", Capability::kAnyEffect, AADD);
  Register("ASIZE", Capability::kAnyEffect, ASIZE);
  Register("ATAIL", Capability::kReadOnly, ATAIL);
  Register("ACLONE", Capability::kReadOnly, ACLONE);
  Register("ADEL", Capability::kAnyEffect, ADEL);
  Register("AINS", Capability::kAnyEffect, AINS);
  Register("AFILL", Capability::kAnyEffect, AFILL);
  Register("ACOPY", Capability::kAnyEffect, ACOPY);
  Register("AEVAL", Capability::kAnyEffect, AEVAL);
  Register("ASCAN", Capability::kAnyEffect, ASCAN);
  Register("ASORT", Capability::kAnyEffect, ASORT);
}

}  // namespace tavix::rt::expr::internal
