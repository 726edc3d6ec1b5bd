// stru, compare and align on a directory, and the alignment killed at its changing calls in
// turn: after every kill each record and memo is in the old table or in the new one, and the
// next run finishes the job (table, memos and indexes whole for check).
//
// Every call, one kill each:
//   TAVIX_CRASH_EVERY_CALL=1 build/tools/tools_tests --gtest_filter='AlignKillTest.*'
#include "tools/dict_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rt/base/text.h"
#include "rt/dict/structure_dictionary.h"
#include "rt/os/crash_testutil.h"
#include "rt/os/env.h"
#include "rt/os/file.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/dbf_table.h"
#include "tools/index_commands.h"
#include "tools/table_commands.h"
#include "tools/tool_run_testutil.h"

namespace tavix::tools {
namespace {

namespace dict = rt::dict;
namespace os = rt::os;

using testing::Call;
using testing::Outcome;

class DictCommandsTest : public ::testing::Test {
 protected:
  std::string P(std::string_view name) const { return dir_.Child(name); }

  // FILE.DBF recording `records`.
  void Record(const std::vector<dict::DictionaryRecord>& records) {
    DeleteDictionary();
    dir_.WriteFile("FILE.DBF", dict::EncodeDictionary(dict::DBFMAKE(), records, {2026, 1, 1}));
  }

  // T.DBF: K C(8), N N(6), NOTE M with records 1..n, every seventh deleted, and the indexes
  // T1 on K, T2 on N and T3 on STR(N,6).
  void MakeTable(int n) {
    ASSERT_EQ(Call(CreateTable, {P("T.DBF"), "K:C:8", "N:N:6", "NOTE:M"}).code, 0);
    std::string csv = "K,N,NOTE,_deleted\r\n";
    for (int i = 1; i <= n; ++i) {
      csv +=
          Key(i) + "," + std::to_string(i) + "," + Memo(i) + "," + (i % 7 == 0 ? "*" : "") + "\r\n";
    }
    dir_.WriteFile("rows.csv", csv);
    Outcome imported = Call(ImportTable, {P("T.DBF"), P("rows.csv")});
    ASSERT_EQ(imported.code, 0) << imported.err;
    ASSERT_TRUE(os::DefaultFileSystem().Delete(P("rows.csv")).ok());
    ASSERT_EQ(Call(BuildIndex, {P("T.DBF"), P("T1.NTX"), "K"}).code, 0);
    ASSERT_EQ(Call(BuildIndex, {P("T.DBF"), P("T2.NTX"), "N"}).code, 0);
    ASSERT_EQ(Call(BuildIndex, {P("T.DBF"), P("T3.NTX"), "STR(N,6)"}).code, 0);
  }
  static std::string Key(int i) { return "K" + std::to_string(i * 37 % 1000); }
  static std::string Memo(int i) {
    return i % 5 == 0 ? "" : "memo " + std::to_string(i) + std::string(i * 53 % 300, 'x');
  }
  // The new structure: K wider, N as text, NOTE kept.
  static std::vector<dict::DictionaryRecord> NewStructure() {
    return {{"T.DBF", 1, "K", 'C', 12, 0},
            {"T.DBF", 2, "NOTE", 'M', 10, 0},
            {"T.DBF", 3, "N", 'C', 8, 0}};
  }
  // What the rebuilt table must hold for records 1..n, one text each.
  static std::vector<std::string> Expected(int n) {
    std::vector<std::string> rows;
    for (int i = 1; i <= n; ++i) {
      if (i % 7 != 0) {
        rows.push_back(Key(i) + "|" + Memo(i) + "|" + std::to_string(i));
      }
    }
    return rows;
  }
  // The records of T as K|NOTE|N, trimmed (nullopt when it cannot be read so).
  std::optional<std::vector<std::string>> NewRows() {
    auto t = rt::rdd::DbfTable::Open(os::DefaultFileSystem(), P("T.DBF"),
                                     {.shared = true, .read_only = true});
    if (!t.ok() || (*t)->FieldCount() != 3 || (*t)->fields()[2].type != 'C') {
      return std::nullopt;
    }
    std::vector<std::string> rows;
    auto count = (*t)->RecCount();
    if (!count.ok()) {
      return std::nullopt;
    }
    for (uint32_t r = 1; r <= *count; ++r) {
      if (!(*t)->GoTo(r).ok()) {
        return std::nullopt;
      }
      std::string row;
      for (int f = 0; f < 3; ++f) {
        auto v = (*t)->GetField(f);
        if (!v.ok()) {
          return std::nullopt;
        }
        row += (f == 0 ? "" : "|") + rt::base::ALLTRIM(v->text());
      }
      rows.push_back(row);
    }
    return rows;
  }
  // FILE.DBF in whatever letter case stru or a test wrote it.
  void DeleteDictionary() {
    while (Exists("FILE.DBF")) {
      ASSERT_TRUE(os::DefaultFileSystem().Delete(P("FILE.DBF")).ok());
    }
  }
  bool Exists(std::string_view name) { return os::DefaultFileSystem().Stat(P(name)).ok(); }

  os::ScopedTempDir dir_;
};

TEST_F(DictCommandsTest, StruCompareAlignOnADirectory) {
  MakeTable(30);
  // stru writes the dictionary of what is there: compare finds nothing, align touches nothing.
  Outcome stru = Call(StructureCommand, {dir_.path()});
  ASSERT_EQ(stru.code, 0) << stru.err;
  EXPECT_EQ(stru.out, "FILE.DBF and FILE.PRG: 1 tables, 3 fields\n");
  EXPECT_TRUE(Exists("FILE.PRG"));
  EXPECT_EQ(Call(CompareCommand, {dir_.path()}).code, 0);
  Outcome same = Call(AlignCommand, {dir_.path()});
  EXPECT_EQ(same.code, 0) << same.err;
  EXPECT_EQ(same.out, "T.DBF: untouched\n");
  EXPECT_FALSE(Exists("T.BAK"));

  // Another structure recorded, and a table that is missing.
  std::vector<dict::DictionaryRecord> records = NewStructure();
  records.push_back({"NEW.DBF", 1, "A", 'C', 3, 0});
  Record(records);
  const std::string before = dir_.ReadFile("T.DBF");
  Outcome differs = Call(CompareCommand, {dir_.path()});
  EXPECT_EQ(differs.code, 1);
  EXPECT_NE(differs.out.find("Non esiste"), std::string::npos) << differs.out;
  Outcome dry = Call(AlignCommand, {dir_.path(), "--dry-run"});
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "T.DBF: would be rebuilt with 26 records, 4 deleted skipped\n"
            "NEW.DBF: would be created\n");
  EXPECT_EQ(dir_.ReadFile("T.DBF"), before);
  EXPECT_FALSE(Exists("NEW.DBF"));

  Outcome aligned = Call(AlignCommand, {dir_.path()});
  EXPECT_EQ(aligned.code, 0) << aligned.err;
  EXPECT_EQ(aligned.out,
            "T.DBF: rebuilt with 26 records, 4 deleted skipped\n"
            "T.DBF: index T1.NTX rebuilt\n"
            "T.DBF: index T2.NTX rebuilt\n"
            "T.DBF: index T3.NTX no longer fits, renamed to T3.NBK\n"
            "NEW.DBF: created\n");
  EXPECT_EQ(NewRows(), Expected(30));
  Outcome check = Call(CheckTable, {P("T.DBF"), P("T1.NTX"), P("T2.NTX")});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  EXPECT_EQ(Call(CompareCommand, {dir_.path()}).code, 0);

  // Usage and open errors.
  struct Case {
    int (*command)(const Args&, std::ostream&, std::ostream&);
    Args args;
  };
  const Case errors[] = {
      {CompareCommand, {}},
      {AlignCommand, {dir_.path(), "--force"}},
      {StructureCommand, {P("nowhere")}},
      {CompareCommand, {P("nowhere")}},
  };
  for (const Case& c : errors) {
    EXPECT_EQ(Call(c.command, c.args).code, 2);
  }
  DeleteDictionary();
  EXPECT_EQ(Call(CompareCommand, {dir_.path()}).code, 2);
  EXPECT_EQ(Call(AlignCommand, {dir_.path()}).code, 2);
}

// Kill points: sampled like the other kill tests (every create, rename, delete and directory
// sync, the first and last calls, and calls spread over the rest).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSampledPoints = 16;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kSampledPoints = 16;
#else
constexpr size_t kSampledPoints = 40;
#endif
#else
constexpr size_t kSampledPoints = 40;
#endif

std::vector<uint64_t> KillPoints(uint64_t calls, const std::string& kinds) {
  std::set<uint64_t> points;
  if (os::GetEnv("TAVIX_CRASH_EVERY_CALL").value_or("") == "1") {
    for (uint64_t n = 1; n <= calls; ++n) {
      points.insert(n);
    }
    return {points.begin(), points.end()};
  }
  for (uint64_t n = 1; n <= kinds.size(); ++n) {
    if (std::string_view("cdrx").find(kinds[n - 1]) != std::string_view::npos) {
      points.insert(n);
    }
  }
  points.insert(1);
  points.insert(calls);
  for (size_t i = 1; i <= kSampledPoints; ++i) {
    points.insert(1 + (calls - 1) * i / (kSampledPoints + 1));
  }
  return {points.begin(), points.end()};
}

using AlignKillTest = DictCommandsTest;

TEST_F(AlignKillTest, EveryRecordAndMemoSurvivesAKillAndTheNextRunFinishes) {
  constexpr int kRecords = 2000;
  MakeTable(kRecords);
  Record(NewStructure());
  std::map<std::string, std::string> fixture;
  for (const char* name : {"T.DBF", "T.DBT", "T1.NTX", "T2.NTX", "T3.NTX", "FILE.DBF"}) {
    fixture[name] = dir_.ReadFile(name);
  }
  auto restore = [&] {
    auto listed = os::DefaultFileSystem().ListDir(dir_.path());
    ASSERT_TRUE(listed.ok());
    for (const os::HostEntry& e : *listed) {
      ASSERT_TRUE(os::DefaultFileSystem().Delete(P(e.name)).ok()) << e.name;
    }
    for (const auto& [name, bytes] : fixture) {
      dir_.WriteFile(name, bytes);
    }
  };
  const std::string dir = dir_.path();
  auto align = [dir] {
    std::ostringstream out, err;
    return AlignCommand({dir}, out, err);
  };
  const std::vector<std::string> expected = Expected(kRecords);

  restore();
  auto whole = os::RunUntilCrash(0, align, /*record_kinds=*/true);
  ASSERT_TRUE(whole.ok()) << whole.status().ToString();
  ASSERT_EQ(whole->exit_code, 0);
  for (uint64_t n : KillPoints(whole->calls, whole->kinds)) {
    SCOPED_TRACE("killed before call " + std::to_string(n) + " (" + whole->kinds[n - 1] + ") of " +
                 std::to_string(whole->calls));
    restore();
    auto run = os::RunUntilCrash(n, align);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run->killed);
    // The old table untouched, the new one complete, or the journal that completes it.
    const bool old =
        dir_.ReadFile("T.DBF") == fixture["T.DBF"] && dir_.ReadFile("T.DBT") == fixture["T.DBT"];
    const bool journal = Exists("T.DBF.tvxjnl");
    if (!old && !journal) {
      ASSERT_EQ(NewRows(), expected);
    }
    const bool leftover = Exists("$$tavix.dbf") || Exists("$$tavix.dbt");
    auto next = os::RunUntilCrash(0, align);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next->exit_code, 0);
    ASSERT_EQ(NewRows(), expected);
    Outcome check = Call(CheckTable, {P("T.DBF"), P("T1.NTX"), P("T2.NTX")});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    EXPECT_EQ(dir_.ReadFile("T.BAK"), fixture["T.DBF"]);
    EXPECT_EQ(dir_.ReadFile("T.TBK"), fixture["T.DBT"]);
    EXPECT_FALSE(Exists("T3.NTX"));
    EXPECT_EQ(dir_.ReadFile("T3.NBK"), fixture["T3.NTX"]);
    EXPECT_FALSE(Exists("$$tavix.dbf"));
    EXPECT_EQ(Exists("$$tavix.B01"), leftover);
    if (HasFailure()) {
      return;  // one kill point's story is enough
    }
  }
}

}  // namespace
}  // namespace tavix::tools
