// A second workstation for tests: the test binary started again as a child process that
// obeys one-line commands on stdin and answers each with one line on stdout. POSIX record
// locks belong to a process, so lock and share conflicts are only visible from another one.
//
// The child is the same test binary started with TAVIX_CHILD=1: instead of running tests it
// runs the command loop (installed before any test runs, after every static initializer, so
// commands registered by any test file are known). Built-in commands, each answered "ok" or
// "err <DOS code>" unless said otherwise:
//   open <id> <path> [shared|exclusive] [ro|rw] [mustexist|create|truncate]
//                      defaults: shared rw mustexist; the File is kept under <id>
//   lock <id> <offset> <length> [exclusive|shared] [nowait|wait]   defaults: exclusive nowait
//   unlock <id> <offset> <length>
//   close <id>
//   delete <path>
//   ping               answers "pong"
//   exit               answers "bye" and ends the child
// An unknown command answers "err unknown command".
#ifndef TAVIX_RT_OS_CHILD_TESTUTIL_H_
#define TAVIX_RT_OS_CHILD_TESTUTIL_H_

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"
#include "rt/os/subprocess.h"

namespace tavix::rt::os {

// What the child keeps between commands.
struct ChildSession {
  std::map<std::string, std::unique_ptr<File>> files;  // by the id given to "open"
  std::map<std::string, std::any> slots;               // free for other modules' commands
};

// A command: receives the words after the command name, returns the answer line.
using ChildCommand =
    std::function<std::string(ChildSession& session, const std::vector<std::string>& args)>;

// Adds a command to the child's loop. Call it from a static initializer of a test file:
//   const bool kRegistered = (RegisterChildCommand("append", AppendCommand), true);
void RegisterChildCommand(const std::string& name, ChildCommand command);

// "ok" for an ok status, "err <DOS code>" otherwise.
std::string ChildReply(const base::Status& status);

// The parent's side: one child process.
class ChildProcess {
 public:
  // Starts the test binary (TAVIX_TEST_BINARY, else this program) as a child and waits until
  // its command loop answers. The child dies with us.
  static base::Result<std::unique_ptr<ChildProcess>> Start();
  // Sends "exit" and waits for the child to end (killing it if it does not).
  ~ChildProcess();

  // Sends one command line and returns the answer; a child that died or did not answer
  // within `timeout_ms` gives an error.
  base::Result<std::string> Call(std::string_view line, int timeout_ms = 20000);
  // Call() for test assertions: the answer, or "<no answer: ...>".
  std::string Ask(std::string_view line, int timeout_ms = 20000);
  // The two halves of Ask(), for a command that waits ("lock ... wait") while this process
  // does something else: Send() returns at once, Receive() gives the answer when it comes.
  base::Status Send(std::string_view line);
  std::string Receive(int timeout_ms = 20000);

 private:
  explicit ChildProcess(std::unique_ptr<Subprocess> process) : process_(std::move(process)) {}
  std::unique_ptr<Subprocess> process_;
};

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_CHILD_TESTUTIL_H_
