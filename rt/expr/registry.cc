/*
 * Keeps one map from upper-case name to a heap-held RegisteredFunction, filled with the standard
 * functions on the first call that touches it. Register writes into an existing slot rather than
 * replacing it, so pointers from Lookup and Find keep seeing the latest function. Lookup tries the
 * name as given before upper-casing it. CallFunction runs the found function or falls to
 * UndefinedFunction, which raises a substitutable error and returns the error block's value; the
 * internal helpers build argument and string-overflow errors the same way.
 */
#include "rt/expr/registry.h"

#include <map>
#include <memory>

#include "rt/base/error.h"
#include "rt/expr/functions.h"

namespace tavix::rt::expr {

using base::Value;

namespace {

// Only ASCII a to z change; every other byte stays as it is.
std::string Upper(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return s;
}

// Functions are held by pointer so the addresses Lookup() hands out never move.
using Table = std::map<std::string, std::unique_ptr<RegisteredFunction>, std::less<>>;

Table& RawTable() {
  static Table table;
  return table;
}

void EnsureStandardFunctions() {
  static bool done = false;
  if (done) {
    return;
  }
  // Set before the calls, so a Register made while they run returns from here at once instead of
  // starting the standard registrations again.
  done = true;
  internal::RegisterTextFunctions();
  internal::RegisterNumberFunctions();
  internal::RegisterDateFunctions();
  internal::RegisterListFunctions();
  internal::RegisterTypeFunctions();
  internal::RegisterFieldFunctions();
}

Table& FunctionTable() {
  EnsureStandardFunctions();
  return RawTable();
}

}  // namespace

void Register(std::string_view name, Capability capability, NativeFunction fn) {
  // Filling the standard functions first means a later standard registration can never overwrite a
  // caller's function of the same name.
  EnsureStandardFunctions();
  auto& slot = RawTable()[Upper(name)];
  if (slot == nullptr) {
    slot = std::make_unique<RegisteredFunction>();
  }
  slot->fn = std::move(fn);
  slot->capability = capability;
}

const RegisteredFunction* Lookup(std::string_view name) {
  Table& t = FunctionTable();
  // The transparent comparator finds an already upper-case name without building a string; only on
  // a miss is an upper-case copy made.
  auto it = t.find(name);
  if (it == t.end()) {
    it = t.find(Upper(name));
  }
  return it == t.end() ? nullptr : it->second.get();
}

const NativeFunction* Find(std::string_view name) {
  const RegisteredFunction* f = Lookup(name);
  return f == nullptr ? nullptr : &f->fn;
}

bool Exists(std::string_view name) { return Find(name) != nullptr; }

std::vector<std::string> RegisteredNames() {
  std::vector<std::string> names;
  for (const auto& [name, fn] : FunctionTable()) {
    names.push_back(name);
  }
  return names;
}

Value CallFunction(std::string_view name, std::span<const Value> args) {
  if (const NativeFunction* fn = Find(name)) {
    return (*fn)(args);
  }
  return UndefinedFunction(name, args);
}

Value UndefinedFunction(std::string_view name, std::span<const Value> args) {
  // The arguments are copied into a list for the error; with no arguments the error carries NIL.
  std::vector<Value> copy(args.begin(), args.end());
  auto e = base::MakeError(base::gen::kNoFunc, "BASE", 1001, Upper(name),
                           copy.empty() ? Value() : Value::NewList(std::move(copy)));
  e->can_substitute = true;
  return base::RaiseError(e).value;
}

namespace internal {

Value ArgError(int sub_code, const char* name, std::span<const Value> args) {
  return base::RaiseError(
             base::MakeArgError(sub_code, name, std::vector<Value>(args.begin(), args.end())))
      .value;
}

std::optional<int64_t> ArgInt(const Value& v) {
  return v.IsNumber() ? v.number().ToInt() : std::nullopt;
}

Value StringOverflow(int sub_code, const char* operation, std::span<const Value> args) {
  auto e = base::MakeError(
      base::gen::kStrOverflow, "BASE", sub_code, operation,
      args.empty() ? Value() : Value::NewList(std::vector<Value>(args.begin(), args.end())));
  e->can_substitute = true;
  return base::RaiseError(e).value;
}

}  // namespace internal

}  // namespace tavix::rt::expr
