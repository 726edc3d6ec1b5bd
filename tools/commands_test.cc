// tavix-db as scripts see it: the exit code of every subcommand on sound files, on damaged
// ones, on a usage error and on a missing file, and --help of every subcommand.
#include "tools/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "rt/os/file.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/dbf_table.h"
#include "rt/station/station_table.h"
#include "tools/tool_run_testutil.h"

namespace tavix::tools {
namespace {

using rt::os::ChildStderr;

class CommandsTest : public ::testing::Test {
 protected:
  std::string P(std::string_view name) { return dir_.Child(name); }
  testing::ToolOutcome Run(const Args& args, ChildStderr error = ChildStderr::kToOutput) {
    return testing::RunTavixDb(args, "C.UTF-8", error);
  }
  // Runs `args`, which must succeed.
  void Prepare(const Args& args) {
    const testing::ToolOutcome r = Run(args);
    ASSERT_EQ(r.exit_code, kExitOk) << r.out;
  }
  // A copy of `from` with `bytes` written at `offset`.
  void Damage(std::string_view from, std::string_view to, size_t offset, std::string_view bytes) {
    std::string content = dir_.ReadFile(from);
    ASSERT_LE(offset + bytes.size(), content.size());
    content.replace(offset, bytes.size(), bytes);
    dir_.WriteFile(to, content);
  }

  rt::os::ScopedTempDir dir_;
};

// 0 fine, 1 damage or difference found, 2 usage error or a file that cannot be opened, for
// every subcommand; the cases run in order, since some prepare the files of the next.
TEST_F(CommandsTest, ExitCodesOfEverySubcommand) {
  // T.DBF: NAME C(10), N N(5); 3 records: header 32 + 2 * 32 + 2 = 98, records of 16 bytes.
  Prepare({"create", P("T.DBF"), "NAME:C:10", "N:N:5"});
  dir_.WriteFile("rows.csv", "NAME,N\r\nanna,1\r\nbruno,2\r\ncarla,3\r\n");
  Prepare({"import", P("T"), P("rows.csv")});
  Prepare({"index", P("T"), P("T.NTX"), "NAME"});
  std::filesystem::copy_file(P("T.DBF"), P("P.DBF"));
  std::filesystem::copy_file(P("T.DBF"), P("IMP.DBF"));
  Damage("T.DBF", "VBAD.DBF", 0, "\x8B");    // a version byte of no format
  Damage("T.DBF", "BAD.DBF", 4, "\x09");     // the header's record count
  Damage("T.DBF", "REP.DBF", 98 + 11, "x");  // a number repair cannot mend
  Damage("T.NTX", "BAD.NTX", 1024, std::string(64, '\xFF'));
  std::filesystem::create_directories(P("dict"));
  std::filesystem::copy_file(P("T.DBF"), P("dict/T.DBF"));
  ASSERT_TRUE(rt::rdd::DbfTable::Create(rt::os::DefaultFileSystem(), P("INOUTLOG.DBF"),
                                        rt::station::StationFields())
                  .ok());

  struct Case {
    Args args;
    int code;
    bool partial = false;  // the output of what could be done comes before the error
  };
  const Case cases[] = {
      {{"eval", "1 + 1"}, kExitOk},
      {{"eval", "--bogus"}, kExitUsage},
      {{"eval", "--table", P("NONE"), "1"}, kExitUsage},

      {{"create", P("NEW"), "A:C:3"}, kExitOk},
      {{"create", P("X")}, kExitUsage},
      {{"create", P("none/X"), "A:C:3"}, kExitUsage},

      {{"info", P("T")}, kExitOk},
      {{"info", P("VBAD")}, kExitDamage},
      {{"info"}, kExitUsage},
      {{"info", P("NONE")}, kExitUsage},

      {{"export", P("T")}, kExitOk},
      {{"export", P("VBAD")}, kExitDamage},
      {{"export", P("T"), "--codepage"}, kExitUsage},
      {{"export", P("NONE")}, kExitUsage},

      {{"import", P("IMP"), P("rows.csv")}, kExitOk},
      {{"import", P("IMP")}, kExitUsage},
      {{"import", P("NONE"), P("rows.csv")}, kExitUsage},

      {{"pack", P("P")}, kExitOk},
      {{"pack"}, kExitUsage},
      {{"pack", P("NONE")}, kExitUsage},

      {{"check", P("T"), P("T.NTX")}, kExitOk},
      {{"check", P("BAD")}, kExitDamage},
      {{"check", P("T"), P("BAD.NTX")}, kExitDamage},
      {{"check", P("T"), "--bogus"}, kExitUsage},
      {{"check", P("NONE")}, kExitUsage},
      {{"check", P("T"), P("NONE.NTX")}, kExitUsage, true},

      {{"repair", P("T")}, kExitOk},
      {{"repair", P("REP")}, kExitDamage},
      {{"repair", P("T"), "--key", "NAME"}, kExitUsage},
      {{"repair", P("NONE")}, kExitUsage},

      {{"index", P("T"), P("T2.NTX"), "N"}, kExitOk},
      {{"index", P("T"), P("T2.NTX")}, kExitUsage},
      {{"index", P("NONE"), P("T3.NTX"), "N"}, kExitUsage},

      {{"reindex", P("T"), P("T2.NTX")}, kExitOk},
      {{"reindex", P("T")}, kExitUsage},
      {{"reindex", P("NONE"), P("T2.NTX")}, kExitUsage},

      {{"keys", P("T.NTX")}, kExitOk},
      {{"keys", P("T.NTX"), "--table", P("T")}, kExitOk},
      {{"keys", P("BAD.NTX")}, kExitDamage},
      {{"keys", P("T.NTX"), P("T2.NTX")}, kExitUsage},
      {{"keys", P("NONE.NTX")}, kExitUsage},

      {{"locks", P("T"), P("T.NTX")}, kExitOk},
      {{"locks"}, kExitUsage},
      {{"locks", P("NONE")}, kExitUsage},

      {{"print", P("T"), "--fields", "NAME"}, kExitOk},
      {{"print", P("T"), "--fields"}, kExitUsage},
      {{"print", P("NONE")}, kExitUsage},

      {{"backup", dir_.path(), "--to", P("copies")}, kExitOk},
      {{"backup"}, kExitUsage},
      {{"backup", P("none")}, kExitUsage},

      {{"log", dir_.path()}, kExitOk},
      {{"log", dir_.path(), "--lines", "x"}, kExitUsage},
      {{"log", P("none")}, kExitUsage},

      {{"stru", P("dict")}, kExitOk},
      {{"stru", P("dict"), P("dict")}, kExitUsage},
      {{"stru", P("none")}, kExitUsage},

      {{"compare", P("dict")}, kExitOk},
      {{"compare"}, kExitUsage},
      {{"compare", P("none")}, kExitUsage},

      {{"align", P("dict"), "--dry-run"}, kExitOk},
      {{"align", P("dict"), "--force"}, kExitUsage},
      {{"align", P("none")}, kExitUsage},
  };
  std::set<std::string> tried;
  for (const Case& c : cases) {
    const testing::ToolOutcome r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.code) << ::testing::PrintToString(c.args) << "\n" << r.out;
    // Usage and open errors say why on standard error, and nothing on standard output.
    if (c.code == kExitUsage && !c.partial) {
      const testing::ToolOutcome out_only = Run(c.args, ChildStderr::kDiscarded);
      EXPECT_EQ(out_only.out, "") << ::testing::PrintToString(c.args);
      EXPECT_NE(r.out, "") << ::testing::PrintToString(c.args);
    }
    tried.insert(c.args[0]);
  }
  // A table that no longer matches the dictionary: a difference, exit 1.
  Prepare({"create", P("dict/T"), "NAME:C:12", "--force"});
  EXPECT_EQ(Run({"compare", P("dict")}).exit_code, kExitDamage);
  for (const Command& c : Commands()) {
    EXPECT_TRUE(tried.contains(std::string(c.name))) << c.name << " has no case";
  }
  EXPECT_EQ(Run({"nosuchcommand"}).exit_code, kExitUsage);
  EXPECT_EQ(Run({}).exit_code, kExitUsage);
}

// COMMAND --help: the command's usage line and options on standard output alone, exit 0;
// tavix-db --help lists every subcommand.
TEST_F(CommandsTest, EverySubcommandHasHelp) {
  const testing::ToolOutcome all = Run({"--help"}, ChildStderr::kDiscarded);
  EXPECT_EQ(all.exit_code, kExitOk);
  for (const Command& c : Commands()) {
    EXPECT_NE(all.out.find("\n  " + std::string(c.synopsis) + " "), std::string::npos) << c.name;
    const testing::ToolOutcome out_only =
        Run({std::string(c.name), "--help"}, ChildStderr::kDiscarded);
    EXPECT_EQ(out_only.exit_code, kExitOk) << c.name;
    EXPECT_TRUE(out_only.out.starts_with("usage: tavix-db " + std::string(c.synopsis) + "\n" +
                                         std::string(c.summary) + "\n"))
        << out_only.out;
    EXPECT_NE(out_only.out.find("-h,--help"), std::string::npos) << out_only.out;
    // Nothing on standard error: the output with it is the same.
    EXPECT_EQ(Run({std::string(c.name), "--help"}).out, out_only.out) << c.name;
  }
}

}  // namespace
}  // namespace tavix::tools
