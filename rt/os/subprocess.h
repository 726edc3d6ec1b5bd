// A child process spoken to through its standard input and output, by lines or as raw bytes.
// Tests use it to run a second "workstation" (POSIX record locks belong to a process, so only
// another process can see them conflict); the runtime runs helper programs with it (the
// system clipboard's tools). Programs are started directly, never through a shell. The child
// is killed when the parent process dies.
#ifndef TAVIX_RT_OS_SUBPROCESS_H_
#define TAVIX_RT_OS_SUBPROCESS_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"

namespace tavix::rt::os {

// Where a child's standard error goes.
enum class ChildStderr {
  kShared,     // to ours
  kDiscarded,  // to /dev/null: a helper program must not write over the full-screen terminal
  kToOutput,   // into the same socket as its standard output, to be read with it
};

class Subprocess {
 public:
  // Starts `program` (a path) with `args` (argv[1..]) and this process's environment plus
  // `extra_env` entries ("NAME=value"). Its stdin and stdout are a socket to us; stderr goes
  // where `stderr_to` says.
  static base::Result<std::unique_ptr<Subprocess>> Start(
      const std::string& program, const std::vector<std::string>& args,
      const std::vector<std::string>& extra_env, ChildStderr stderr_to = ChildStderr::kShared);
  // Kills the child if it still runs, and reaps it.
  ~Subprocess();
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  // Sends `line` and a newline.
  base::Status WriteLine(std::string_view line);
  // Sends `data` as it is.
  base::Status Write(std::string_view data);
  // Closes the child's input (it reads end of file).
  void CloseInput();
  // Everything the child writes until it closes its output; kIo when that takes longer than
  // `timeout_ms`.
  base::Result<std::string> ReadToEnd(int timeout_ms);
  // The next line from the child, without its newline. kIo when the child closed its output
  // or nothing came within `timeout_ms`.
  base::Result<std::string> ReadLine(int timeout_ms);
  // Closes the child's input and waits up to `timeout_ms` for it to end, then kills it.
  // Returns its exit code (128 + the signal number when a signal ended it).
  base::Result<int> Wait(int timeout_ms);
  void Kill();

 private:
  Subprocess(int pid, int fd) : pid_(pid), fd_(fd) {}

  int pid_;
  int fd_;  // our end of the socket pair that is the child's stdin and stdout
  bool input_closed_ = false;
  std::string buffer_;
  bool reaped_ = false;
  int exit_code_ = 0;
};

// One program of a measured run: its arguments, extra environment entries ("NAME=value") and
// the file its standard output goes to (created or emptied; "" = /dev/null). Its standard
// input is /dev/null; its standard error is ours.
struct MeasuredCommand {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> extra_env;
  std::string output_path;
};

// How one program of a measured run ended.
struct MeasuredRun {
  int exit_code = 0;        // 128 + the signal number when a signal ended it
  double wall_seconds = 0;  // from the start of the run until its end was seen (in order)
  int64_t peak_kb = 0;      // its peak resident memory
  double cpu_seconds = 0;   // processor time it used, user and system
};

// Starts every command at once and waits for all of them to end: the benchmarks' way of
// timing a whole process and reading its peak memory. An error when one cannot be started
// (those already started are waited for).
base::Result<std::vector<MeasuredRun>> RunMeasured(const std::vector<MeasuredCommand>& commands);

// The path of the running program.
std::string SelfExecutablePath();

// The path of the executable `name` found in the directories of `search_path` (a PATH value,
// entries separated by ':'; an empty entry is the current directory); nullopt when none.
// A name holding '/' is returned as it is when it is executable.
std::optional<std::string> FindProgram(std::string_view name, std::string_view search_path);

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_SUBPROCESS_H_
