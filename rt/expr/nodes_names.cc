// Nodes that name a place: bare names, memory variables, fields through the field
// interface, block parameters and list elements; and the assignments to them.
#include <algorithm>

#include "rt/base/error.h"
#include "rt/expr/field_access.h"
#include "rt/expr/functions.h"
#include "rt/expr/memvar.h"
#include "rt/expr/nodes.h"

namespace tavix::rt::expr::internal {

using base::ErrorAnswer;
using base::Value;

namespace {

// Builds the nodes that read, write and update named places: bare names, memory variables, fields
// reached through the field interface, block parameters and list elements, plus the assignment and
// increment nodes that drive them. Each place implements Eval, Store and Modify. Plain assignment
// calls Store, while compound assignment and ++/-- pass a ModifyOp to Modify, which reads the old
// value, applies the op, writes back and returns both values. Missing variables, aliases and
// fields raise errors built once and raised again for as long as a handler answers with a retry,
// so each retry repeats the lookup. FieldSlot caches field positions per node, keyed by area and
// the interface's layout stamp.
base::ErrorRef NoVariable(const std::string& name) {
  auto e = base::MakeError(base::gen::kNoVar, "BASE", 1003, name);
  // Retry is allowed so that a handler can define the variable and have the lookup run again.
  e->can_retry = true;
  return e;
}

// Raises `e` once more; true when the handler asked for a retry.
bool Retry(const base::ErrorRef& e) {
  return base::RaiseError(e).kind == ErrorAnswer::Kind::kRetry;
}

// Folds only ASCII a–z; every other byte compares unchanged.
char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares byte by byte ignoring ASCII case; names of different lengths never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) {
      return false;
    }
  }
  return true;
}

// Field position of `name` in `area`, remembered between evaluations. It holds while the
// field interface's layout stamp is unchanged; without a stamp it is checked against the
// field's name, so a reopened area with another layout is looked up again.
class FieldSlot {
 public:
  explicit FieldSlot(const std::string& name) : name_(name) {}
  // Gives 0 when the area has no such field. A nonzero, unchanged stamp with a known position in
  // the same area skips the interface entirely. Otherwise the cached position is kept only if the
  // field there still bears this name. For example, AGE at position 2 survives a reopen to {X,
  // AGE}, but after a reopen to {OTHER} it is looked up afresh and gives 0. A zero result is never
  // cached, so it is sought again each call.
  int Find(FieldAccess* fa, int area) {
    const uint64_t stamp = fa->LayoutStamp();
    if (stamp != 0 && stamp == stamp_ && area == area_ && pos_ != 0) {
      return pos_;
    }
    if (area != area_ || pos_ == 0 || !SameName(fa->FieldName(area, pos_), name_)) {
      area_ = area;
      pos_ = fa->FieldPos(area, name_);
    }
    stamp_ = stamp;
    return pos_;
  }

 private:
  // Refers to the owner's name string, so every owner declares its name before its slot.
  const std::string& name_;
  int area_ = 0;
  // Zero means nothing cached yet.
  int pos_ = 0;
  uint64_t stamp_ = 0;
};

class NameNode : public LValueNode {
 public:
  explicit NameNode(std::string name) : LValueNode(Kind::kName), name_(std::move(name)) {}
  const std::string& BareName() const override { return name_; }
  Value Eval(Frame&) override {
    base::ErrorRef e;
    for (;;) {
      // A field of the current area wins over a memory variable of the same name. Only when
      // neither exists is the error raised, and each retry repeats both lookups.
      if (FieldAccess* fa = GetFieldAccess()) {
        int area = fa->CurrentArea();
        if (int pos = slot_.Find(fa, area)) {
          return fa->GetField(area, pos);
        }
      }
      if (Value* v = FindMemvar(name_)) {
        return *v;
      }
      if (!e) {
        e = NoVariable(name_);
      }
      if (!Retry(e)) {
        // A raise that is not retried reads as NIL.
        return Value();
      }
    }
  }
  // Always writes a memory variable, never the field, even when a read of this name finds a field.
  void Store(Frame&, const Value& v) override { MemvarSet(name_, v); }
  // Reads field-first through Eval but writes a memory variable. For example, AGE += 2 reads field
  // 40 and stores memory variable AGE as 42.
  std::pair<Value, Value> Modify(Frame& f, ModifyOp& op) override {
    Value old = Eval(f);
    Value now = op.Apply(f, old);
    MemvarSet(name_, now);
    return {std::move(old), std::move(now)};
  }

 private:
  std::string name_;
  FieldSlot slot_{name_};
};

class MemvarNode : public LValueNode {
 public:
  explicit MemvarNode(std::string name) : LValueNode(Kind::kMemvar), name_(std::move(name)) {}
  // Skips fields entirely; a missing variable raises through ReadMemvar.
  Value Eval(Frame&) override { return ReadMemvar(name_); }
  void Store(Frame&, const Value& v) override { MemvarSet(name_, v); }
  std::pair<Value, Value> Modify(Frame& f, ModifyOp& op) override {
    Value old = ReadMemvar(name_);
    Value now = op.Apply(f, old);
    MemvarSet(name_, now);
    return {std::move(old), std::move(now)};
  }

 private:
  std::string name_;
};

// Where a field node finds its area.
struct AreaSource {
  // kCurrent uses the current area, kAlias looks up the alias text, and kValue evaluates value on
  // every use.
  enum class Kind { kCurrent, kAlias, kValue } kind = Kind::kCurrent;
  std::string alias;
  NodePtr value;
};

// The area named by an alias text or an area number; raises BASE/1002 (retry allowed) for
// an unknown alias. Returns 0 after a raise that was not retried.
int ResolveArea(const Value& v, const std::string& alias_text) {
  base::ErrorRef e;
  for (;;) {
    FieldAccess* fa = GetFieldAccess();
    std::string alias = alias_text;
    // A number is used as the area number directly, never checked against the open areas, so
    // 9->NAME fails later as a missing field. A number that ToInt does not accept within 0..65535
    // becomes 0.
    if (v.IsNumber()) {
      return static_cast<int>(v.number().ToInt(0, 65535).value_or(0));
    }
    // A text value replaces the alias. Any other value keeps alias_text, which is empty for
    // kValue, so it goes straight to the error.
    if (v.IsText()) {
      alias = v.text();
    }
    // Without a field interface, every alias counts as unknown.
    if (fa != nullptr && !alias.empty()) {
      if (int area = fa->AreaOfAlias(alias)) {
        return area;
      }
    }
    if (!e) {
      // Only the error's argument is upper-cased, and only when the error is first built; lookups
      // use the text as given.
      for (char& c : alias) {
        c = UpperChar(c);
      }
      e = base::MakeError(base::gen::kNoAlias, "BASE", 1002, alias);
      e->can_retry = true;
    }
    if (!Retry(e)) {
      return 0;
    }
  }
}

int AreaOf(AreaSource& src, Frame& f) {
  switch (src.kind) {
    case AreaSource::Kind::kCurrent: {
      FieldAccess* fa = GetFieldAccess();
      // No field interface gives area 0, which Locate treats as having no fields.
      return fa != nullptr ? fa->CurrentArea() : 0;
    }
    case AreaSource::Kind::kAlias:
      return ResolveArea(Value(), src.alias);
    case AreaSource::Kind::kValue:
      return ResolveArea(src.value->Eval(f), std::string());
  }
  return 0;
}

class FieldNode : public LValueNode {
 public:
  FieldNode(AreaSource src, std::string name)
      : LValueNode(Kind::kField), src_(std::move(src)), name_(std::move(name)) {
    // Only a kValue source owns a child node, so only then does the height depend on one.
    if (src_.value) {
      height = HeightOf({src_.value.get()});
    }
  }
  Value Eval(Frame& f) override {
    int area = 0;
    int pos = Locate(f, area);
    return pos != 0 ? GetFieldAccess()->GetField(area, pos) : Value();
  }
  void Store(Frame& f, const Value& v) override {
    int area = 0;
    if (int pos = Locate(f, area)) {
      GetFieldAccess()->PutField(area, pos, v);
    }
  }
  std::pair<Value, Value> Modify(Frame& f, ModifyOp& op) override {
    int area = 0;
    int pos = Locate(f, area);
    // When no field is found, the op is never applied, so a compound assignment's right side is
    // not evaluated and the result is a pair of NILs.
    if (pos == 0) {
      return {};
    }
    Value old = GetFieldAccess()->GetField(area, pos);
    Value now = op.Apply(f, old);
    GetFieldAccess()->PutField(area, pos, now);
    return {std::move(old), std::move(now)};
  }
  void Children(std::vector<const Node*>& out) const override {
    if (src_.value) {
      out.push_back(src_.value.get());
    }
  }

 private:
  // Finds the area and the field position, raising BASE/1003 (retry allowed) while the
  // area has no such field. Returns 0 after a raise that was not retried.
  int Locate(Frame& f, int& area) {
    // The area is resolved once; retries repeat only the field lookup in that same area.
    area = AreaOf(src_, f);
    base::ErrorRef e;
    for (;;) {
      FieldAccess* fa = GetFieldAccess();
      if (fa != nullptr && area != 0) {
        if (int pos = slot_.Find(fa, area)) {
          return pos;
        }
      }
      if (!e) {
        e = NoVariable(name_);
      }
      if (!Retry(e)) {
        return 0;
      }
    }
  }

  AreaSource src_;
  std::string name_;
  FieldSlot slot_{name_};
};

class AliasedExprNode : public Node {
 public:
  AliasedExprNode(AreaSource src, NodePtr body)
      : Node(Kind::kOther), src_(std::move(src)), body_(std::move(body)) {
    height = src_.value ? HeightOf({src_.value.get(), body_.get()}) : HeightOf({body_.get()});
  }
  // With no interface or area 0, the body runs in the current area. Otherwise AreaScope selects
  // the area for the body, and the tests check the earlier area is current again afterwards.
  Value Eval(Frame& f) override {
    int area = AreaOf(src_, f);
    FieldAccess* fa = GetFieldAccess();
    if (fa == nullptr || area == 0) {
      return body_->Eval(f);
    }
    AreaScope scope(fa, area);
    return body_->Eval(f);
  }
  void Children(std::vector<const Node*>& out) const override {
    if (src_.value) {
      out.push_back(src_.value.get());
    }
    out.push_back(body_.get());
  }

 private:
  AreaSource src_;
  NodePtr body_;
};

class ParamNode : public LValueNode {
 public:
  explicit ParamNode(size_t slot) : LValueNode(Kind::kParam), slot_(slot) {}
  Value Eval(Frame& f) override { return f.slots[slot_]; }
  // Writes go to the frame slot only, so a memory variable with the same name keeps its value.
  void Store(Frame& f, const Value& v) override { f.slots[slot_] = v; }
  std::pair<Value, Value> Modify(Frame& f, ModifyOp& op) override {
    Value old = f.slots[slot_];
    Value now = op.Apply(f, old);
    f.slots[slot_] = now;
    return {std::move(old), std::move(now)};
  }

 private:
  size_t slot_;
};

// Index checks. Each returns the element position (0-based), or -1 after raising.
int64_t CheckIndex(const Value& list, const Value& index, bool write) {
  // Checks run in order: non-list, then non-integer index, then bounds. The error codes differ for
  // reads (1068, 1132) and writes (1069, 1133), and a write's bound error lists only the index.
  // For example, A[3] on a two-element list raises 1132 with {A, 3} and returns -1.
  const char* operation = write ? "array assign" : "array access";
  if (!list.IsList()) {
    base::RaiseError(base::MakeError(base::gen::kArg, "BASE", write ? 1069 : 1068, operation,
                                     Value::NewList({list, index})));
    return -1;
  }
  std::optional<int64_t> at = ArgInt(index);
  if (!at) {
    auto e = base::MakeArgError(write ? 1069 : 1068, operation, {list, index});
    base::RaiseError(e);
    return -1;
  }
  int64_t i = *at;
  // i is at least 1 here, so converting it to unsigned keeps its value.
  if (i < 1 || static_cast<uint64_t>(i) > list.list()->items.size()) {
    base::RaiseError(
        base::MakeError(base::gen::kBound, "BASE", write ? 1133 : 1132, operation,
                        write ? Value::NewList({index}) : Value::NewList({list, index})));
    return -1;
  }
  return i - 1;
}

class IndexNode : public LValueNode {
 public:
  IndexNode(NodePtr list, NodePtr index)
      : LValueNode(Kind::kIndex), list_(std::move(list)), index_(std::move(index)) {
    height = HeightOf({list_.get(), index_.get()});
  }
  Value Eval(Frame& f) override {
    Value list = list_->Eval(f);
    Value index = index_->Eval(f);
    // Fast path for an in-range numeric index on a list; every other case goes to Read, which
    // raises the matching error.
    if (list.IsList() && index.IsNumber()) {
      int64_t i = ArgInt(index).value_or(0);
      auto& items = list.list()->items;
      if (i >= 1 && static_cast<uint64_t>(i) <= items.size()) {
        return items[static_cast<size_t>(i - 1)];
      }
    }
    return Read(list, index);
  }
  void Store(Frame& f, const Value& v) override {
    Value list = list_->Eval(f);
    Value index = index_->Eval(f);
    int64_t i = CheckIndex(list, index, true);
    if (i >= 0) {
      Value& slot = list.list()->items[static_cast<size_t>(i)];
      // ChargeList is charged the difference in HeldBytes between the new value and the one it
      // replaces, and the slot is written only when the charge is accepted.
      if (ChargeList(*list.list(), HeldBytes(v) - HeldBytes(slot), "array assign")) {
        slot = v;
      }
    }
  }
  std::pair<Value, Value> Modify(Frame& f, ModifyOp& op) override {
    Value list = list_->Eval(f);
    Value index = index_->Eval(f);
    // The index is checked with read codes before the old value is taken, and again with write
    // codes before storing.
    int64_t i = CheckIndex(list, index, false);
    if (i < 0) {
      return {};
    }
    Value old = list.list()->items[static_cast<size_t>(i)];
    Value now = op.Apply(f, old);
    i = CheckIndex(list, index, true);  // the operation may have shrunk the list
    if (i >= 0) {
      Value& slot = list.list()->items[static_cast<size_t>(i)];
      if (ChargeList(*list.list(), HeldBytes(now) - HeldBytes(slot), "array assign")) {
        slot = now;
      }
    }
    return {std::move(old), std::move(now)};
  }
  void Children(std::vector<const Node*>& out) const override {
    out.push_back(list_.get());
    out.push_back(index_.get());
  }

 private:
  static Value Read(const Value& list, const Value& index) {
    // A list with a non-integer index raises an argument error whose answer becomes the result.
    // Every other bad case raises through CheckIndex and reads as NIL.
    if (list.IsList() && !ArgInt(index)) {
      return base::RaiseError(base::MakeArgError(1068, "array access", {list, index})).value;
    }
    CheckIndex(list, index, false);
    return Value();
  }

  NodePtr list_, index_;
};

class CompoundOp : public ModifyOp {
 public:
  CompoundOp(BinaryOp op, Node& rhs) : op_(op), rhs_(rhs) {}
  // The right side is evaluated only here, after the target's old value was read: A[2][2] += 10
  // reads 3, then evaluates 10, and stores 13.
  Value Apply(Frame& f, const Value& old) override { return ApplyBinary(op_, old, rhs_.Eval(f)); }

 private:
  BinaryOp op_;
  Node& rhs_;
};

class StepOp : public ModifyOp {
 public:
  explicit StepOp(bool increment) : increment_(increment) {}
  Value Apply(Frame&, const Value& old) override {
    return increment_ ? Increment(old) : Decrement(old);
  }

 private:
  bool increment_;
};

class AssignNode : public Node {
 public:
  AssignNode(std::unique_ptr<LValueNode> target, std::optional<BinaryOp> op, NodePtr rhs)
      : Node(Kind::kOther), target_(std::move(target)), op_(op), rhs_(std::move(rhs)) {
    height = HeightOf({target_.get(), rhs_.get()});
  }
  Value Eval(Frame& f) override {
    if (!op_) {
      // The right side is evaluated before Store evaluates the target's own list and index. The
      // assigned value is returned, which lets X := Y := 2 chain.
      Value v = rhs_->Eval(f);
      target_->Store(f, v);
      return v;
    }
    CompoundOp op(*op_, *rhs_);
    // Compound assignment yields the value stored.
    return target_->Modify(f, op).second;
  }
  void Children(std::vector<const Node*>& out) const override {
    out.push_back(target_.get());
    out.push_back(rhs_.get());
  }

 private:
  std::unique_ptr<LValueNode> target_;
  std::optional<BinaryOp> op_;
  NodePtr rhs_;
};

class IncDecNode : public Node {
 public:
  IncDecNode(std::unique_ptr<LValueNode> target, bool increment, bool prefix)
      : Node(Kind::kOther), target_(std::move(target)), increment_(increment), prefix_(prefix) {
    height = HeightOf({target_.get()});
  }
  Value Eval(Frame& f) override {
    StepOp op(increment_);
    auto [old, now] = target_->Modify(f, op);
    // Prefix yields the new value and postfix the old. In A[1]++ + A[1] with A[1] = 1, the left
    // gives 1 and the right then reads 2.
    return prefix_ ? now : old;
  }
  void Children(std::vector<const Node*>& out) const override { out.push_back(target_.get()); }

 private:
  std::unique_ptr<LValueNode> target_;
  bool increment_, prefix_;
};

}  // namespace

// Looks up memory variables only; a raise that is not retried reads as NIL.
Value ReadMemvar(const std::string& name) {
  base::ErrorRef e;
  for (;;) {
    if (Value* v = FindMemvar(name)) {
      return *v;
    }
    if (!e) {
      e = NoVariable(name);
    }
    if (!Retry(e)) {
      return Value();
    }
  }
}

NodePtr MakeName(std::string name) { return std::make_unique<NameNode>(std::move(name)); }
NodePtr MakeMemvar(std::string name) { return std::make_unique<MemvarNode>(std::move(name)); }

NodePtr MakeCurrentField(std::string name) {
  return std::make_unique<FieldNode>(AreaSource{}, std::move(name));
}

NodePtr MakeAliasField(std::string alias, std::string name) {
  AreaSource src{AreaSource::Kind::kAlias, std::move(alias), nullptr};
  return std::make_unique<FieldNode>(std::move(src), std::move(name));
}

NodePtr MakeAreaField(NodePtr area, std::string name) {
  AreaSource src{AreaSource::Kind::kValue, std::string(), std::move(area)};
  return std::make_unique<FieldNode>(std::move(src), std::move(name));
}

// An area expression, when given, takes precedence over the alias text.
NodePtr MakeAliasedExpr(std::string alias, NodePtr area, NodePtr body) {
  AreaSource src;
  if (area) {
    src.kind = AreaSource::Kind::kValue;
    src.value = std::move(area);
  } else {
    src.kind = AreaSource::Kind::kAlias;
    src.alias = std::move(alias);
  }
  return std::make_unique<AliasedExprNode>(std::move(src), std::move(body));
}

// The name is dropped; the node reads and writes by slot alone.
NodePtr MakeParam(size_t slot, std::string) { return std::make_unique<ParamNode>(slot); }

NodePtr MakeIndex(NodePtr list, NodePtr index) {
  return std::make_unique<IndexNode>(std::move(list), std::move(index));
}

NodePtr MakeAssign(std::unique_ptr<LValueNode> target, std::optional<BinaryOp> op, NodePtr rhs) {
  return std::make_unique<AssignNode>(std::move(target), op, std::move(rhs));
}

NodePtr MakeIncDec(std::unique_ptr<LValueNode> target, bool increment, bool prefix) {
  return std::make_unique<IncDecNode>(std::move(target), increment, prefix);
}

}  // namespace tavix::rt::expr::internal
