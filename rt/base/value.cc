/*
 * Builds numbers with their display width, reads memo and plain text through one accessor,
 * evaluates blocks, tests EMPTY() and destroys nested lists without deep recursion. A List
 * destructor gives back its counted bytes and passes its items to ReleaseNested. A file-level
 * pointer marks a release already under way, so that inner destructors add to that queue instead
 * of recursing.
 */
#include "rt/base/value.h"

#include <algorithm>
#include <cmath>

#include "rt/base/error.h"

namespace tavix::rt::base {

// For example, 10,000,000,000 and -1,000,000,000 give 20, while -999,999,999 gives 10.
uint16_t Number::StandardWidth(double v) {
  return (v > 9999999999.0 || v < -999999999.0) ? 20 : 10;
}

Number Number::Int(int64_t v) {
  Number n;
  n.i = v;
  n.is_int = true;
  n.width = StandardWidth(static_cast<double>(v));
  return n;
}

Number Number::Double(double v, int dec) {
  Number n;
  n.d = v;
  n.is_int = false;
  n.width = StandardWidth(v);
  n.dec = static_cast<uint16_t>(dec < 0 ? 0 : dec);
  return n;
}

Number Number::Sized(double v, int width, int dec) {
  Number n;
  n.d = v;
  n.is_int = false;
  n.width = static_cast<uint16_t>(width < 0 ? 0 : width);
  n.dec = static_cast<uint16_t>(dec < 0 ? 0 : dec);
  return n;
}

Number Number::SizedInt(int64_t v, int width) {
  Number n;
  n.i = v;
  n.is_int = true;
  n.width = static_cast<uint16_t>(width < 0 ? 0 : width);
  return n;
}

namespace {

// The queue of the release under way, if any.
std::vector<Value>* release_queue = nullptr;

bool HoldsValues(const Value& v) {
  switch (v.type()) {
    case Type::kList:
    case Type::kBlock:
    case Type::kHash:
    case Type::kObject:
      return true;
    default:
      return false;
  }
}

// Moves the values that hold others into `queue`. A value that cannot be queued (no memory)
// stays where it is and is destroyed the ordinary way.
void Queue(std::vector<Value>& values, std::vector<Value>& queue) noexcept {
  for (Value& v : values) {
    if (HoldsValues(v)) {
      try {
        queue.push_back(std::move(v));
      } catch (...) {
        return;
      }
      // The slot is set explicitly, so the moved-from place holds NIL.
      v = Value();
    }
  }
}

}  // namespace

void ReleaseNested(std::vector<Value>& values) noexcept {
  // With nothing nested, the vector's ordinary destruction cannot recurse deeply.
  if (std::none_of(values.begin(), values.end(), HoldsValues)) {
    return;
  }
  // This is reached from a List destructor while an outer release drains. The items join that
  // release's queue, so the stack does not grow.
  if (release_queue != nullptr) {
    Queue(values, *release_queue);
    return;
  }
  std::vector<Value> queue;
  release_queue = &queue;
  Queue(values, queue);
  while (!queue.empty()) {
    // Dropping the last reference runs the destructors, which add what they held.
    Value last = std::move(queue.back());
    // The element leaves the vector before pop_back, so that when `last` dies at the end of the
    // iteration, its destructor can push onto the queue safely. A list nested a million deep
    // therefore keeps the queue at about one entry.
    queue.pop_back();
  }
  release_queue = nullptr;
}

uint64_t& ListBytesHeld() {
  static uint64_t bytes = 0;
  return bytes;
}

List::~List() {
  ListBytesHeld() -= held;
  ReleaseNested(items);
}

Value Value::NewList(std::vector<Value> items) {
  auto l = std::make_shared<List>();
  l->items = std::move(items);
  return Value(std::move(l));
}

const std::string& Value::text() const {
  if (auto* m = std::get_if<Memo>(&v_)) {
    return m->text;
  }
  return std::get<std::string>(v_);
}

std::string& Value::text() {
  if (auto* m = std::get_if<Memo>(&v_)) {
    return m->text;
  }
  return std::get<std::string>(v_);
}

char Value::TypeLetter() const {
  // The array is indexed by the variant alternative, so the letters follow the order of Type.
  static constexpr char kLetters[] = {'U', 'L', 'N', 'C', 'M', 'D', 'A', 'B', 'H', 'O'};
  return kLetters[v_.index()];
}

Value Value::AsPlainText() const& {
  if (auto* m = std::get_if<Memo>(&v_)) {
    return Value(m->text);
  }
  return *this;
}

Value Value::AsPlainText() && {
  if (auto* m = std::get_if<Memo>(&v_)) {
    return Value(std::move(m->text));
  }
  return std::move(*this);
}

Value Eval(const Value& v, std::span<const Value> args) {
  if (!v.IsBlock()) {
    // A non-block raises error 1004, with the value wrapped in a list as its argument. The value
    // that RaiseError returns becomes the result.
    auto e = MakeError(gen::kNoMethod, "BASE", 1004, "EVAL", Value::NewList({v}));
    e->can_substitute = true;
    return RaiseError(e).value;
  }
  return v.block()->Eval(args);
}

bool IsEmpty(const Value& v) {
  switch (v.type()) {
    case Type::kNil:
      return true;
    case Type::kLogical:
      return !v.logical();
    case Type::kNumber:
      return v.number().IsZero();
    case Type::kText:
    case Type::kMemo:
      // Only blanks, tabs, CR and LF count as empty, so a text with no characters at all is empty.
      for (char c : v.text()) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
          return false;
        }
      }
      return true;
    case Type::kDate:
      return v.date().empty();
    case Type::kList:
      return v.list()->items.empty();
    case Type::kHash:
      return v.hash()->entries.empty();
    case Type::kBlock:
    case Type::kObject:
      return false;
  }
  return false;
}

}  // namespace tavix::rt::base
