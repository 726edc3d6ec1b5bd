#include "rt/expr/field_access.h"

#include <utility>

namespace tavix::rt::expr {

namespace {
FieldAccess* installed = nullptr;
}  // namespace

FieldAccess* SetFieldAccess(FieldAccess* fields) { return std::exchange(installed, fields); }

FieldAccess* GetFieldAccess() { return installed; }

}  // namespace tavix::rt::expr
