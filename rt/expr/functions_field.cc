// Functions reached through the field interface: FIELDGET FIELDPUT FIELDPOS FIELDNAME
// FCOUNT SELECT. The table engine registers the record and order functions itself.
#include "rt/expr/field_access.h"
#include "rt/expr/functions.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr::internal {

using base::Value;

namespace {

using Args = std::span<const Value>;

// The current area and the field position an argument names, or false when there is none.
bool FieldAt(const Value& n, FieldAccess*& fa, int& area, int& pos) {
  fa = GetFieldAccess();
  std::optional<int64_t> i = ArgInt(n);
  if (fa == nullptr || !i || *i < 1 || *i > 65535) {
    return false;
  }
  area = fa->CurrentArea();
  if (fa->FieldName(area, static_cast<int>(*i)).empty()) {
    return false;
  }
  pos = static_cast<int>(*i);
  return true;
}

Value FIELDGET(Args args) {
  FieldAccess* fa;
  int area, pos;
  return FieldAt(Arg(args, 0), fa, area, pos) ? fa->GetField(area, pos) : Value();
}

Value FIELDPUT(Args args) {
  FieldAccess* fa;
  int area, pos;
  if (!FieldAt(Arg(args, 0), fa, area, pos)) {
    return Value();
  }
  fa->PutField(area, pos, Arg(args, 1));
  return Arg(args, 1);
}

Value FIELDPOS(Args args) {
  FieldAccess* fa = GetFieldAccess();
  if (fa == nullptr || !Arg(args, 0).IsText()) {
    return Value::Int(0);
  }
  return Value::Int(fa->FieldPos(fa->CurrentArea(), args[0].text()));
}

Value FIELDNAME(Args args) {
  FieldAccess* fa;
  int area, pos;
  if (!FieldAt(Arg(args, 0), fa, area, pos)) {
    return std::string();
  }
  return std::string(fa->FieldName(area, pos));
}

// FCOUNT(): the number of fields of the current area (0 when it is not in use).
Value FCOUNT(Args) {
  FieldAccess* fa = GetFieldAccess();
  if (fa == nullptr) {
    return Value::Int(0);
  }
  int area = fa->CurrentArea();
  int n = 0;
  while (n < 65535 && !fa->FieldName(area, n + 1).empty()) {
    ++n;
  }
  return Value::Int(n);
}

// SELECT(): the current area; SELECT(alias): that alias's area, 0 when unknown.
Value SELECT(Args args) {
  FieldAccess* fa = GetFieldAccess();
  if (fa == nullptr) {
    return Value::Int(0);
  }
  if (Arg(args, 0).IsText()) {
    return Value::Int(fa->AreaOfAlias(args[0].text()));
  }
  return Value::Int(fa->CurrentArea());
}

}  // namespace

void RegisterFieldFunctions() {
  Register("FIELDGET", Capability::kReadOnly, FIELDGET);
  Register("FIELDPUT", Capability::kAnyEffect, FIELDPUT);
  Register("FIELDPOS", Capability::kReadOnly, FIELDPOS);
  Register("FIELDNAME", Capability::kReadOnly, FIELDNAME);
  Register("FCOUNT", Capability::kReadOnly, FCOUNT);
  Register("SELECT", Capability::kReadOnly, SELECT);
}

}  // namespace tavix::rt::expr::internal
