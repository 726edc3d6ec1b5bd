// tavix-db print, run as a separate process on the reference table big.dbf.
#include "tools/print_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/rdd_testutil.h"
#include "tools/tool_run_testutil.h"

namespace tavix::tools {
namespace {

using Outcome = testing::ToolOutcome;

// Each test gets a fresh temporary directory holding copies of the reference big.dbf and
// big_name.ntx; Run puts "print" before the arguments and runs the tool as its own process under
// the locale `lang`.
class PrintCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"big.dbf", "big_name.ntx"}) {
      dir_.WriteFile(f, rt::rdd::testing::ReadReference(f));
    }
  }
  // The default C.UTF-8 is a UTF-8 locale, so the listing uses UTF-8 box glyphs; passing "C"
  // selects cp437.
  Outcome Run(std::vector<std::string> args, const std::string& lang = "C.UTF-8") {
    args.insert(args.begin(), "print");
    return testing::RunTavixDb(args, lang);
  }
  std::string P(std::string_view name) { return dir_.Child(name); }

  rt::os::ScopedTempDir dir_;
};

TEST_F(PrintCommandTest, TheRuledListingInUtf8OrInCodePage437) {
  // The field list is matched case-insensitively and with spaces trimmed, and the columns follow
  // the order given; RECNO() <= 3 keeps records 1 to 3.
  const std::vector<std::string> args = {P("big.dbf"), "--fields", "name, Num,DT", "--where",
                                         "RECNO() <= 3"};
  const Outcome utf8 = Run(args);
  ASSERT_EQ(utf8.exit_code, 0) << utf8.out;
  // The header is as wide as the grid: 7 + 22 + 11 = 40 characters, which matches the columns 20 +
  // 1 + 8 + 1 + 10.
  EXPECT_EQ(utf8.out, "big.dbf" + std::string(22, ' ') +
                          "pagina:  1#\n"
                          "────────────────────┬────────┬──────────\n"
                          "NAME                │     NUM│DT        \n"
                          "────────────────────┼────────┼──────────\n"
                          "Berseber            │       0│23-02-2026\n"
                          "ROSMA               │99999999│26-11-1950\n"
                          "SITO                │-9999999│10-09-1954\n"
                          "────────────────────┴────────┴──────────\n");
  const Outcome cp437 = Run(args, "C");
  ASSERT_EQ(cp437.exit_code, 0) << cp437.out;
  // Under cp437 the column separator is the single byte \xB3, not the multi-byte UTF-8 glyph.
  EXPECT_NE(cp437.out.find("Berseber            \xB3       0\xB3"
                           "23-02-2026\n"),
            std::string::npos);
}

TEST_F(PrintCommandTest, IndexOrderAndOutputFile) {
  const Outcome r = Run({P("big.dbf"), "--fields", "NAME", "--order", P("big_name.ntx"), "--where",
                         "RECNO() <= 5", "-o", P("out.txt")});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "");
  const std::string listing = dir_.ReadFile("out.txt");
  const size_t b = listing.find("Berseber"), n = listing.find("NANAR"), ro = listing.find("ROSMA"),
               s = listing.find("SITO"), c = listing.find("calu");
  ASSERT_NE(c, std::string::npos) << listing;
  // The first test shows that record order begins Berseber, ROSMA, SITO, so NANAR appearing
  // between them proves the index order was used.
  EXPECT_TRUE(b < n && n < ro && ro < s && s < c) << listing;
}

TEST_F(PrintCommandTest, ARunawayOrWrongWhereEndsWithAClearError) {
  dir_.WriteFile("out.txt", "old");
  // On record 1, AEVAL over a million elements exceeds the limit of kWhereStepsPerRecord (100,000)
  // steps, so the run fails with exit 1, and out.txt still holds "old" because FILE is replaced
  // only once the listing is complete.
  const Outcome runaway =
      Run({P("big.dbf"), "--where", "LEN(AEVAL(ARRAY(1000000), {|| 1})) > 0", "-o", P("out.txt")});
  EXPECT_EQ(runaway.exit_code, 1);
  EXPECT_NE(runaway.out.find("--where failed at record 1"), std::string::npos) << runaway.out;
  EXPECT_NE(runaway.out.find("BASE/1451"), std::string::npos) << runaway.out;
  EXPECT_EQ(dir_.ReadFile("out.txt"), "old");

  const struct {
    std::vector<std::string> args;
    int code;
    std::string said;
  } cases[] = {
      {{P("big.dbf"), "--where", "NAME"}, 1, "not a logical"},
      {{P("big.dbf"), "--where", "NUM >"}, 2, "Syntax error"},
      {{P("big.dbf"), "--fields", "NAME,NOPE"}, 2, "has no field NOPE"},
      {{P("none.dbf")}, 2, "cannot open"},
      {{"--fields"}, 2, "--fields: 1 required F1,F2 missing"},
  };
  for (const auto& c : cases) {
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.said;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace tavix::tools
