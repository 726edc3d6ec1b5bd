// tavix-db eval, run as a separate process: lines in, lines out, exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rt/os/subprocess.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/rdd_testutil.h"

namespace tavix::tools {
namespace {

std::string ToolPath() {
  const char* self = std::getenv("TAVIX_TEST_BINARY");
  std::string path = self != nullptr ? self : "tools_tests";
  size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/tavix-db";
}

struct Outcome {
  std::vector<std::string> lines;
  int exit_code = -1;
};

// Runs tavix-db (or `program`) with `args`, feeding `input` lines and reading
// `expected_lines` lines.
Outcome RunTool(const std::vector<std::string>& args, const std::vector<std::string>& input,
                size_t expected_lines, const std::string& program = ToolPath()) {
  Outcome out;
  auto child = rt::os::Subprocess::Start(program, args, {});
  EXPECT_TRUE(child.ok()) << program;
  if (!child.ok()) {
    return out;
  }
  for (const std::string& line : input) {
    EXPECT_TRUE(child.value()->WriteLine(line).ok());
  }
  // Generous: only a hung child waits this long, and a loaded machine (the sanitizer build
  // beside the tests) makes the out-of-memory run take seconds.
  constexpr int kTimeoutMs = 60000;
  for (size_t i = 0; i < expected_lines; ++i) {
    auto line = child.value()->ReadLine(kTimeoutMs);
    if (!line.ok()) {
      break;
    }
    out.lines.push_back(line.value());
  }
  auto code = child.value()->Wait(kTimeoutMs);
  out.exit_code = code.ok() ? code.value() : -1;
  return out;
}

TEST(EvalCommand, EvaluatesLinesFromStandardInput) {
  Outcome r = RunTool(
      {"eval"},
      {"1+1", "\"a\" + CHR(9) + CHR(130)", "0d20240305", ".T.", "{1, \"x\", {}}", "NIL", "{|| 1}",
       "10/3", "1/0", "1 +", "UPPER(\"\xC3\xA8x\")", "\"abc\" = \"ab\"", "DTOC(CTOD(\"5-3-24\"))"},
      13);
  std::vector<std::string> expected = {
      "N\t         2",
      "C\t\"a\\x09\xC3\xA9\"",
      "D\t20240305",
      "L\t.T.",
      "A\t{         1,\"x\",{}}",
      "U\tNIL",
      "B\tBLOCK",
      "N\t         3.333333333",
      "ERR\t5\tBASE\t1340\tZero divisor",
      "ERR\t7\tBASE\t1449\tSyntax error at column 4: expected an operand, "
      "found the end of the "
      "text",
      "C\t\"\xC3\xA8X\"",
      "L\t.F.",
      "C\t\"05-03-2024\"",
  };
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.exit_code, 1);
}

TEST(EvalCommand, ArgumentsAndOptions) {
  Outcome ok = RunTool({"eval", "--exact-off", "\"abc\" = \"ab\"", "STRZERO(5, 3)"}, {}, 2);
  EXPECT_EQ(ok.lines, (std::vector<std::string>{"L\t.T.", "C\t\"005\""}));
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(RunTool({"eval", "--table", "CUST.DBF", "NAME"}, {}, 0).exit_code, 2);
  EXPECT_EQ(RunTool({"eval", "--bogus"}, {}, 0).exit_code, 2);
}

// With --table the expressions see the table's first record, read-only.
TEST(EvalCommand, TableGivesTheFirstRecord) {
  std::string types = rt::rdd::testing::ReferencePath("types.dbf");
  Outcome r = RunTool({"eval", "--table", types, "C10", "N12", "RECNO()", "LEN(M)", "DBSKIP()",
                       "C10", "LASTREC()", "FIELDPUT(1, \"x\")"},
                      {}, 8);
  std::vector<std::string> expected = {"C\t\"          \"",
                                       "N\t        0.00",
                                       "N\t         1",
                                       "N\t         0",
                                       "U\tNIL",
                                       "C\t\"          \"",
                                       "N\t        40",
                                       "ERR\t39\tDBFNTX\t1025\tWrite not allowed"};
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.exit_code, 1);
}

// With --index the expressions run in the index order, the last index controlling.
TEST(EvalCommand, IndexesGiveSeeksAndSkipsInKeyOrder) {
  std::string types = rt::rdd::testing::ReferencePath("types.dbf");
  Outcome r =
      RunTool({"eval", "--table", types, "--index", rt::rdd::testing::ReferencePath("typ_c.ntx"),
               "--index", rt::rdd::testing::ReferencePath("typ_n.ntx"), "INDEXORD()", "DBSEEK(42)",
               "FOUND()", "RECNO()", "DBSKIP()", "RECNO()", "DBSEEK(5)", "EOF()"},
              {}, 8);
  std::vector<std::string> expected = {"N	         2", "L	.T.", "L	.T.",
                                       "N	        20", "U	NIL", "N	        21",
                                       "L	.F.",        "L	.T."};
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(RunTool({"eval", "--index", "X.ntx", "1"}, {}, 0).exit_code, 2);
}

// An evaluation out of memory (its lists passing the budget, or the memory itself running out
// under a small address-space limit) prints its error line and ends the run with exit 2.
TEST(EvalCommand, OutOfMemoryEndsTheRun) {
  Outcome budget =
      RunTool({"eval", "AFILL(ARRAY(1000000), REPLICATE('x', 16000000))", "1 + 1"}, {}, 2);
  EXPECT_EQ(budget.lines, (std::vector<std::string>{
                              "ERR\t11\tBASE\t1452\tMemory low: the lists of one evaluation "
                              "would pass 1024 MB"}));
  EXPECT_EQ(budget.exit_code, 2);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
#endif
  Outcome real =
      RunTool({"-c", "ulimit -v 400000 && exec \"$0\" eval \"$1\" \"1 + 1\"", ToolPath(),
               "(A := ARRAY(40), AEVAL(A, {|v, i| A[i] := REPLICATE('x', 16000000)}), 0)"},
              {}, 2, "/bin/sh");
  EXPECT_EQ(real.lines,
            (std::vector<std::string>{"ERR\t11\tBASE\t1452\tMemory low: out of memory"}));
  EXPECT_EQ(real.exit_code, 2);
}

}  // namespace
}  // namespace tavix::tools
