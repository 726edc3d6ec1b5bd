/*
 * Keeps the exit hooks, the error level and the test quit override in one function-local Hooks
 * shared by all calls. Hook ids start at 1 and are never reused. RunExitHooks runs the hooks once,
 * newest first, and Quit runs them before std::exit.
 */
#include "rt/base/lifecycle.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace tavix::rt::base {

namespace {

struct Hooks {
  std::vector<std::pair<int, std::function<void()>>> list;
  int next_id = 1;
  bool ran = false;
  int error_level = 0;
  std::function<void(int)> quit_override;
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

}  // namespace

int AddExitHook(std::function<void()> hook) {
  int id = hooks().next_id++;
  hooks().list.emplace_back(id, std::move(hook));
  return id;
}

// An unknown or already removed id is ignored.
void RemoveExitHook(int id) {
  auto& list = hooks().list;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->first == id) {
      list.erase(it);
      return;
    }
  }
}

void RunExitHooks() {
  Hooks& h = hooks();
  if (h.ran) {
    return;
  }
  h.ran = true;
  // Newest first; a hook may not add hooks.
  auto list = std::move(h.list);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    it->second();
  }
}

void Quit(int code) {
  if (hooks().quit_override) {
    hooks().quit_override(code);
  }
  RunExitHooks();
  std::exit(code);
}

int ErrorLevel() { return hooks().error_level; }

int SetErrorLevel(int code) { return std::exchange(hooks().error_level, code); }

void SetQuitOverrideForTesting(std::function<void(int)> fn) {
  hooks().quit_override = std::move(fn);
  // Resetting ran lets a later test's Quit path run the hooks again.
  hooks().ran = false;
}

}  // namespace tavix::rt::base
