/*
 * Runs tavix-db commands for tests: Call runs a command function in this process with string
 * streams, and RunTavixDb starts the tavix-db program beside the test binary under a chosen
 * locale, then collects its output and exit code.
 */
#include "tools/tool_run_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "rt/os/subprocess.h"

namespace tavix::tools::testing {

Outcome Call(int (*command)(const Args&, std::ostream&, std::ostream&), const Args& args) {
  std::ostringstream out, err;
  const int code = command(args, out, err);
  return {code, out.str(), err.str()};
}

ToolOutcome RunTavixDb(const std::vector<std::string>& args, const std::string& lang,
                       rt::os::ChildStderr error) {
  const char* self = std::getenv("TAVIX_TEST_BINARY");
  const std::string path = self != nullptr ? self : "tools/tools_tests";
  // With no '/', rfind gives npos and npos + 1 wraps to 0, so the bare "tavix-db" is used.
  const std::string tool = path.substr(0, path.rfind('/') + 1) + "tavix-db";
  // Emptying LC_ALL and LC_CTYPE leaves LANG alone to pick the locale.
  auto child =
      rt::os::Subprocess::Start(tool, args, {"LANG=" + lang, "LC_ALL=", "LC_CTYPE="}, error);
  ToolOutcome r;
  if (!child.ok()) {
    ADD_FAILURE() << tool;
    return r;
  }
  (*child)->CloseInput();
  auto out = (*child)->ReadToEnd(20000);
  auto code = (*child)->Wait(20000);
  // A failed read or wait gives "<no output>" or -1 rather than ending the test.
  r.out = out.ok() ? *out : "<no output>";
  r.exit_code = code.ok() ? *code : -1;
  return r;
}

}  // namespace tavix::tools::testing
