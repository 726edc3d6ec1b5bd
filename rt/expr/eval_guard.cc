// Recursion and budget guard of nested evaluations, and the list tracker.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/base/error.h"
#include "rt/expr/eval_limits.h"
#include "rt/expr/node.h"
#include "rt/expr/nodes.h"

namespace tavix::rt::expr {

using base::Value;

namespace {

// Stack in use since the outermost evaluation may not pass this. Each nesting level costs a
// few hundred bytes per tree level, and trees are kept shallow by the compiler.
constexpr uintptr_t kStackLimit = uintptr_t{1} << 21;

uintptr_t stack_base = 0;
int64_t budget = -1;
bool tracking = false;
uint64_t memory_budget = kDefaultMemoryBudget;
uint64_t held_at_start = 0;  // ListBytesHeld() when the outermost evaluation began

std::vector<std::weak_ptr<base::List>>& Tracked() {
  static std::vector<std::weak_ptr<base::List>> lists;
  return lists;
}

uintptr_t Here() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

[[gnu::noinline]] void RaiseLimit(int gen_code, int sub_code) {
  base::RaiseError(base::MakeError(gen_code, "BASE", sub_code, ""));
}

}  // namespace

void SetEvaluationBudget(int64_t steps) { budget = steps < 0 ? -1 : steps; }

void SetMemoryBudget(uint64_t bytes) { memory_budget = bytes; }

void SetListTracking(bool on) {
  tracking = on;
  if (!on) {
    Tracked().clear();
  }
}

void BreakListCycles() {
  // Moving the items out first: dropping them may free other tracked lists.
  std::vector<std::weak_ptr<base::List>> lists;
  lists.swap(Tracked());
  for (auto& weak : lists) {
    if (auto list = weak.lock()) {
      std::vector<Value> items;
      items.swap(list->items);
    }
  }
}

namespace internal {

bool StackNearLimit() {
  uintptr_t here = Here();
  return stack_base != 0 && stack_base > here && stack_base - here > kStackLimit;
}

EvalGuard::EvalGuard() : outermost_(stack_base == 0) {
  // The checks come before the outermost guard claims the stack base: a raise that leaves
  // by BREAK skips the destructor.
  if (!outermost_ && StackNearLimit()) {
    RaiseLimit(base::gen::kComplexity, kSubTooComplex);
  }
  if (budget >= 0) {
    if (budget == 0) {
      RaiseLimit(base::gen::kLimit, kSubBudget);
    } else {
      --budget;
    }
  }
  if (outermost_) {
    stack_base = Here();
    held_at_start = base::ListBytesHeld();
  }
}

Value RaiseOutOfMemory() {
  auto e = base::MakeError(base::gen::kMem, "BASE", kSubMemory, "");
  e->description = "Memory low: out of memory";
  return base::RaiseError(e).value;
}

bool ChargeList(base::List& list, int64_t bytes, const char* operation) {
  uint64_t& held = base::ListBytesHeld();
  if (bytes <= 0) {
    const uint64_t back = std::min<uint64_t>(list.held, static_cast<uint64_t>(-bytes));
    list.held -= back;
    held -= back;
    return true;
  }
  // Outside an evaluation only the one request is measured.
  const uint64_t start = stack_base != 0 ? std::min(held_at_start, held) : held;
  if (held - start + static_cast<uint64_t>(bytes) > memory_budget) {
    auto e = base::MakeError(base::gen::kMem, "BASE", kSubMemory, operation);
    e->description = "Memory low: the lists of one evaluation would pass " +
                     std::to_string(memory_budget >> 20) + " MB";
    base::RaiseError(e);
    return false;
  }
  list.held += static_cast<uint64_t>(bytes);
  held += static_cast<uint64_t>(bytes);
  return true;
}

void ChargeBudget(size_t steps) {
  if (budget < 0 || steps == 0) {
    return;
  }
  if (static_cast<uint64_t>(budget) < steps) {
    budget = 0;
    RaiseLimit(base::gen::kLimit, kSubBudget);
    return;
  }
  budget -= static_cast<int64_t>(steps);
}

EvalGuard::~EvalGuard() {
  if (outermost_) {
    stack_base = 0;
  }
}

Value NewTrackedList(std::vector<Value> items) {
  Value v = Value::NewList(std::move(items));
  if (tracking) {
    Tracked().push_back(v.list());
  }
  return v;
}

}  // namespace internal

}  // namespace tavix::rt::expr
