// The function registry: one table from upper-case name to native function, shared by the
// runtime's standard functions, the table engine, the library and the application, so that
// every function of the system can be called by name from a compiled expression.
// Single-threaded, like the whole runtime.
#ifndef TAVIX_RT_EXPR_REGISTRY_H_
#define TAVIX_RT_EXPR_REGISTRY_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"

namespace tavix::rt::expr {

// A function callable by name. It receives the call's arguments (missing ones are NIL) and
// raises its own errors through the error block.
using NativeFunction = std::function<base::Value(std::span<const base::Value> args)>;

// What a function may do, declared by every registration. Expressions that come from files
// rather than from the operator (index keys and FOR conditions) may call only kReadOnly ones.
enum class Capability : uint8_t {
  // Computes its result from its arguments, the fields and the state of the work areas, the
  // date and the clock, and changes none of them: no table, file, lock, variable, list
  // argument, screen or flow of the program.
  kReadOnly,
  // May change any of those (moves, writes, locks, opens, evaluates code it is given ...).
  kAnyEffect,
};

struct RegisteredFunction {
  NativeFunction fn;
  Capability capability = Capability::kAnyEffect;
};

// Registers `fn` under `name` (any letter case) with what it may do, replacing a function of
// that name. Compiled expressions that already call the name see the new function.
void Register(std::string_view name, Capability capability, NativeFunction fn);
// The function registered under `name` (any letter case), or nullptr. The pointer stays
// valid for the life of the program.
const RegisteredFunction* Lookup(std::string_view name);
const NativeFunction* Find(std::string_view name);
bool Exists(std::string_view name);
// Every registered name, upper case, in ascending order.
std::vector<std::string> RegisteredNames();

// Calls the function `name` with `args`; an unknown name raises BASE/1001 "Undefined
// function" with the arguments (a substitute from the error block becomes the result).
base::Value CallFunction(std::string_view name, std::span<const base::Value> args);
// Raises that BASE/1001 for `name` and returns the substitute.
base::Value UndefinedFunction(std::string_view name, std::span<const base::Value> args);

}  // namespace tavix::rt::expr

#endif  // TAVIX_RT_EXPR_REGISTRY_H_
