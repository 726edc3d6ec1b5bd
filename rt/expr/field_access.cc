/*
 * Swaps in a new field interface and hands back the one it replaced.
 */
#include "rt/expr/field_access.h"

#include <utility>

namespace tavix::rt::expr {

FieldAccess* SetFieldAccess(FieldAccess* fields) {
  return std::exchange(internal::installed_field_access, fields);
}

}  // namespace tavix::rt::expr
