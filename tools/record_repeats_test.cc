// The search for runs a stopped pack leaves twice, on tables written as letters: one letter per
// record, its content; a lower-case letter is a deleted record with the upper-case content.
#include "tools/record_repeats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavix::tools {
namespace {

std::vector<RecordRepeat> Find(const std::string& table) {
  std::vector<uint64_t> hashes;
  std::vector<uint8_t> deleted;
  for (char c : table) {
    hashes.push_back(static_cast<uint64_t>(c & ~0x20) * 0x9E3779B97F4A7C15ull);
    deleted.push_back(c >= 'a' ? 1 : 0);
  }
  return FindRecordRepeats(hashes, deleted, 10);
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
  }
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
