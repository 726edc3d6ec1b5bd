// Factories of the compiled tree's nodes. Those of operators, logic and calls fold constant
// operands the way the runtime's compiler does (10/2 becomes the integer 5). Internal.
#ifndef TAVIX_RT_EXPR_NODES_H_
#define TAVIX_RT_EXPR_NODES_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/base/value.h"
#include "rt/expr/node.h"
#include "rt/expr/operators.h"

namespace tavix::rt::expr::internal {

// The code of a block literal {|p, q| e1, e2}: shared by every block value made from it.
struct BlockCode {
  std::vector<NodePtr> body;  // at least one expression; the last gives the value
  size_t outer_slots = 0;     // slots copied from the enclosing blocks' frame
  size_t params = 0;
  std::string source;  // the literal's text
};

// A block value made from a block literal, holding copies of the enclosing parameters.
class CompiledBlock : public base::Block {
 public:
  CompiledBlock(std::shared_ptr<const BlockCode> code, std::vector<base::Value> captured)
      : code_(std::move(code)), captured_(std::move(captured)) {}
  // Blocks capturing blocks form chains of any length: released without recursion.
  ~CompiledBlock() override { base::ReleaseNested(captured_); }
  base::Value Eval(std::span<const base::Value> args) override;
  std::string Source() const override { return code_->source; }

 private:
  base::Value Run(std::span<const base::Value> args);

  std::shared_ptr<const BlockCode> code_;
  std::vector<base::Value> captured_;
};

// Height of a node made from these children (1 + the tallest).
int HeightOf(std::initializer_list<const Node*> children);
int HeightOf(const std::vector<NodePtr>& children);

NodePtr MakeConst(base::Value v);
NodePtr MakeBinary(BinaryOp op, NodePtr a, NodePtr b);
NodePtr MakeAnd(NodePtr a, NodePtr b);
NodePtr MakeOr(NodePtr a, NodePtr b);
NodePtr MakeNot(NodePtr a);
NodePtr MakeNegate(NodePtr a);
// (e1, e2, ...): evaluates all, gives the last. REQUIRES: items not empty.
NodePtr MakeSequence(std::vector<NodePtr> items);
NodePtr MakeList(std::vector<NodePtr> items);
NodePtr MakeIndex(NodePtr list, NodePtr index);
// IIF(c, a, b) with a condition that is not constant (constants are folded by the parser).
NodePtr MakeIif(NodePtr c, NodePtr a, NodePtr b);

// Names. Bare: field of the current area, else memory variable; assignment writes a memory
// variable.
NodePtr MakeName(std::string name);
NodePtr MakeMemvar(std::string name);
// FIELD->name (area 0 here means the current area).
NodePtr MakeCurrentField(std::string name);
NodePtr MakeAliasField(std::string alias, std::string name);
// (expr)->name and n->name: the area comes from a value (alias text or area number).
NodePtr MakeAreaField(NodePtr area, std::string name);
// ALIAS->(expr) / (area)->(expr): evaluates `body` with that area selected.
NodePtr MakeAliasedExpr(std::string alias, NodePtr area, NodePtr body);
NodePtr MakeParam(size_t slot, std::string name);

// target := rhs, or target op= rhs when `op` is set.
NodePtr MakeAssign(std::unique_ptr<LValueNode> target, std::optional<BinaryOp> op, NodePtr rhs);
NodePtr MakeIncDec(std::unique_ptr<LValueNode> target, bool increment, bool prefix);

// NAME(args): folds calls of pure standard functions with constant arguments. `read_only`:
// the call raises BASE/1001 instead when, by the time it runs, NAME is no longer a read-only
// function (registrations can be replaced).
NodePtr MakeCall(std::string name, std::vector<NodePtr> args, bool read_only);
NodePtr MakePcount();
NodePtr MakeBlock(std::shared_ptr<const BlockCode> code);
// &name / &(expr): compiles the text at run time and evaluates it.
NodePtr MakeMacro(std::string memvar, NodePtr text);
// receiver:message or receiver:message(args).
NodePtr MakeMessage(NodePtr receiver, std::string message, std::vector<NodePtr> args);

// Reads the memory variable `name`, raising BASE/1003 (retry allowed) while it is missing.
base::Value ReadMemvar(const std::string& name);
// A new list for the expression language (counted by the list tracker when it is on).
base::Value NewTrackedList(std::vector<base::Value> items);

}  // namespace tavix::rt::expr::internal

#endif  // TAVIX_RT_EXPR_NODES_H_
