// Nodes of constants, operators, logic, sequences, lists, indexing and IIF, with the
// constant folding of operators.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "rt/base/error.h"
#include "rt/expr/functions.h"
#include "rt/expr/nodes.h"
#include "rt/expr/number_rules.h"

namespace tavix::rt::expr::internal {

using base::Number;
using base::Value;

// These base versions end the process. ConstNode overrides ConstValue and CallNode overrides
// CallName, so reaching one of these means a caller skipped the kind() check its REQUIRES demands.
const Value& Node::ConstValue() const {
  std::abort();  // only constants have a value; callers check kind() first
}

const std::string& Node::CallName() const { std::abort(); }

const std::string& Node::BareName() const { std::abort(); }

// For example, children of heights 1 and 3 give 4, and no children give 1.
int HeightOf(std::initializer_list<const Node*> children) {
  int h = 0;
  for (const Node* c : children) {
    h = std::max(h, c->height);
  }
  return h + 1;
}

int HeightOf(const std::vector<NodePtr>& children) {
  int h = 0;
  for (const NodePtr& c : children) {
    h = std::max(h, c->height);
  }
  return h + 1;
}

namespace {

bool IsConst(const NodePtr& n) { return n->kind() == Node::Kind::kConst; }
// The type is checked first, so logical() is called only on a logical constant.
bool IsConstLogical(const NodePtr& n, bool value) {
  return IsConst(n) && n->ConstValue().IsLogical() && n->ConstValue().logical() == value;
}

class ConstNode : public Node {
 public:
  explicit ConstNode(Value v) : Node(Kind::kConst), v_(std::move(v)) {}
  Value Eval(Frame&) override { return v_; }
  const Value& ConstValue() const override { return v_; }

 private:
  Value v_;
};

class BinaryNode : public Node {
 public:
  BinaryNode(BinaryOp op, NodePtr a, NodePtr b)
      : Node(Kind::kOther), op_(op), a_(std::move(a)), b_(std::move(b)) {
    // The height feeds the compiler's depth limit, so each node built from children must set it.
    height = HeightOf({a_.get(), b_.get()});
  }
  Value Eval(Frame& f) override {
    Value a = a_->Eval(f);
    Value b = b_->Eval(f);
    // The common text join (index keys) appends in place.
    if (op_ == BinaryOp::kAdd && a.type() == base::Type::kText && b.IsText() &&
        a.text().size() + b.text().size() <= kMaxTextLength) {
      a.text() += b.text();
      return a;
    }
    return ApplyBinary(op_, std::move(a), std::move(b));
  }
  void Children(std::vector<const Node*>& out) const override {
    out.push_back(a_.get());
    out.push_back(b_.get());
  }

 private:
  BinaryOp op_;
  NodePtr a_, b_;
};

Value Conditional(const Value& v) {
  // Raises BASE/1066 with the offending value as the argument list, then returns NIL whatever the
  // error block answers.
  base::RaiseError(
      base::MakeError(base::gen::kArg, "BASE", 1066, "conditional", Value::NewList({v})));
  return Value();
}

class LogicNode : public Node {
 public:
  LogicNode(bool is_and, NodePtr a, NodePtr b)
      : Node(Kind::kOther), is_and_(is_and), a_(std::move(a)), b_(std::move(b)) {
    height = HeightOf({a_.get(), b_.get()});
  }
  Value Eval(Frame& f) override {
    Value a = a_->Eval(f);
    if (!a.IsLogical()) {
      return Conditional(a);
    }
    // With is_and_ set, a .F. left side is returned as is; otherwise a .T. left side is.
    if (a.logical() != is_and_) {
      return a;  // .F. .AND. x, .T. .OR. x: x is not evaluated
    }
    // Because the right side is not checked, .T. .AND. 5 yields 5.
    return b_->Eval(f);  // the right operand is not checked
  }
  void Children(std::vector<const Node*>& out) const override {
    out.push_back(a_.get());
    out.push_back(b_.get());
  }

 private:
  bool is_and_;
  NodePtr a_, b_;
};

class UnaryNode : public Node {
 public:
  UnaryNode(bool is_not, NodePtr a) : Node(Kind::kOther), is_not_(is_not), a_(std::move(a)) {
    height = HeightOf({a_.get()});
  }
  Value Eval(Frame& f) override { return is_not_ ? LogicalNot(a_->Eval(f)) : Negate(a_->Eval(f)); }
  void Children(std::vector<const Node*>& out) const override { out.push_back(a_.get()); }

 private:
  bool is_not_;
  NodePtr a_;
};

class SequenceNode : public Node {
 public:
  explicit SequenceNode(std::vector<NodePtr> items) : Node(Kind::kOther), items_(std::move(items)) {
    height = HeightOf(items_);
  }
  Value Eval(Frame& f) override {
    // Every item but the last is evaluated only for its effects. MakeSequence guarantees at least
    // one item, so back() is valid.
    for (size_t i = 0; i + 1 < items_.size(); ++i) {
      items_[i]->Eval(f);
    }
    return items_.back()->Eval(f);
  }
  void Children(std::vector<const Node*>& out) const override {
    for (const NodePtr& n : items_) {
      out.push_back(n.get());
    }
  }

 private:
  std::vector<NodePtr> items_;
};

class ListNode : public Node {
 public:
  explicit ListNode(std::vector<NodePtr> items) : Node(Kind::kList), items_(std::move(items)) {
    height = HeightOf(items_);
  }
  Value Eval(Frame& f) override {
    std::vector<Value> values;
    values.reserve(items_.size());
    // The bytes sum each element's HeldBytes. For example, two integers charge 2 * sizeof(Value).
    int64_t bytes = 0;
    for (const NodePtr& n : items_) {
      values.push_back(n->Eval(f));
      bytes += HeldBytes(values.back());
    }
    Value list = NewTrackedList(std::move(values));
    // When the budget refuses, the new list is dropped and NIL is the result.
    return ChargeList(*list.list(), bytes, "array") ? list : Value();
  }
  size_t ListLength() const override { return items_.size(); }
  void Children(std::vector<const Node*>& out) const override {
    for (const NodePtr& n : items_) {
      out.push_back(n.get());
    }
  }

 private:
  std::vector<NodePtr> items_;
};

class IifNode : public Node {
 public:
  IifNode(NodePtr c, NodePtr a, NodePtr b)
      : Node(Kind::kOther), c_(std::move(c)), a_(std::move(a)), b_(std::move(b)) {
    height = HeightOf({c_.get(), a_.get(), b_.get()});
  }
  Value Eval(Frame& f) override {
    Value c = c_->Eval(f);
    if (!c.IsLogical()) {
      return Conditional(c);
    }
    // Only the chosen branch is evaluated.
    return c.logical() ? a_->Eval(f) : b_->Eval(f);
  }
  void Children(std::vector<const Node*>& out) const override {
    out.push_back(c_.get());
    out.push_back(a_.get());
    out.push_back(b_.get());
  }

 private:
  NodePtr c_, a_, b_;
};

// Folds an operator on two numeric constants; nullopt leaves it to run time (a zero
// divisor must still raise there).
std::optional<Value> FoldNumbers(BinaryOp op, const Number& x, const Number& y) {
  bool ints = x.is_int && y.is_int;
  switch (op) {
    case BinaryOp::kAdd:
    case BinaryOp::kSub:
    case BinaryOp::kMul: {
      // ApplyBinary computes the result, and an integer result is passed through FoldedInt like
      // every other folded integer.
      Value r = ApplyBinary(op, x, y);
      if (r.number().is_int) {
        return Value(FoldedInt(r.number().i));
      }
      return r;
    }
    case BinaryOp::kDiv:
      if (y.IsZero()) {
        return std::nullopt;
      }
      // The quotient folds to an integer only when the division is exact and is not INT64_MIN /
      // -1. For example, 10/2 becomes the integer 5, while 7/2 takes ApplyBinary's result.
      if (ints && !(x.i == std::numeric_limits<int64_t>::min() && y.i == -1) && x.i % y.i == 0) {
        return Value(FoldedInt(x.i / y.i));
      }
      return ApplyBinary(op, x, y);
    case BinaryOp::kMod:
      // Modulo folds only for two integers with a non-zero divisor. A divisor of -1 gives 0
      // directly rather than computing INT64_MIN % -1.
      if (!ints || y.i == 0) {
        return std::nullopt;
      }
      return Value(FoldedInt(y.i == -1 ? 0 : x.i % y.i));
    case BinaryOp::kPow:
    case BinaryOp::kIn:
      return std::nullopt;
    default:
      // Comparisons of two numbers fold through ApplyBinary.
      return ApplyBinary(op, x, y);  // comparisons
  }
}

std::optional<Value> Fold(BinaryOp op, const Value& a, const Value& b) {
  if (a.IsNumber() && b.IsNumber()) {
    return FoldNumbers(op, a.number(), b.number());
  }
  if (a.IsText() && b.IsText()) {
    // Text folds cover + and - when the result fits, == and IN always, and = and != only between
    // texts of equal length. Every other case is left to run time.
    bool fits = a.text().size() + b.text().size() <= kMaxTextLength;
    bool same_length = a.text().size() == b.text().size();
    if (((op == BinaryOp::kAdd || op == BinaryOp::kSub) && fits) || op == BinaryOp::kExactEq ||
        op == BinaryOp::kIn || ((op == BinaryOp::kEq || op == BinaryOp::kNe) && same_length)) {
      return ApplyBinary(op, a, b);
    }
    return std::nullopt;
  }
  if (a.IsLogical() && b.IsLogical() &&
      (op == BinaryOp::kEq || op == BinaryOp::kExactEq || op == BinaryOp::kNe)) {
    return ApplyBinary(op, a, b);
  }
  return std::nullopt;
}

}  // namespace

NodePtr MakeConst(Value v) { return std::make_unique<ConstNode>(std::move(v)); }

NodePtr MakeBinary(BinaryOp op, NodePtr a, NodePtr b) {
  // Folding needs both operands constant and Fold to give a value. Otherwise a BinaryNode
  // evaluates the operator at run time.
  if (IsConst(a) && IsConst(b)) {
    if (std::optional<Value> v = Fold(op, a->ConstValue(), b->ConstValue())) {
      return MakeConst(std::move(*v));
    }
  }
  return std::make_unique<BinaryNode>(op, std::move(a), std::move(b));
}

NodePtr MakeAnd(NodePtr a, NodePtr b) {
  // A constant .F. on either side folds the whole AND to .F., so in f() .AND. .F. the call to f is
  // never made. A constant .T. on the left returns b unchecked, so .T. .AND. 5 compiles to 5.
  if (IsConstLogical(b, false) || IsConstLogical(a, false)) {
    return MakeConst(false);
  }
  if (IsConstLogical(a, true)) {
    return b;
  }
  if (IsConstLogical(b, true)) {
    return a;
  }
  return std::make_unique<LogicNode>(true, std::move(a), std::move(b));
}

NodePtr MakeOr(NodePtr a, NodePtr b) {
  // This mirrors MakeAnd: a constant .T. on either side decides the result, and a constant .F.
  // leaves only the other side.
  if (IsConstLogical(b, true) || IsConstLogical(a, true)) {
    return MakeConst(true);
  }
  if (IsConstLogical(a, false)) {
    return b;
  }
  if (IsConstLogical(b, false)) {
    return a;
  }
  return std::make_unique<LogicNode>(false, std::move(a), std::move(b));
}

NodePtr MakeNot(NodePtr a) {
  // Only logical constants fold. NOT of any other constant stays a node, so its error is raised at
  // run time.
  if (IsConst(a) && a->ConstValue().IsLogical()) {
    return MakeConst(!a->ConstValue().logical());
  }
  return std::make_unique<UnaryNode>(true, std::move(a));
}

NodePtr MakeNegate(NodePtr a) {
  if (IsConst(a) && a->ConstValue().IsNumber()) {
    const Number& n = a->ConstValue().number();
    // INT64_MIN has no int64 negation, so that value goes through Negate instead.
    if (n.is_int && n.i != std::numeric_limits<int64_t>::min()) {
      return MakeConst(FoldedInt(-n.i));
    }
    return MakeConst(Negate(n));
  }
  return std::make_unique<UnaryNode>(false, std::move(a));
}

NodePtr MakeSequence(std::vector<NodePtr> items) {
  // A single item is returned as is, with no SequenceNode around it.
  if (items.size() == 1) {
    return std::move(items.front());
  }
  return std::make_unique<SequenceNode>(std::move(items));
}

NodePtr MakeList(std::vector<NodePtr> items) {
  return std::make_unique<ListNode>(std::move(items));
}

NodePtr MakeIif(NodePtr c, NodePtr a, NodePtr b) {
  return std::make_unique<IifNode>(std::move(c), std::move(a), std::move(b));
}

}  // namespace tavix::rt::expr::internal
