// Runs the tavix-db program built beside the test binary as a separate process.
#ifndef TAVIX_TOOLS_TOOL_RUN_TESTUTIL_H_
#define TAVIX_TOOLS_TOOL_RUN_TESTUTIL_H_

#include <string>
#include <vector>

namespace tavix::tools::testing {

struct ToolOutcome {
  std::string out;  // standard output and error, as they came
  int exit_code = -1;
};

// tavix-db with `args`, the locale LANG=`lang`; a start that fails is a test failure.
ToolOutcome RunTavixDb(const std::vector<std::string>& args, const std::string& lang = "C.UTF-8");

}  // namespace tavix::tools::testing

#endif  // TAVIX_TOOLS_TOOL_RUN_TESTUTIL_H_
