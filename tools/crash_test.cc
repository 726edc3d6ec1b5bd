// Kill tests. Pack with memos, zap, reindex, an import into an empty table, an import that
// appends, and 200 committed appends with two attached indexes, each run in a child process
// that is killed (SIGKILL) just before one changing file call, then the next, and so on. After
// each kill `tavix-db check` on the table and its indexes must say the files are whole, with
// every committed record and memo intact, or name the damage.
//
// Long runs are sampled: the first and last calls, every create, rename, delete and
// directory sync, and calls spread evenly over the rest. Every call, one kill each:
//   TAVIX_CRASH_EVERY_CALL=1 build/tools/tools_tests --gtest_filter='CrashTest.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rt/base/settings.h"
#include "rt/os/crash_testutil.h"
#include "rt/os/env.h"
#include "rt/os/file.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "tools/index_commands.h"
#include "tools/repair_command.h"
#include "tools/table_commands.h"
#include "tools/tool_run_testutil.h"

namespace tavix::tools {
namespace {

using rt::base::Value;

// Kill points of a run that is sampled (the exhaustive run takes them all). The sanitizer
// build, ten times slower, looks for memory faults on fewer of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSampledPoints = 24;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kSampledPoints = 24;
#else
constexpr size_t kSampledPoints = 70;
#endif
#else
constexpr size_t kSampledPoints = 70;
#endif
constexpr uint64_t kEdgeCalls = 6;  // first and last calls always taken

// One record as the tests write it: record i of a table (or row i of a CSV file).
struct Rec {
  std::string k;
  int64_t n = 0;
  bool deleted = false;
  std::string memo;
  friend bool operator==(const Rec&, const Rec&) = default;
};

void PrintTo(const Rec& r, std::ostream* out) {
  *out << (r.deleted ? "*" : "") << r.k << "/" << r.n << "/" << r.memo.size();
}

Rec RecordNo(int i, bool with_deletions) {
  Rec r;
  r.k = "K" + std::to_string(i * 37 % 1000);
  r.n = i;
  r.deleted = with_deletions && i % 3 == 0;
  if (i % 5 != 0) {
    r.memo = "memo " + std::to_string(i) + " " +
             std::string(static_cast<size_t>(i * 53 % 700), static_cast<char>('a' + i % 26));
  }
  return r;
}

std::string Diff(const std::vector<Rec>& a, const std::vector<Rec>& b) {
  std::ostringstream out;
  out << a.size() << " vs " << b.size() << ": ";
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (!(a[i] == b[i])) {
      out << "at " << i << " ";
      PrintTo(a[i], &out);
      out << " != ";
      PrintTo(b[i], &out);
      out << " [" << a[i].memo.substr(0, 40) << "] [" << b[i].memo.substr(0, 40) << "]";
      break;
    }
  }
  return out.str();
}

std::vector<Rec> Records(int from, int to, bool with_deletions) {
  std::vector<Rec> out;
  for (int i = from; i <= to; ++i) {
    out.push_back(RecordNo(i, with_deletions));
  }
  return out;
}

std::vector<Rec> Live(std::vector<Rec> recs) {
  std::erase_if(recs, [](const Rec& r) { return r.deleted; });
  return recs;
}

std::string Csv(int from, int to, bool with_deletions) {
  std::string csv = "K,N,NOTE,_deleted\r\n";
  for (const Rec& r : Records(from, to, with_deletions)) {
    csv += r.k + "," + std::to_string(r.n) + "," + r.memo + "," + (r.deleted ? "*" : "") + "\r\n";
  }
  return csv;
}

using testing::Call;
using testing::Outcome;

class CrashTest : public ::testing::Test {
 protected:
  std::string P(std::string_view name) const { return dir_.Child(name); }
  std::vector<std::string> TableAndIndexes() const { return {P("T"), P("T1"), P("T2")}; }

  // T: K C(8), N N(6), NOTE M, with records 1..n (every third deleted when asked) and the
  // indexes T1 on K and T2 on N; its files are kept as the state every run starts from.
  void MakeFixture(int n, bool with_deletions) {
    ASSERT_EQ(Call(CreateTable, {P("T"), "K:C:8", "N:N:6", "NOTE:M"}).code, 0);
    if (n > 0) {
      dir_.WriteFile("fixture.csv", Csv(1, n, with_deletions));
      Outcome i = Call(ImportTable, {P("T"), P("fixture.csv")});
      ASSERT_EQ(i.code, 0) << i.err;
    }
    ASSERT_EQ(Call(BuildIndex, {P("T"), P("T1"), "K"}).code, 0);
    ASSERT_EQ(Call(BuildIndex, {P("T"), P("T2"), "N"}).code, 0);
    fixture_.clear();
    for (const rt::os::HostEntry& e : Listing()) {
      fixture_[e.name] = dir_.ReadFile(e.name);
    }
  }
  // A file every run finds beside the fixture.
  void AddToFixture(const std::string& name, const std::string& bytes) {
    dir_.WriteFile(name, bytes);
    fixture_[name] = bytes;
  }
  std::vector<rt::os::HostEntry> Listing() {
    auto listed = rt::os::DefaultFileSystem().ListDir(dir_.path());
    EXPECT_TRUE(listed.ok());
    return listed.ok() ? *listed : std::vector<rt::os::HostEntry>();
  }
  void RestoreFixture() {
    for (const rt::os::HostEntry& e : Listing()) {
      ASSERT_TRUE(rt::os::DefaultFileSystem().Delete(P(e.name)).ok()) << e.name;
    }
    for (const auto& [name, bytes] : fixture_) {
      dir_.WriteFile(name, bytes);
    }
  }

  // The records of T (nullopt when it cannot be opened or a record cannot be read), at most
  // the first `limit`.
  std::optional<std::vector<Rec>> Contents(uint32_t limit = UINT32_MAX) {
    auto t = rt::rdd::DbfTable::Open(rt::os::DefaultFileSystem(), P("T"),
                                     {.shared = true, .read_only = true});
    if (!t.ok()) {
      return std::nullopt;
    }
    auto count = (*t)->RecCount();
    if (!count.ok()) {
      return std::nullopt;
    }
    std::vector<Rec> out;
    for (uint32_t r = 1; r <= std::min(*count, limit); ++r) {
      if (!(*t)->GoTo(r).ok()) {
        return std::nullopt;
      }
      auto k = (*t)->GetField(0);
      auto n = (*t)->GetField(1);
      auto memo = (*t)->GetField(2);
      if (!k.ok() || !n.ok() || !memo.ok()) {
        return std::nullopt;
      }
      std::string key = k->text();
      key.erase(key.find_last_not_of(' ') + 1);
      out.push_back(
          {key, static_cast<int64_t>(n->number().AsDouble()), (*t)->deleted(), memo->text()});
    }
    return out;
  }

  // The kill points of a run of `calls` calls of the given kinds.
  static std::vector<uint64_t> KillPoints(uint64_t calls, const std::string& kinds) {
    std::set<uint64_t> points;
    bool every = rt::os::GetEnv("TAVIX_CRASH_EVERY_CALL").value_or("") == "1";
    if (every || calls <= kSampledPoints) {
      for (uint64_t n = 1; n <= calls; ++n) {
        points.insert(n);
      }
      return {points.begin(), points.end()};
    }
    for (uint64_t n = 1; n <= kEdgeCalls; ++n) {
      points.insert(n);
      points.insert(calls + 1 - n);
    }
    for (uint64_t n = 1; n <= kinds.size(); ++n) {
      if (std::string_view("cdrxm").find(kinds[n - 1]) != std::string_view::npos) {
        points.insert(n);
      }
    }
    size_t room = points.size() < kSampledPoints ? kSampledPoints - points.size() : 0;
    for (size_t i = 1; i <= room; ++i) {
      points.insert(1 + (calls - 1) * i / (room + 1));
    }
    return {points.begin(), points.end()};
  }

  // Runs `body` to its end once, then killed at each kill point; after each run `verify`
  // gets what check said, the child's reported progress and whether it was killed.
  void KillEverywhere(const std::function<int()>& body,
                      const std::function<void(const Outcome&, uint64_t progress)>& verify) {
    RestoreFixture();
    auto whole = rt::os::RunUntilCrash(0, body, /*record_kinds=*/true);
    ASSERT_TRUE(whole.ok()) << whole.status().ToString();
    ASSERT_FALSE(whole->killed);
    ASSERT_EQ(whole->exit_code, 0);
    ASSERT_GT(whole->calls, 0u);
    {
      SCOPED_TRACE("run to its end");
      Outcome check = Call(CheckTable, TableAndIndexes());
      EXPECT_EQ(check.code, 0) << check.out << check.err;
      verify(check, whole->progress);
    }
    for (uint64_t n : KillPoints(whole->calls, whole->kinds)) {
      SCOPED_TRACE("killed before call " + std::to_string(n) + " (" + whole->kinds[n - 1] +
                   ") of " + std::to_string(whole->calls));
      RestoreFixture();
      auto run = rt::os::RunUntilCrash(n, body);
      ASSERT_TRUE(run.ok());
      ASSERT_TRUE(run->killed) << "exit " << run->exit_code;
      Outcome check = Call(CheckTable, TableAndIndexes());
      ASSERT_NE(check.code, 2) << check.out << check.err;  // the files are there to check
      verify(check, run->progress);
      if (HasFailure()) {
        return;  // one kill point's story is enough
      }
    }
  }

  // ---- Repair --------------------------------------------------------------------------------
  // After a kill whose damage check named, `tavix-db repair` on the table and its indexes, and
  // then check must say they are whole.
  Outcome RepairThenCheck() {
    Outcome repaired = Call(RepairTable, TableAndIndexes());
    EXPECT_NE(repaired.code, 2) << repaired.out << repaired.err;
    return Call(CheckTable, TableAndIndexes());
  }

  // A whole-table rewrite killed anywhere: check says the files are whole and hold the old
  // records or the new ones, or names the interrupted rewrite; finished, that gives the new
  // ones (or the old, when the kill came while the journal was written).
  void ExpectOldOrNew(const Outcome& check, const std::vector<Rec>& old_recs,
                      const std::vector<Rec>& new_recs) {
    if (check.code == 0) {
      std::optional<std::vector<Rec>> now = Contents();
      ASSERT_TRUE(now.has_value());
      EXPECT_TRUE(*now == old_recs || *now == new_recs) << check.out << Diff(*now, new_recs);
      return;
    }
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.out.find("an interrupted pack, zap or import left"), std::string::npos)
        << check.out;
    Outcome repaired = RepairThenCheck();
    EXPECT_EQ(repaired.code, 0) << repaired.out << repaired.err;
    std::optional<std::vector<Rec>> now = Contents();
    ASSERT_TRUE(now.has_value());
    EXPECT_TRUE(*now == old_recs || *now == new_recs) << Diff(*now, new_recs);
  }

  // Appends killed anywhere: the committed records and their memos are still in the file;
  // check says the files are whole and every record is one written, or names the damage.
  void ExpectCommittedKept(const Outcome& check, int first, uint64_t committed) {
    std::vector<Rec> expected = Records(1, first + static_cast<int>(committed) - 1, false);
    std::optional<std::vector<Rec>> kept = Contents(static_cast<uint32_t>(expected.size()));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, expected);
    if (check.code == 0) {
      std::optional<std::vector<Rec>> now = Contents();
      ASSERT_TRUE(now.has_value());
      EXPECT_EQ(*now, Records(1, static_cast<int>(now->size()), false));
    } else {
      EXPECT_EQ(check.code, 1);
      EXPECT_NE(check.out.find("problem"), std::string::npos) << check.out;
    }
  }

  rt::os::ScopedTempDir dir_;
  std::map<std::string, std::string> fixture_;
};

TEST_F(CrashTest, PackWithMemos) {
  MakeFixture(90, /*with_deletions=*/true);
  KillEverywhere([&] { return Call(PackTable, {P("T")}).code; },
                 [&](const Outcome& check, uint64_t) {
                   ExpectOldOrNew(check, Records(1, 90, true), Live(Records(1, 90, true)));
                 });
}

TEST_F(CrashTest, Zap) {
  MakeFixture(60, /*with_deletions=*/true);
  KillEverywhere(
      [&] {
        return Guarded("zap", std::cerr, [&] {
          rt::rdd::DBUSEAREA(false, "DBFNTX", P("T"), {}, /*shared=*/false);
          rt::rdd::ORDLISTADD(P("T1"));
          rt::rdd::ORDLISTADD(P("T2"));
          rt::rdd::DBZAP_();
          return 0;
        });
      },
      [&](const Outcome& check, uint64_t) { ExpectOldOrNew(check, Records(1, 60, true), {}); });
}

// Each index is replaced alone, so the files are whole at every instant.
TEST_F(CrashTest, Reindex) {
  MakeFixture(90, /*with_deletions=*/true);
  KillEverywhere([&] { return Call(ReindexTable, TableAndIndexes()).code; },
                 [&](const Outcome& check, uint64_t) {
                   EXPECT_EQ(check.code, 0) << check.out << check.err;
                   EXPECT_EQ(Contents(), Records(1, 90, true));
                 });
}

// Index builds whose keys go through sorted runs in a scratch file (a budget of 18 keys of T1
// or T2 per run): killed anywhere, the files are as for the builds in memory, and a finished
// run leaves no scratch file.
TEST_F(CrashTest, BuildsThroughSortedRuns) {
  MakeFixture(90, /*with_deletions=*/true);
  const uint64_t budget = std::exchange(rt::base::settings().memory_budget, 1024);
  struct Case {
    const char* what;
    std::function<int()> body;
    bool packs;
  };
  const Case cases[] = {
      {"reindex", [&] { return Call(ReindexTable, TableAndIndexes()).code; }, false},
      {"pack", [&] { return Call(PackTable, {P("T")}).code; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreFixture();
    ASSERT_EQ(c.body(), 0);
    for (const rt::os::HostEntry& e : Listing()) {
      EXPECT_FALSE(e.name.ends_with(".tvxrun")) << e.name;
    }
    KillEverywhere(c.body, [&](const Outcome& check, uint64_t) {
      if (c.packs) {
        ExpectOldOrNew(check, Records(1, 90, true), Live(Records(1, 90, true)));
      } else {
        EXPECT_EQ(check.code, 0) << check.out << check.err;
        EXPECT_EQ(Contents(), Records(1, 90, true));
      }
    });
  }
  rt::base::settings().memory_budget = budget;
}

// An import into an empty table writes it anew: empty, or every row, never a part.
TEST_F(CrashTest, ImportIntoAnEmptyTable) {
  MakeFixture(0, false);
  AddToFixture("rows.csv", Csv(1, 300, true));
  KillEverywhere(
      [&] {
        return Call(ImportTable, {P("T"), P("rows.csv")}).code;
      },
      [&](const Outcome& check, uint64_t) { ExpectOldOrNew(check, {}, Records(1, 300, true)); });
}

// An import that appends commits only at its end: the records there before stay whole.
TEST_F(CrashTest, ImportAppendingToATable) {
  MakeFixture(40, false);
  AddToFixture("rows.csv", Csv(41, 340, false));
  KillEverywhere(
      [&] {
        return Call(ImportTable, {P("T"), P("rows.csv")}).code;
      },
      [&](const Outcome& check, uint64_t) { ExpectCommittedKept(check, 1, 40); });
}

// Every append committed (DBCOMMIT) is kept, with its memo, whatever the kill interrupted.
TEST_F(CrashTest, TwoHundredCommittedAppendsWithTwoIndexes) {
  MakeFixture(0, false);
  KillEverywhere(
      [&] {
        return Guarded("append", std::cerr, [&] {
          rt::rdd::DBUSEAREA(false, "DBFNTX", P("T"), {}, /*shared=*/false);
          rt::rdd::ORDLISTADD(P("T1"));
          rt::rdd::ORDLISTADD(P("T2"));
          for (int i = 1; i <= 200; ++i) {
            Rec r = RecordNo(i, false);
            rt::rdd::DBAPPEND();
            rt::rdd::FIELDPUT(1, Value(r.k));
            rt::rdd::FIELDPUT(2, Value::Int(r.n));
            rt::rdd::FIELDPUT(3, Value(r.memo));
            rt::rdd::DBCOMMIT();
            rt::os::ReportCrashProgress(static_cast<uint64_t>(i));
          }
          return 0;
        });
      },
      [&](const Outcome& check, uint64_t committed) { ExpectCommittedKept(check, 1, committed); });
}

}  // namespace
}  // namespace tavix::tools
