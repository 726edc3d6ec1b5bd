// Memory variables: PUBLIC variables live until released; PRIVATE variables belong to the
// private scope in force when they were made and vanish when it ends, uncovering any
// variable of the same name they hid. Names are case-insensitive (kept upper case).
// Single-threaded, like the whole runtime.
#ifndef TAVIX_RT_EXPR_MEMVAR_H_
#define TAVIX_RT_EXPR_MEMVAR_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/base/value.h"

namespace tavix::rt::expr {

// The visible variable of that name, or nullptr. The pointer stays valid until a variable
// is created, released, or a scope ends.
base::Value* FindMemvar(std::string_view name);
bool MemvarExists(std::string_view name);
// Sets the visible variable; when none is visible, creates a PRIVATE one in the current
// scope (the assignment rule of the expression language).
void MemvarSet(std::string_view name, base::Value v);

// PUBLIC name: creates a public variable holding .F. unless one exists (then nothing
// changes). A private of the same name keeps hiding it.
void MemvarPublic(std::string_view name);
// PRIVATE name: a new private variable (NIL, or `v`) in the current scope, hiding any
// variable of that name until the scope ends.
void MemvarPrivate(std::string_view name, base::Value v = {});
// A private copy: a new private in the current scope holding the value now visible under
// that name (NIL when there is none). Changes to it vanish with the scope.
void MemvarPrivateCopy(std::string_view name);
// RELEASE name: the visible variable stops existing. A released private keeps hiding the
// variables below it until its scope ends; assigning the name again revives it there.
void MemvarRelease(std::string_view name);
// Removes every variable and scope (RESTORE without ADDITIVE, and tests).
void MemvarClearAll();

// Every visible variable, as (upper-case name, value), in ascending name order.
std::vector<std::pair<std::string, base::Value>> VisibleMemvars();

// A private scope: privates made while it is the innermost vanish at its end.
class PrivateScope {
 public:
  PrivateScope();
  ~PrivateScope();
  PrivateScope(const PrivateScope&) = delete;
  PrivateScope& operator=(const PrivateScope&) = delete;

 private:
  size_t mark_;
};

}  // namespace tavix::rt::expr

#endif  // TAVIX_RT_EXPR_MEMVAR_H_
