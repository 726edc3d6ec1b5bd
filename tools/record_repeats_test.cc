// The search for runs a stopped pack leaves twice, on tables written as letters: one letter per
// record, its content; a lower-case letter is a deleted record with the upper-case content.
#include "tools/record_repeats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rt/os/temp_dir_testutil.h"

namespace tavix::tools {
namespace {

struct Table {
  std::vector<uint64_t> hashes;
  std::vector<uint8_t> deleted;
};

Table Letters(const std::string& table) {
  Table t;
  for (char c : table) {
    t.hashes.push_back(static_cast<uint64_t>(c & ~0x20) * 0x9E3779B97F4A7C15ull);
    t.deleted.push_back(c >= 'a' ? 1 : 0);
  }
  return t;
}

std::vector<RecordRepeat> Find(const std::string& table) {
  Table t = Letters(table);
  return FindRecordRepeats(t.hashes, t.deleted, 10);
}

// The search record by record within `budget` bytes; whether it went to scratch files.
// `expected`: the records it is told of beforehand (all of them when SIZE_MAX).
std::pair<std::vector<RecordRepeat>, bool> Search(const Table& t, uint64_t budget,
                                                  size_t max_runs = 10,
                                                  size_t expected = SIZE_MAX) {
  rt::os::ScopedTempDir dir;
  RecordRepeatSearch search(rt::os::DefaultFileSystem(), dir.Child("scratch"), budget,
                            std::min(expected, t.hashes.size()));
  for (size_t i = 0; i < t.hashes.size(); ++i) {
    EXPECT_TRUE(search.Add(t.hashes[i], t.deleted[i] != 0).ok());
  }
  auto runs = search.Find(max_runs);
  EXPECT_TRUE(runs.ok()) << runs.status().ToString();
  return {runs.ok() ? *runs : std::vector<RecordRepeat>{}, search.spilled()};
}

std::string Text(const std::vector<RecordRepeat>& runs) {
  std::string s;
  for (const RecordRepeat& r : runs) {
    s += std::to_string(r.records) + ":" + std::to_string(r.earlier_first) + "-" +
         std::to_string(r.earlier_last) + ">" + std::to_string(r.later_first) + "-" +
         std::to_string(r.later_last) + " ";
  }
  return s;
}

TEST(RecordRepeats, FindsWhatAStoppedPackLeavesAndNothingElse) {
  struct Case {
    const char* table;
    const char* want;
    const char* what;
  };
  const Case cases[] = {
      // "AbCDeFGhIJ" packed to ACDFGIJ, stopped before the header: slots 8-10 still hold h I J.
      {"ACDFGIJhIJ", "2:6-7>9-10 ", "pack moved every record"},
      // "AbcDEFGHIJ", stopped after five slots: F G were moved, their originals follow.
      {"ADEFGFGHIJ", "2:4-5>6-7 ", "pack stopped half-way"},
      {"ABCDEFGHXYZBCDEFGH", "", "other records between the copies"},
      {"XYZABCDeABCD", "4:4-7>9-12 ", "a deleted record between the runs"},
      {"ABCDEFGhiCDEjFG", "5:3-7>10-15 ", "deleted records inside the repeat"},
      {"AAAAAAAA", "", "blank records"},
      {"ABABABAB", "", "codes repeated many times"},
      {"ABCC", "", "one record twice in a row"},
      {"AcBAB", "", "the first run has a deleted record inside"},
      {"ABCDAB", "", "a repeat of a run that is not just before it"},
      {"QZQZAQZA", "", "only one of the run's contents is held exactly twice"},
      {"QZQABQAB", "3:3-5>6-8 ", "two of the run's contents are held exactly twice"},
      {"", "", "an empty table"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(Find(c.table)), c.want) << c.what;
    for (uint64_t budget : {uint64_t{1} << 20, uint64_t{0}}) {
      auto [runs, spilled] = Search(Letters(c.table), budget);
      EXPECT_EQ(Text(runs), c.want) << c.what << ", budget " << budget;
      EXPECT_EQ(spilled, budget == 0 && c.table[0] != 0) << c.what;
    }
  }
}

// Past the budget the search runs on scratch files, read a page at a time: the same runs, in
// the same order, on a table long enough for several pages and sorted runs.
TEST(RecordRepeats, ThroughScratchFilesFindsTheSameRuns) {
  Table t;
  for (uint64_t i = 0; i < 30000; ++i) {
    t.hashes.push_back((i + 1) * 0x9E3779B97F4A7C15ull);
    t.deleted.push_back(i % 97 == 5 ? 1 : 0);
  }
  for (size_t i = 25000; i < 26000; ++i) {
    t.hashes[i] = 7;  // blank records
  }
  // A run of `n` records from index `p` (none deleted), repeated right after itself with a
  // deleted record after its third.
  std::vector<std::string> planted;
  auto plant = [&](size_t p, size_t n) {
    const size_t q = p + n;
    for (size_t r = 0; r < n; ++r) {
      t.deleted[p + r] = 0;
      const size_t at = q + r + (r >= 3 ? 1 : 0);
      t.hashes[at] = t.hashes[p + r];
      t.deleted[at] = 0;
    }
    t.deleted[q + 3] = 1;
    planted.push_back(std::to_string(n) + ":" + std::to_string(p + 1) + "-" +
                      std::to_string(p + n) + ">" + std::to_string(q + 1) + "-" +
                      std::to_string(q + n + 1) + " ");
  };
  plant(100, 4);
  plant(4070, 40);  // across a page of the scratch files
  plant(20000, 500);
  const std::string want = planted[0] + planted[1] + planted[2];
  EXPECT_EQ(Text(FindRecordRepeats(t.hashes, t.deleted, 10)), want);
  for (uint64_t budget : {uint64_t{1} << 20, uint64_t{4096}, uint64_t{100000}}) {
    auto [runs, spilled] = Search(t, budget);
    EXPECT_EQ(Text(runs), want) << budget;
    EXPECT_EQ(spilled, budget < 30000 * 24) << budget;
  }
  EXPECT_EQ(Text(Search(t, 4096, 2).first), planted[0] + planted[1]);
  // Told of no records, it starts in memory and moves what it holds once past the budget.
  auto [runs, spilled] = Search(t, 100000, 10, 0);
  EXPECT_EQ(Text(runs), want);
  EXPECT_TRUE(spilled);
}

TEST(RecordRepeats, HashLeavesOutTheFlagAndTheSkippedBytes) {
  const std::pair<uint32_t, uint32_t> memo[] = {{3, 2}};
  auto hash = [&](std::string_view r) {
    return RecordHash({reinterpret_cast<const uint8_t*>(r.data()), r.size()}, memo);
  };
  EXPECT_EQ(hash(" ab12cd"), hash("*ab99cd"));
  EXPECT_NE(hash(" ab12cd"), hash(" ab12ce"));
  EXPECT_NE(hash(" ab12cd"), hash(" xb12cd"));
  EXPECT_NE(hash(" abcdefghij12"), hash(" abcdefghij13"));  // past the first 8-byte word
}

}  // namespace
}  // namespace tavix::tools
