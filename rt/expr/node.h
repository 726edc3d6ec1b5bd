// The compiled form of an expression: a tree of nodes evaluated without re-parsing. Block
// parameters live in a frame of slots; an inner block copies the slots of the blocks around
// it when it is made. Internal to rt/expr.
#ifndef TAVIX_RT_EXPR_NODE_H_
#define TAVIX_RT_EXPR_NODE_H_

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "rt/base/value.h"

namespace tavix::rt::expr::internal {

// The parameter slots of the block being evaluated: the copied slots of the enclosing blocks
// first, then its own parameters.
struct Frame {
  base::Value* slots = nullptr;
  size_t count = 0;
  int passed = 0;  // arguments passed to the innermost block (PCOUNT)
};

class Node {
 public:
  enum class Kind {
    kOther,
    kConst,
    kName,    // bare name: field of the current area, else memory variable
    kMemvar,  // M->name
    kField,   // FIELD->name, ALIAS->name, (expr)->name
    kParam,   // block parameter
    kIndex,   // x[i]
    kList,    // {a, b}
    kBlock,   // {|p| ...}
    kCall,    // NAME(...)
  };

  explicit Node(Kind kind) : kind_(kind) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  virtual base::Value Eval(Frame& f) = 0;
  // Appends the direct children (for walks such as TYPE's function check).
  virtual void Children(std::vector<const Node*>& out) const { (void)out; }

  Kind kind() const { return kind_; }
  // The constant's value. REQUIRES: kind() == Kind::kConst.
  virtual const base::Value& ConstValue() const;
  // Called function name. REQUIRES: kind() == Kind::kCall.
  virtual const std::string& CallName() const;
  // The name a bare name node stands for. REQUIRES: kind() == Kind::kName.
  virtual const std::string& BareName() const;
  // Element count of a list literal. REQUIRES: kind() == Kind::kList.
  virtual size_t ListLength() const { return 0; }

  // Tree height (1 for a leaf): the compiler refuses trees too deep to evaluate safely.
  int height = 1;

 private:
  Kind kind_;
};

using NodePtr = std::unique_ptr<Node>;

// A node that can be assigned to. Store evaluates the target's own parts (list and index)
// and then stores; Modify does the same once, reads the old value, stores op(old) and
// returns the pair (old, new).
class ModifyOp {
 public:
  virtual ~ModifyOp() = default;
  virtual base::Value Apply(Frame& f, const base::Value& old) = 0;
};

class LValueNode : public Node {
 public:
  using Node::Node;
  virtual void Store(Frame& f, const base::Value& v) = 0;
  virtual std::pair<base::Value, base::Value> Modify(Frame& f, ModifyOp& op) = 0;
};

// Guards every nested evaluation (call, block, macro): stops runaway recursion before the
// stack runs out, and enforces the evaluation budget when one is set.
class EvalGuard {
 public:
  EvalGuard();
  ~EvalGuard();
  EvalGuard(const EvalGuard&) = delete;
  EvalGuard& operator=(const EvalGuard&) = delete;

  // The first guard of an evaluation: where it meets the code that asked for it.
  bool outermost() const { return outermost_; }

 private:
  bool outermost_;
};

// Raises BASE/1452 "Memory low: out of memory" and returns the error block's answer.
base::Value RaiseOutOfMemory();

// Runs `eval` as the outermost evaluation's body: a std::bad_alloc out of it (memory ran out,
// whatever was built is freed on the way) is raised as BASE/1452 "Memory low" through the
// error block, whose answer is the result.
template <typename F>
base::Value AtEvaluationEdge(const EvalGuard& guard, F&& eval) {
  if (!guard.outermost()) {
    return eval();
  }
  try {
    return eval();
  } catch (const std::bad_alloc&) {
  }
  return RaiseOutOfMemory();
}

// Counts `bytes` more held by `list` against the evaluation's memory budget (a negative
// count gives bytes back). False after raising BASE/1452 for `operation` when the budget
// would be passed: the caller then leaves the list as it was.
bool ChargeList(base::List& list, int64_t bytes, const char* operation);
// What a value takes in a list: the element, and the characters of a text.
inline int64_t HeldBytes(const base::Value& v) {
  return static_cast<int64_t>(sizeof(base::Value) + (v.IsText() ? v.text().size() : 0));
}

// Counts `steps` against the evaluation budget, when one is set (native loops over many list
// elements charge one step per kElementsPerStep elements); raises BASE/1451 once it is spent.
constexpr size_t kElementsPerStep = 64;
void ChargeBudget(size_t steps);

// True when the stack in use since the outermost guard is near its limit (the parser of a
// macro checks it too).
bool StackNearLimit();

}  // namespace tavix::rt::expr::internal

#endif  // TAVIX_RT_EXPR_NODE_H_
