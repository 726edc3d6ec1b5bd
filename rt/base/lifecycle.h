// Program end: the one path by which the program stops, restoring what must be restored
// (terminal mode, locks) first. Modules that change global state register an exit hook.
#ifndef TAVIX_RT_BASE_LIFECYCLE_H_
#define TAVIX_RT_BASE_LIFECYCLE_H_

#include <functional>
#include <string_view>

namespace tavix::rt::base {

// Runs `hook` at program end, newest first. Returns an id for RemoveExitHook.
int AddExitHook(std::function<void()> hook);
void RemoveExitHook(int id);

// Runs the exit hooks once (later calls do nothing) and ends the process with `code`.
[[noreturn]] void Quit(int code);

// Runs the exit hooks now without ending (for a fatal-signal handler that re-raises).
void RunExitHooks();

// The exit code the program will end with when MAIN returns (ERRORLEVEL).
int ErrorLevel();
int SetErrorLevel(int code);

// Replaces Quit() for tests: the function is called instead of ending the process and must
// not return (a test throws). Pass nullptr to restore the real end.
void SetQuitOverrideForTesting(std::function<void(int)> fn);

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_LIFECYCLE_H_
