/*
 * One table-driven test: each case's words go through ParseCommandLine and every flag plus the
 * word list is compared; then the exact version text and the first usage line are checked.
 */
#include "app/options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavix::app {
namespace {

TEST(CommandLine, OptionsAreTakenOutAndTheOtherWordsKeptInOrder) {
  struct Case {
    std::vector<const char*> argv;
    bool help, version, mono, silent;
    std::vector<std::string> args;
    // Declared last with a default, so the cases that do not set it can leave it out.
    bool config = false;
  };
  // Cases include options before, between and after words; unknown options dropped; and --help
  // beside a word that is still kept.
  const Case cases[] = {
      {{}, false, false, false, false, {}},
      {{"STRU"}, false, false, false, false, {"STRU"}},
      {{"--mono", "stru", "--silent"}, false, false, true, true, {"stru"}},
      {{"--bogus", "-x", "uno", "due"}, false, false, false, false, {"uno", "due"}},
      {{"--version"}, false, true, false, false, {}},
      {{"x", "--help"}, true, false, false, false, {"x"}},
      {{"--config"}, false, false, false, false, {}, true},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.argv);
    EXPECT_EQ(cl.help, c.help);
    EXPECT_EQ(cl.version, c.version);
    EXPECT_EQ(cl.mono, c.mono);
    EXPECT_EQ(cl.silent, c.silent);
    EXPECT_EQ(cl.args, c.args);
    EXPECT_EQ(cl.config, c.config);
  }
  EXPECT_EQ(VersionText(), "TAVIX 12.0\n");
  // rfind with position 0 returns 0 only when the text starts with that line.
  EXPECT_EQ(UsageText().rfind(
                "usage: tavix [STRU] [--mono] [--silent] [--config] [--help] [--version]\n", 0),
            0u);
}

}  // namespace
}  // namespace tavix::app
