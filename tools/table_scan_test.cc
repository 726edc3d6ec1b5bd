// tavix-db check on memo pointers that share or overlap memos, bad next free blocks, and the
// runs a stopped pack leaves twice.
#include "tools/table_scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "rt/base/settings.h"
#include "rt/os/temp_dir_testutil.h"
#include "tools/table_commands.h"

namespace tavix::tools {
namespace {

class TableScanTest : public ::testing::Test {
 protected:
  // check's exit code and output.
  std::pair<int, std::string> Check(const std::string& table) {
    std::ostringstream out, err;
    int code = CheckTable({P(table)}, out, err);
    return {code, out.str() + err.str()};
  }
  // The same within a memory budget of `budget` bytes.
  std::pair<int, std::string> CheckWithin(const std::string& table, uint64_t budget) {
    const uint64_t before = rt::base::settings().memory_budget;
    rt::base::settings().memory_budget = budget;
    auto result = Check(table);
    rt::base::settings().memory_budget = before;
    return result;
  }
  void Make(const std::string& table, Args fields, const std::string& csv) {
    std::ostringstream out, err;
    fields.insert(fields.begin(), P(table));
    ASSERT_EQ(CreateTable(fields, out, err), 0) << err.str();
    dir_.WriteFile("in.csv", csv);
    ASSERT_EQ(ImportTable({P(table), P("in.csv")}, out, err), 0) << err.str();
  }
  std::string P(std::string_view name) { return dir_.Child(name); }
  static void PutU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      bytes[at + i] = static_cast<char>(v >> (8 * i));
    }
  }

  rt::os::ScopedTempDir dir_;
};

// Records of K C(4) + M memo: header 98 bytes, records of 15 bytes, the pointer at byte 5.
constexpr size_t kFirst = 98;
constexpr size_t kLength = 15;

TEST_F(TableScanTest, MemoPointersThatShareOrCutIntoMemosAndBadNextFreeBlocks) {
  // Memos: record 1 at blocks 1-3 (1500 bytes), records 2 to 5 at blocks 4 to 7; next free 8.
  Make("M", {"K:C:4", "M:M"},
       "K,M\r\nA," + std::string(1500, 'x') + "\r\nB,b\r\nC,c\r\nD,d\r\nE,e\r\n");
  std::string dbf = dir_.ReadFile("M.dbf");
  dbf.replace(kFirst + 2 * kLength + 5, 10, "         2");  // record 3 inside record 1's memo
  dbf.replace(kFirst + 4 * kLength + 5, 10, "         4");  // record 5 on record 2's block
  dir_.WriteFile("M.dbf", dbf);
  std::string dbt = dir_.ReadFile("M.dbt");
  PutU32(dbt, 0, 3);
  dir_.WriteFile("M.dbt", dbt);
  const std::string t = P("M.dbf") + ": ", m = P("M.dbt") + ": ";
  auto [code, out] = Check("M");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out,
            t +
                "record 3, field M: memo block 2 lies inside the memo of record 1, field M "
                "(blocks 1 to 3)\n" +
                t + "record 2, field M and record 5, field M point to the same memo block 4\n" + m +
                "next free block 3 lies inside the memos in use, which reach block 6: a "
                "new memo would overwrite them\n" +
                t + "3 problems\n");
  // Past the budget the pointers are sorted through a scratch file: the same words.
  EXPECT_EQ(CheckWithin("M", 16), std::make_pair(code, out));

  PutU32(dbt, 0, 50);
  dir_.WriteFile("M.dbt", dbt);
  dir_.WriteFile("M.dbf",
                 dir_.ReadFile("M.dbf").replace(kFirst + 2 * kLength + 5, 10, "         6"));
  std::tie(code, out) = Check("M");
  EXPECT_EQ(out, t + "record 2, field M and record 5, field M point to the same memo block 4\n" +
                     t +
                     "record 3, field M and record 4, field M point to the same memo block 6\n" +
                     m + "next free block 50 lies past the end of the file (8 blocks)\n" + t +
                     "3 problems\n");
  EXPECT_EQ(CheckWithin("M", 16), std::make_pair(code, out));
}

TEST_F(TableScanTest, PointersIntoOneLongMemoAreNotReadForEver) {
  // A memo of 1 MB and 300 pointers into its first blocks: reading each to its end would read
  // 300 MB; the checker stops measuring once the texts outgrow the file several times.
  std::string csv = "K,M\r\nA," + std::string(1 << 20, 'x') + "\r\n";
  for (int i = 2; i <= 300; ++i) {
    csv += "R,m\r\n";
  }
  Make("L", {"K:C:4", "M:M"}, csv);
  std::string dbf = dir_.ReadFile("L.dbf");
  for (size_t r = 1; r < 300; ++r) {
    std::string block = std::to_string(r + 1);
    dbf.replace(kFirst + r * kLength + 5, 10, std::string(10 - block.size(), ' ') + block);
  }
  dir_.WriteFile("L.dbf", dbf);
  auto [code, out] = Check("L");
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find(P("L.dbt") + ": the memo pointers lead to several times the text the memo "
                                  "file holds; memos from record "),
            std::string::npos)
      << out.substr(0, 2000);
  EXPECT_NE(out.find("record 2, field M: memo block 2 lies inside the memo of record 1"),
            std::string::npos);
}

TEST_F(TableScanTest, RunsAStoppedPackLeftTwiceAreAWarning) {
  std::string csv = "K,_deleted,M\r\n";
  for (int i = 1; i <= 10; ++i) {
    csv += "R" + std::to_string(i) + (i % 3 == 2 ? ",*," : ",,") + "memo " + std::to_string(i) +
           "\r\n";
  }
  Make("P", {"K:C:4", "M:M"}, csv);
  EXPECT_EQ(Check("P").first, 0);
  // Records 2, 5 and 8 are deleted. A pack that moved the other seven down and stopped before
  // the header leaves 8, 9 and 10 behind them (the copies with new memo pointers).
  std::string dbf = dir_.ReadFile("P.dbf");
  std::string moved;
  for (int r : {1, 3, 4, 6, 7, 9, 10}) {
    moved += dbf.substr(kFirst + (r - 1) * kLength, kLength);
  }
  for (size_t i = 0; i < 7; ++i) {
    moved.replace(i * kLength + 5, 10, std::string(9, ' ') + std::to_string(i + 1));
  }
  dbf.replace(kFirst, moved.size(), moved);
  dir_.WriteFile("P.dbf", dbf);
  const std::string t = P("P.dbf") + ": ";
  // Within the budget and past it (through scratch files): the same words.
  for (uint64_t b : {rt::base::settings().memory_budget, uint64_t{16}}) {
    auto [code, out] = CheckWithin("P", b);
    EXPECT_EQ(code, 1) << b;
    EXPECT_EQ(out, t +
                       "warning: records 6 to 7 are repeated in records 9 to 10 (2 records equal "
                       "in every field but the memo pointers), as a pack stopped before writing "
                       "the header leaves them\n" +
                       t + "1 warning\n")
        << b;
  }
  // Without a place for the scratch files the search is not made, and check says so.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string before = tmpdir ? tmpdir : "";
  ::setenv("TMPDIR", P("missing").c_str(), 1);
  auto [code, out] = CheckWithin("P", 16);
  tmpdir ? ::setenv("TMPDIR", before.c_str(), 1) : ::unsetenv("TMPDIR");
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find(t + "warning: runs of repeated records were not searched for: " +
                     P("missing") + "/tavix-repeats-"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("warning: the memo pointers were not compared with each other"),
            std::string::npos)
      << out;

  // Equal records by the dozen are no warning.
  std::string same = "K\r\n";
  for (int i = 0; i < 24; ++i) {
    same += std::string(i % 4 == 3 ? "Y" : "X") + "\r\n";
  }
  Make("S", {"K:C:4"}, same);
  EXPECT_EQ(Check("S").first, 0) << Check("S").second;
}

}  // namespace
}  // namespace tavix::tools
