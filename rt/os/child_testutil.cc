// The child workstation: its command loop (in the child) and ChildProcess (in the parent).
#include "rt/os/child_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "rt/os/env.h"

namespace tavix::rt::os {
namespace {

// The child prints this line once its commands are registered; Start reads and drops every line
// before it.
constexpr char kReady[] = "TAVIX-CHILD-READY";
// Timeout for each line read while waiting for that marker.
constexpr int kStartTimeoutMs = 30000;

// Allocated on first use and never freed, so RegisterChildCommand works from any static
// initializer and the map outlives every other static.
std::map<std::string, ChildCommand>& Registry() {
  static auto* registry = new std::map<std::string, ChildCommand>;
  return *registry;
}

// Accepts only a nonempty run of decimal digits.
bool ParseNumber(const std::string& text, uint64_t* out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *out = std::stoull(text);
  return true;
}

// Searches from `from` on, so option words may come in any order.
bool Has(const std::vector<std::string>& args, size_t from, std::string_view word) {
  for (size_t i = from; i < args.size(); ++i) {
    if (args[i] == word) {
      return true;
    }
  }
  return false;
}

// args are id, path, then option words; "create" is checked before "truncate", so with both it
// opens or creates, and with neither the OpenOptions default stands. Reusing an id replaces, and
// so closes, the File held under it.
std::string OpenCommand(ChildSession& session, const std::vector<std::string>& args) {
  if (args.size() < 2) {
    return "err usage: open <id> <path> [options]";
  }
  OpenOptions options;
  options.share = Has(args, 2, "exclusive") ? Share::kExclusive : Share::kShared;
  options.access = Has(args, 2, "ro") ? Access::kReadOnly : Access::kReadWrite;
  if (Has(args, 2, "create")) {
    options.disposition = Disposition::kOpenOrCreate;
  } else if (Has(args, 2, "truncate")) {
    options.disposition = Disposition::kCreateOrTruncate;
  }
  base::Result<std::unique_ptr<File>> file = DefaultFileSystem().Open(args[1], options);
  if (!file.ok()) {
    return ChildReply(file.status());
  }
  session.files[args[0]] = std::move(*file);
  return "ok";
}

// "lock" and "unlock": <id> <offset> <length> ...
std::string RangeCommand(ChildSession& session, const std::vector<std::string>& args, bool lock) {
  uint64_t offset = 0;
  uint64_t length = 0;
  // Both offset and length must be plain decimal numbers; option words start at args[3].
  if (args.size() < 3 || !ParseNumber(args[1], &offset) || !ParseNumber(args[2], &length)) {
    return "err usage: lock|unlock <id> <offset> <length>";
  }
  auto it = session.files.find(args[0]);
  if (it == session.files.end()) {
    return "err no such file id";
  }
  if (!lock) {
    return ChildReply(it->second->Unlock(offset, length));
  }
  // Without options the lock is exclusive and does not wait.
  LockMode mode = Has(args, 3, "shared") ? LockMode::kShared : LockMode::kExclusive;
  Wait wait = Has(args, 3, "wait") ? Wait::kYes : Wait::kNo;
  return ChildReply(it->second->Lock(offset, length, mode, wait));
}

// The built-in commands; a command registered under the same name wins.
void RegisterBuiltins() {
  using Args = const std::vector<std::string>&;
  auto& r = Registry();
  r.try_emplace("open", OpenCommand);
  r.try_emplace("lock", [](ChildSession& s, Args args) { return RangeCommand(s, args, true); });
  r.try_emplace("unlock", [](ChildSession& s, Args args) { return RangeCommand(s, args, false); });
  // erase returns 1 only when the id was held, and dropping the File closes it.
  r.try_emplace("close", [](ChildSession& s, Args args) -> std::string {
    return !args.empty() && s.files.erase(args[0]) == 1 ? "ok" : "err no such file id";
  });
  r.try_emplace("delete", [](ChildSession&, Args args) -> std::string {
    return args.empty() ? "err usage: delete <path>"
                        : ChildReply(DefaultFileSystem().Delete(args[0]));
  });
  r.try_emplace("ping", [](ChildSession&, Args) -> std::string { return "pong"; });
}

// Each input line splits on whitespace into a command word and its arguments, and each command
// gets exactly one reply line.
void RunChildLoop() {
  RegisterBuiltins();
  // std::endl flushes, so the parent sees the marker while the child waits for input.
  std::cout << kReady << std::endl;
  ChildSession session;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
      words.push_back(w);
    }
    // Blank lines get no reply.
    if (words.empty()) {
      continue;
    }
    // "bye" answers the destructor's exit and ends the loop.
    if (words[0] == "exit") {
      std::cout << "bye" << std::endl;
      break;
    }
    auto it = Registry().find(words[0]);
    std::string reply = it == Registry().end()
                            ? "err unknown command"
                            : it->second(session, {words.begin() + 1, words.end()});
    std::cout << reply << std::endl;
  }
}

// Runs the loop at the start of RUN_ALL_TESTS, when every static initializer (and so every
// RegisterChildCommand) has run, and ends the process before any test.
class ChildModeListener : public ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest& /*unit_test*/) override {
    RunChildLoop();
    std::exit(0);
  }
};

// Runs during static initialization; only with TAVIX_CHILD set to "1" is the listener added, so
// ordinary test runs are untouched.
const bool kChildModeInstalled = [] {
  if (GetEnv("TAVIX_CHILD") == std::optional<std::string>("1")) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ChildModeListener);
  }
  return true;
}();

}  // namespace

void RegisterChildCommand(const std::string& name, ChildCommand command) {
  Registry()[name] = std::move(command);
}

// A failure becomes "err" and the status's os_code as a decimal number, which tests compare with
// the code they expect.
std::string ChildReply(const base::Status& status) {
  return status.ok() ? "ok" : "err " + std::to_string(status.os_code());
}

base::Result<std::unique_ptr<ChildProcess>> ChildProcess::Start() {
  // TAVIX_TEST_BINARY overrides the binary; the filter "-*" excludes every test, and TAVIX_CHILD=1
  // turns on the child loop.
  std::string binary = GetEnv("TAVIX_TEST_BINARY").value_or(SelfExecutablePath());
  TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<Subprocess> process,
                         Subprocess::Start(binary, {"--gtest_filter=-*"}, {"TAVIX_CHILD=1"}));
  // Anything the test framework prints first is skipped.
  for (;;) {
    TAVIX_ASSIGN_OR_RETURN(std::string line, process->ReadLine(kStartTimeoutMs));
    if (line == kReady) {
      break;
    }
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(process)));
}

// Asks the child to leave and reads its bye, then waits; each step is bounded by 5000 ms and any
// failure is ignored, since a destructor cannot report it.
ChildProcess::~ChildProcess() {
  if (process_->WriteLine("exit").ok()) {
    (void)process_->ReadLine(5000);
  }
  (void)process_->Wait(5000);
}

// Pairs one line out with the next line in; a command that sends no reply would leave its answer
// for the next call to read.
base::Result<std::string> ChildProcess::Call(std::string_view line, int timeout_ms) {
  TAVIX_RETURN_IF_ERROR(process_->WriteLine(line));
  return process_->ReadLine(timeout_ms);
}

// A failure becomes text in angle brackets so tests can compare the answer as a string.
std::string ChildProcess::Ask(std::string_view line, int timeout_ms) {
  base::Result<std::string> answer = Call(line, timeout_ms);
  return answer.ok() ? *answer : "<no answer: " + answer.status().ToString() + ">";
}

// Send and Receive split Call in two, for commands whose reply comes later, such as a lock that
// waits.
base::Status ChildProcess::Send(std::string_view line) { return process_->WriteLine(line); }

std::string ChildProcess::Receive(int timeout_ms) {
  base::Result<std::string> answer = process_->ReadLine(timeout_ms);
  return answer.ok() ? *answer : "<no answer: " + answer.status().ToString() + ">";
}

}  // namespace tavix::rt::os
