/*
 * Turns expression texts into parsed node trees, held by Expression objects that can be evaluated
 * as blocks again and again without parsing the text again. Compile reports parse failures as a
 * Status. EvalText and RaiseSyntaxError turn that Status into a substitutable BASE/1449 error
 * raised through the error block. TYPE compiles a text and checks the functions it calls against
 * the registry and a fixed core list. Only then does it evaluate the text, under a temporary error
 * block that turns any raised error into a C++ exception, so that it can classify the outcome.
 */
#include "rt/expr/compiler.h"

#include <unordered_set>

#include "rt/expr/eval_limits.h"
#include "rt/expr/node.h"
#include "rt/expr/parser.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr {

using base::Value;
using internal::Node;

Expression::Expression(std::unique_ptr<Node> root, std::string source)
    : root_(std::move(root)), source_(std::move(source)) {}

Expression::~Expression() = default;

// The arguments are dropped: a compiled expression has no parameters.
Value Expression::Eval(std::span<const Value>) { return Evaluate(); }

Value Expression::Evaluate() {
  // Each evaluation opens its own guard and starts with an empty frame, so a kept Expression
  // evaluated again starts from nothing left over by the previous run.
  internal::EvalGuard guard;
  internal::Frame frame;
  return internal::AtEvaluationEdge(guard, [&] { return root_->Eval(frame); });
}

bool Expression::IsBlockLiteral() const { return root_->kind() == Node::Kind::kBlock; }

std::string Expression::BareName() const {
  return root_->kind() == Node::Kind::kName ? root_->BareName() : std::string();
}

// Walks the tree depth first with an explicit stack instead of recursion. Children are pushed in
// reverse so the leftmost one is popped first, giving source order: "F(G(), H())" lists F, G, H.
std::vector<std::string> Expression::CalledFunctions() const {
  std::vector<std::string> names;
  std::vector<const Node*> stack{root_.get()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->kind() == Node::Kind::kCall) {
      names.push_back(n->CallName());
    }
    std::vector<const Node*> children;
    n->Children(children);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return names;
}

base::Result<ExpressionRef> Compile(std::string_view text, Calls calls) {
  try {
    std::unique_ptr<Node> root = internal::Parse(text, calls == Calls::kReadOnly);
    return std::make_shared<Expression>(std::move(root), std::string(text));
  } catch (const internal::SyntaxError& e) {
    // Refused read-only constructs get the file-oriented wording, and everything else gets the
    // ordinary syntax message. The column is 1-based, and the Status offset is column - 1: column
    // 3 gives byte offset 2.
    std::string message =
        e.refused ? "column " + std::to_string(e.column) + ": " + e.message +
                        "; an expression read from a file may only read"
                  : "Syntax error at column " + std::to_string(e.column) + ": " + e.message;
    return base::Status::Error(base::ErrorKind::kInvalidArgument, std::move(message), "", 0,
                               e.column - 1);
  }
}

base::Result<base::BlockRef> CompileBlock(std::string_view text) {
  TAVIX_ASSIGN_OR_RETURN(auto compiled, Compile(text));
  if (!compiled->IsBlockLiteral()) {
    // The column points at the first character that is not a space or tab. In "  x+1", first is 2,
    // so the message says column 3 and the offset is 2.
    size_t first = text.find_first_not_of(" \t");
    return base::Status::Error(base::ErrorKind::kInvalidArgument,
                               "Syntax error at column " +
                                   std::to_string(first == std::string_view::npos ? 1 : first + 1) +
                                   ": expected a block {|...| ...}",
                               "", 0, first == std::string_view::npos ? 0 : first);
  }
  // Evaluating a text that is exactly one block literal yields that block as a value, which is
  // then unwrapped.
  Value block = compiled->Evaluate();
  return block.block();
}

base::ErrorRef SyntaxErrorObject(std::string_view text, const base::Status& status) {
  // The failed text is the error's only argument. The default description is replaced only when
  // the Status carries a message.
  auto e = base::MakeError(base::gen::kSyntax, "BASE", 1449, "&", Value::NewList({Value(text)}));
  if (!status.message().empty()) {
    e->description = status.message();
  }
  e->can_substitute = true;
  return e;
}

Value RaiseSyntaxError(std::string_view text, const base::Status& status) {
  // The value returned is the substitute answered by the error block.
  return base::RaiseError(SyntaxErrorObject(text, status)).value;
}

Value EvalText(std::string_view text) {
  auto compiled = Compile(text);
  if (!compiled.ok()) {
    return RaiseSyntaxError(text, compiled.status());
  }
  return compiled.value()->Evaluate();
}

namespace {

// Functions TYPE() lets run; a call of any other registered function answers "UI".
bool InCoreList(const std::string& name) {
  // Built once, on first use. The lookup is exact, so only names spelled as listed here match.
  static const std::unordered_set<std::string> kCore = {
      "AADD",      "ABS",       "ASC",       "AT",    "BOF",    "BREAK",   "CDOW",
      "CHR",       "CMONTH",    "COL",       "CTOD",  "DATE",   "DAY",     "DBSELECTAREA",
      "DELETED",   "DEVPOS",    "DOW",       "DTOC",  "DTOS",   "EMPTY",   "EOF",
      "EXP",       "FCOUNT",    "FIELDNAME", "FLOCK", "FOUND",  "INKEY",   "INT",
      "LASTREC",   "LEFT",      "LEN",       "LOCK",  "LOG",    "LOWER",   "LTRIM",
      "MAX",       "MIN",       "MONTH",     "PCOL",  "PCOUNT", "PROW",    "RECCOUNT",
      "RECNO",     "REPLICATE", "RLOCK",     "ROUND", "ROW",    "RTRIM",   "SECONDS",
      "SELECT",    "SETPOS",    "SPACE",     "SQRT",  "STR",    "SUBSTR",  "TIME",
      "TRANSFORM", "TRIM",      "TYPE",      "UPPER", "VAL",    "VALTYPE", "WORD",
      "YEAR",      "IIF",       "IF",        "EVAL"};
  return kCore.count(name) != 0;
}

// Carries the raised error's gen code out of the error block as an exception, unwinding the
// evaluation in progress.
struct TypeTrap {
  int gen_code;
};

}  // namespace

// Checks run in a fixed order. A failed compile gives "UE", and a block literal gives "B" without
// being evaluated. Then each called function, in source order, is checked: an unregistered one
// gives "U", and a non-core one gives "UI". The first offending name decides, so "PADR(S, 3) +
// NOSUCH" answers "UI" before NOSUCH is ever looked up.
std::string TYPE(std::string_view text) {
  auto compiled = Compile(text);
  if (!compiled.ok()) {
    return "UE";
  }
  const ExpressionRef& expr = compiled.value();
  if (expr->IsBlockLiteral()) {
    return "B";
  }
  for (const std::string& name : expr->CalledFunctions()) {
    if (!Exists(name)) {
      return "U";
    }
    if (!InCoreList(name)) {
      return "UI";
    }
  }
  // The destructor puts the previous error block back on every exit, including the return taken
  // when TypeTrap is caught.
  struct Restore {
    Value previous;
    ~Restore() { base::SetErrorBlock(std::move(previous)); }
  } restore{base::SetErrorBlock(base::MakeBlock([](std::span<const Value> args) -> Value {
    auto* e = dynamic_cast<const base::ErrorObject*>(args[0].object().get());
    // An argument that is not an ErrorObject yields gen code 0, which classifies as "UE".
    throw TypeTrap{e != nullptr ? e->gen_code : 0};
  }))};
  Value v;
  try {
    v = expr->Evaluate();
  } catch (const TypeTrap& trap) {
    // Missing variables, aliases and functions count as unknown names ("U"). Every other run-time
    // error counts as an error ("UE").
    bool unknown = trap.gen_code == base::gen::kNoVar || trap.gen_code == base::gen::kNoAlias ||
                   trap.gen_code == base::gen::kNoFunc;
    return unknown ? "U" : "UE";
  }
  // A NIL result also counts as unknown.
  return v.IsNil() ? "U" : std::string(1, v.TypeLetter());
}

}  // namespace tavix::rt::expr
