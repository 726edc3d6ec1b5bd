/*
 * Tests RunMeasured with three /bin/sh commands and one program that does not exist, all run
 * together. Each shell case checks its own exit code and output file: a plain exit 3, a variable
 * passed through extra_env, and a read from the empty /dev/null stdin followed by SIGKILL,
 * expected as 128 + 9. The missing program must report 127, the child's code when execve fails.
 */
#include "rt/os/subprocess.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::os {
namespace {

// Several programs run together: each one's exit code, output file and memory are its own.
TEST(RunMeasuredTest, EachCommandReportsItsOwnEnd) {
  ScopedTempDir dir;
  struct Case {
    std::vector<std::string> args;  // for /bin/sh
    std::vector<std::string> env;
    int exit_code;
    std::string output;  // what its output file holds
  };
  const std::vector<Case> cases = {
      {{"-c", "echo one; exit 3"}, {}, 3, "one\n"},
      {{"-c", "echo \"$TAVIX_RUN_NOTE\""}, {"TAVIX_RUN_NOTE=two"}, 0, "two\n"},
      {{"-c", "read x; echo \"[$x]\"; kill -9 $$"}, {}, 128 + 9, "[]\n"},  // stdin is empty
  };
  std::vector<MeasuredCommand> commands;
  for (size_t i = 0; i < cases.size(); ++i) {
    commands.push_back({.program = "/bin/sh",
                        .args = cases[i].args,
                        .extra_env = cases[i].env,
                        .output_path = dir.Child("out" + std::to_string(i))});
  }
  // With output_path "" its output goes to /dev/null. The whole run must still succeed, because a
  // failed execve shows up only as exit code 127, not as an error.
  commands.push_back(
      {.program = dir.Child("no-such-program"), .args = {}, .extra_env = {}, .output_path = ""});
  base::Result<std::vector<MeasuredRun>> runs = RunMeasured(commands);
  ASSERT_TRUE(runs.ok()) << runs.status().ToString();
  ASSERT_EQ(runs->size(), commands.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*runs)[i].exit_code, cases[i].exit_code);
    EXPECT_EQ(dir.ReadFile("out" + std::to_string(i)), cases[i].output);
    EXPECT_GT((*runs)[i].peak_kb, 0);
    EXPECT_GE((*runs)[i].wall_seconds, 0.0);
    EXPECT_GE((*runs)[i].cpu_seconds, 0.0);
    EXPECT_LE((*runs)[i].cpu_seconds, (*runs)[i].wall_seconds * 2 + 0.1);
  }
  EXPECT_EQ(runs->back().exit_code, 127);
}

}  // namespace
}  // namespace tavix::rt::os
