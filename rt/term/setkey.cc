/*
 * Keeps one process-wide table of key handlers and a list of keys whose handlers are executing.
 * RunKeyHandler checks readiness, copies the handler, marks its key through RunningGuard, then
 * evaluates it. The guard's destructor removes the mark even when Eval throws.
 */
#include "rt/term/setkey.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavix::rt::term {

namespace {

using base::Value;

struct KeyTable {
  std::map<int, Value> handlers;
  std::vector<int> running;  // keys whose handler is on the call stack
};

KeyTable& table() {
  static KeyTable t;
  return t;
}

bool Running(int key) {
  const auto& r = table().running;
  return std::find(r.begin(), r.end(), key) != r.end();
}

// Marks a key's handler as running for the lifetime of the guard.
class RunningGuard {
 public:
  explicit RunningGuard(int key) : key_(key) { table().running.push_back(key); }
  ~RunningGuard() {
    auto& r = table().running;
    // Removes the most recent entry for this key, matching the push order of nested runs.
    auto it = std::find(r.rbegin(), r.rend(), key_);
    if (it != r.rend()) {
      r.erase(std::next(it).base());
    }
  }
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;

 private:
  int key_;
};

}  // namespace

Value SETKEY(int key) {
  auto it = table().handlers.find(key);
  return it == table().handlers.end() ? Value() : it->second;
}

Value SETKEY(int key, Value block) {
  Value previous = SETKEY(key);
  // For key 0 or a non-evaluator value the call only reads: SETKEY(k, "x") returns and keeps the
  // current handler.
  if (key == 0 || !(block.IsNil() || block.IsBlock())) {
    return previous;
  }
  if (block.IsNil()) {
    table().handlers.erase(key);
  } else {
    table().handlers[key] = std::move(block);
  }
  return previous;
}

bool KeyHandlerReady(int key) { return !SETKEY(key).IsNil() && !Running(key); }

std::optional<Value> RunKeyHandler(int key, std::string_view procedure, int line,
                                   std::string_view variable) {
  if (!KeyHandlerReady(key)) {
    return std::nullopt;
  }
  Value handler = SETKEY(key);  // held: the handler may change its own entry
  // The guard is declared after the copy, so it is destroyed first: the key unblocks as Eval
  // returns or throws, while handler is still alive.
  RunningGuard guard(key);
  return base::Eval(
      handler, {Value(std::string(procedure)), Value::Int(line), Value(std::string(variable))});
}

void ClearKeyHandlers() { table().handlers.clear(); }

}  // namespace tavix::rt::term
