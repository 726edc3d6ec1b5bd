// Runs a tavix-db subcommand in this process, or the tavix-db program built beside the test
// binary as a separate process.
#ifndef TAVIX_TOOLS_TOOL_RUN_TESTUTIL_H_
#define TAVIX_TOOLS_TOOL_RUN_TESTUTIL_H_

#include <iosfwd>
#include <string>
#include <vector>

#include "rt/os/subprocess.h"
#include "tools/commands.h"

namespace tavix::tools::testing {

struct ToolOutcome {
  std::string out;  // standard output (and error), as they came
  int exit_code = -1;
};

// What a subcommand run in this process printed and returned.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `command` (RunCheck's kind: arguments, output and error streams) on `args`.
Outcome Call(int (*command)(const Args&, std::ostream&, std::ostream&), const Args& args);

// tavix-db with `args`, the locale LANG=`lang`; a start that fails is a test failure. `out`
// holds the standard error too unless `error` says otherwise.
ToolOutcome RunTavixDb(const std::vector<std::string>& args, const std::string& lang = "C.UTF-8",
                       rt::os::ChildStderr error = rt::os::ChildStderr::kToOutput);

}  // namespace tavix::tools::testing

#endif  // TAVIX_TOOLS_TOOL_RUN_TESTUTIL_H_
