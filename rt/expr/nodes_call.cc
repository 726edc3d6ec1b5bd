// Nodes of function calls (with folding of pure functions), block literals and the blocks
// they make, PCOUNT, macros and messages.
#include <array>
#include <map>
#include <new>
#include <unordered_set>

#include "rt/base/error.h"
#include "rt/expr/compiler.h"
#include "rt/expr/nodes.h"
#include "rt/expr/number_rules.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr::internal {

using base::Value;

namespace {

// Evaluates `nodes` into a contiguous argument array and calls `fn` with it. Up to four
// arguments are built in place on the stack, each straight from its node's result.
template <typename Fn>
Value WithArgs(const std::vector<NodePtr>& nodes, Frame& f, Fn&& fn) {
  constexpr size_t kInline = 4;
  const size_t n = nodes.size();
  if (n <= kInline) {
    // Raw storage avoids default-constructing Values. Destroy destroys exactly the `built`
    // elements, including when a node's Eval throws partway through the loop.
    alignas(Value) unsigned char raw[kInline * sizeof(Value)];
    Value* buf = reinterpret_cast<Value*>(raw);
    size_t built = 0;
    struct Destroy {
      Value* buf;
      size_t& built;
      ~Destroy() {
        for (size_t i = 0; i < built; ++i) {
          buf[i].~Value();
        }
      }
    } destroy{buf, built};
    for (; built < n; ++built) {
      // built is advanced only after the construction succeeds, so a throwing Eval never leaves a
      // half-made element for Destroy.
      new (&buf[built]) Value(nodes[built]->Eval(f));
    }
    return fn(std::span<const Value>(buf, n));
  }
  // More than four arguments go into a heap vector.
  std::vector<Value> buf;
  buf.reserve(n);
  for (const NodePtr& node : nodes) {
    buf.push_back(node->Eval(f));
  }
  return fn(std::span<const Value>(buf.data(), n));
}

class CallNode : public Node {
 public:
  CallNode(std::string name, std::vector<NodePtr> args, const RegisteredFunction* fn,
           bool read_only)
      : Node(Kind::kCall),
        name_(std::move(name)),
        args_(std::move(args)),
        fn_(fn),
        read_only_(read_only) {
    height = HeightOf(args_);
  }
  Value Eval(Frame& f) override {
    EvalGuard guard;
    // A name unknown at compile time is looked up again on each evaluation until it is found, and
    // the result is then kept.
    if (fn_ == nullptr) {
      fn_ = Lookup(name_);
    }
    return WithArgs(args_, f, [this](std::span<const Value> args) {
      if (fn_ == nullptr) {
        // A name still unregistered goes through CallFunction by name.
        return CallFunction(name_, args);
      }
      // The capability is checked at each call, because the registration may have been replaced
      // since compile time.
      if (read_only_ && fn_->capability != Capability::kReadOnly) {
        return UndefinedFunction(name_, args);
      }
      return fn_->fn(args);
    });
  }
  const std::string& CallName() const override { return name_; }
  void Children(std::vector<const Node*>& out) const override {
    for (const NodePtr& n : args_) {
      out.push_back(n.get());
    }
  }

 private:
  std::string name_;
  std::vector<NodePtr> args_;
  const RegisteredFunction* fn_;
  bool read_only_;
};

class PcountNode : public Node {
 public:
  PcountNode() : Node(Kind::kOther) {}
  Value Eval(Frame& f) override { return Value::Int(f.passed); }
};

class BlockNode : public Node {
 public:
  explicit BlockNode(std::shared_ptr<const BlockCode> code)
      : Node(Kind::kBlock), code_(std::move(code)) {
    height = HeightOf(code_->body);
  }
  Value Eval(Frame& f) override {
    // No enclosing parameters means no state to capture, so one block is made lazily and returned
    // every time.
    if (code_->outer_slots == 0) {
      // Nothing to capture: one block serves every evaluation of the literal.
      if (!shared_) {
        shared_ = std::make_shared<CompiledBlock>(code_, std::vector<Value>());
      }
      return base::BlockRef(shared_);
    }
    // Copies the enclosing parameters as they are at this moment; later changes to those slots do
    // not reach this block.
    std::vector<Value> captured(f.slots, f.slots + code_->outer_slots);
    return base::BlockRef(std::make_shared<CompiledBlock>(code_, std::move(captured)));
  }
  void Children(std::vector<const Node*>& out) const override {
    for (const NodePtr& n : code_->body) {
      out.push_back(n.get());
    }
  }

 private:
  std::shared_ptr<const BlockCode> code_;
  std::shared_ptr<CompiledBlock> shared_;
};

class MacroNode : public Node {
 public:
  MacroNode(std::string memvar, NodePtr text)
      : Node(Kind::kOther), memvar_(std::move(memvar)), text_(std::move(text)) {
    if (text_) {
      height = HeightOf({text_.get()});
    }
  }
  Value Eval(Frame& f) override {
    EvalGuard guard;
    // Without a text expression, the macro reads its memory variable; ReadMemvar raises BASE/1003
    // while that variable is missing.
    Value text = text_ ? text_->Eval(f) : ReadMemvar(memvar_);
    if (!text.IsText()) {
      // A non-text value raises BASE/1065 with substitution allowed, and the error block's answer
      // becomes the result.
      auto e = base::MakeError(base::gen::kArg, "BASE", 1065, "&", Value::NewList({text}));
      e->can_substitute = true;
      return base::RaiseError(e).value;
    }
    // Only one text is cached, so the node recompiles only when the text differs from the last
    // text compiled.
    if (!compiled_ || compiled_text_ != text.text()) {
      auto r = Compile(text.text());
      if (!r.ok()) {
        // After a failed compile, the cache is dropped so the next evaluation compiles again.
        compiled_.reset();
        return RaiseSyntaxError(text.text(), r.status());
      }
      compiled_ = std::move(r.value());
      compiled_text_ = text.text();
    }
    std::shared_ptr<Expression> keep = compiled_;  // the evaluation may recompile this node
    return keep->Evaluate();
  }
  void Children(std::vector<const Node*>& out) const override {
    if (text_) {
      out.push_back(text_.get());
    }
  }

 private:
  std::string memvar_;
  NodePtr text_;
  std::shared_ptr<Expression> compiled_;  // the last text compiled, kept for the next time
  std::string compiled_text_;
};

// The error object's properties a message may read.
using Property = Value (*)(const base::ErrorObject&);
const std::map<std::string, Property, std::less<>>& ErrorProperties() {
  // Keys are upper case and matched exactly against message_. std::less<> allows lookups without a
  // temporary string.
  static const std::map<std::string, Property, std::less<>> kProperties = {
      {"GENCODE", [](const base::ErrorObject& e) { return Value::Int(e.gen_code); }},
      {"SUBCODE", [](const base::ErrorObject& e) { return Value::Int(e.sub_code); }},
      {"OSCODE", [](const base::ErrorObject& e) { return Value::Int(e.os_code); }},
      {"SEVERITY", [](const base::ErrorObject& e) { return Value::Int(e.severity); }},
      {"TRIES", [](const base::ErrorObject& e) { return Value::Int(e.tries); }},
      {"SUBSYSTEM", [](const base::ErrorObject& e) { return Value(e.subsystem); }},
      {"DESCRIPTION", [](const base::ErrorObject& e) { return Value(e.description); }},
      {"OPERATION", [](const base::ErrorObject& e) { return Value(e.operation); }},
      {"FILENAME", [](const base::ErrorObject& e) { return Value(e.filename); }},
      {"CANRETRY", [](const base::ErrorObject& e) { return Value(e.can_retry); }},
      {"CANDEFAULT", [](const base::ErrorObject& e) { return Value(e.can_default); }},
      {"CANSUBSTITUTE", [](const base::ErrorObject& e) { return Value(e.can_substitute); }},
      {"ARGS", [](const base::ErrorObject& e) { return e.args; }},
      {"CARGO", [](const base::ErrorObject& e) { return e.cargo; }},
  };
  return kProperties;
}

class MessageNode : public Node {
 public:
  MessageNode(NodePtr receiver, std::string message, std::vector<NodePtr> args)
      : Node(Kind::kOther),
        receiver_(std::move(receiver)),
        message_(std::move(message)),
        args_(std::move(args)) {
    height = std::max(HeightOf({receiver_.get()}), HeightOf(args_));
  }
  Value Eval(Frame& f) override {
    EvalGuard guard;
    Value r = receiver_->Eval(f);
    return WithArgs(args_, f, [&](std::span<const Value> args) -> Value {
      // EVAL sent to a block runs it with the message's arguments.
      if (r.IsBlock() && message_ == "EVAL") {
        return r.block()->Eval(args);
      }
      if (r.IsObject()) {
        // Only an ErrorObject answers these property names; any other object, or unknown name,
        // falls through to BASE/1004.
        auto property = ErrorProperties().find(message_);
        auto* e = dynamic_cast<const base::ErrorObject*>(r.object().get());
        if (e != nullptr && property != ErrorProperties().end()) {
          return property->second(*e);
        }
      }
      // No method matched, so BASE/1004 is raised with substitution allowed, and the error block's
      // answer is returned.
      auto e = base::MakeError(base::gen::kNoMethod, "BASE", 1004, message_, Value::NewList({r}));
      e->can_substitute = true;
      return base::RaiseError(e).value;
    });
  }
  void Children(std::vector<const Node*>& out) const override {
    out.push_back(receiver_.get());
    for (const NodePtr& n : args_) {
      out.push_back(n.get());
    }
  }

 private:
  NodePtr receiver_;
  std::string message_;
  std::vector<NodePtr> args_;
};

// Pure standard functions the compiler evaluates when all arguments are constants.
bool Foldable(const std::string& name) {
  static const std::unordered_set<std::string> kNames = {
      "LEN", "ASC", "CHR", "AT", "UPPER", "EMPTY", "DTOS", "CTOD", "STOD", "MIN", "MAX", "INT"};
  return kNames.count(name) != 0;
}

struct FoldAbort {};

// Calls `fn` with an error block that abandons the fold instead of raising.
std::optional<Value> TryFold(const NativeFunction& fn, std::span<const Value> args) {
  // Restore puts the previous error block back on every exit from TryFold, including when the fold
  // aborts.
  struct Restore {
    Value previous;
    ~Restore() { base::SetErrorBlock(std::move(previous)); }
  } restore{base::SetErrorBlock(
      base::MakeBlock([](std::span<const Value>) -> Value { throw FoldAbort{}; }))};
  try {
    // Any error raised while folding throws FoldAbort. The result is then nullopt, and MakeCall
    // keeps the call for run time, where the error is raised normally.
    return fn(args);
  } catch (const FoldAbort&) {
    return std::nullopt;
  }
}

}  // namespace

Value CompiledBlock::Eval(std::span<const Value> args) {
  EvalGuard guard;
  // AtEvaluationEdge turns an out-of-memory failure into BASE/1452 only when this guard is the
  // outermost one.
  return AtEvaluationEdge(guard, [&] { return Run(args); });
}

Value CompiledBlock::Run(std::span<const Value> args) {
  const size_t outer = code_->outer_slots;
  const size_t total = outer + code_->params;
  // Up to eight slots live on the stack; larger frames use the vector.
  std::array<Value, 8> small;
  std::vector<Value> big;
  Value* slots = small.data();
  if (total > small.size()) {
    big.resize(total);
    slots = big.data();
  }
  for (size_t i = 0; i < outer && i < captured_.size(); ++i) {
    slots[i] = captured_[i];
  }
  // Missing arguments leave their slots as default Values, and extra arguments are dropped but
  // still counted in passed. For example, {|a, b|} called with one argument gets b as NIL and
  // PCOUNT 1; called with three arguments, it gets PCOUNT 3.
  for (size_t i = 0; i < code_->params && i < args.size(); ++i) {
    slots[outer + i] = args[i];
  }
  // The frame points into storage local to Run. Inner blocks copy the slots they need when they
  // are made, so nothing outlives this call.
  Frame f{slots, total, static_cast<int>(args.size())};
  const auto& body = code_->body;
  for (size_t i = 0; i + 1 < body.size(); ++i) {
    body[i]->Eval(f);
  }
  return body.back()->Eval(f);
}

NodePtr MakeCall(std::string name, std::vector<NodePtr> args, bool read_only) {
  // The function found here is stored in the CallNode, so a registered function is not looked up
  // again at run time.
  const RegisteredFunction* fn = Lookup(name);
  if (fn != nullptr && Foldable(name)) {
    bool constant = true;
    std::vector<Value> values;
    for (const NodePtr& a : args) {
      // Once one argument is not constant, constant stays false and no more values are collected.
      constant = constant && a->kind() == Node::Kind::kConst;
      if (constant) {
        values.push_back(a->ConstValue());
      }
    }
    if (constant) {
      if (std::optional<Value> v = TryFold(fn->fn, values)) {
        // Integer results pass through FoldedInt, as folded operators do.
        if (v->IsNumber() && v->number().is_int) {
          return MakeConst(FoldedInt(v->number().i));
        }
        return MakeConst(std::move(*v));
      }
    }
  }
  // Non-foldable calls, non-constant arguments and abandoned folds all become a run-time CallNode.
  return std::make_unique<CallNode>(std::move(name), std::move(args), fn, read_only);
}

NodePtr MakePcount() { return std::make_unique<PcountNode>(); }

NodePtr MakeBlock(std::shared_ptr<const BlockCode> code) {
  return std::make_unique<BlockNode>(std::move(code));
}

NodePtr MakeMacro(std::string memvar, NodePtr text) {
  return std::make_unique<MacroNode>(std::move(memvar), std::move(text));
}

NodePtr MakeMessage(NodePtr receiver, std::string message, std::vector<NodePtr> args) {
  return std::make_unique<MessageNode>(std::move(receiver), std::move(message), std::move(args));
}

}  // namespace tavix::rt::expr::internal
