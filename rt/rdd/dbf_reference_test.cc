// The tables the reference driver wrote read back exactly as its own listings say: every
// record, flag, long field, blank number and logical, and rewritten memo.
#include <gtest/gtest.h>

#include <sstream>

#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/os/file.h"
#include "rt/os/memory_fs.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/rdd_testutil.h"

namespace tavix::rt::rdd {
namespace {

using base::Value;

// Only trailing spaces go: for an all-space value find_last_not_of gives npos, npos + 1 wraps to
// 0, and the string comes back empty.
std::string RightTrimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// One line of the listing format: recno, flag, then each field's text, TAB-separated.
std::string ListingLine(DbfTable& t) {
  // The record number, then "*" for a deleted record or a space for a kept one.
  std::string line = std::to_string(t.recno()) + "\t" + (t.deleted() ? "*" : " ");
  Value v;
  for (int i = 0; i < t.FieldCount(); ++i) {
    const DbfField& f = t.fields()[i];
    base::Status s = t.GetField(i, v);
    EXPECT_TRUE(s.ok()) << s.ToString();
    line += '\t';
    switch (f.type) {
      case 'C':
        line += RightTrimmed(v.text());
        break;
      case 'N':
        // The field's own length and decimals give the width, so a blank number shows as the
        // listing writes it.
        line += base::STR(v.number(), static_cast<int>(f.length), f.decimals);
        break;
      case 'D':
        line += base::DTOS(v.date());
        break;
      case 'L':
        line += v.logical() ? "T" : "F";
        break;
      case 'M': {
        // A memo shows as its byte length, a colon and the hex of its first 20 bytes at most, with
        // the spaces testing::Hex puts in removed.
        line += std::to_string(v.text().size()) + ":";
        std::string hex = testing::Hex(v.text().substr(0, 20));
        hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
        line += hex;
        break;
      }
      default:
        ADD_FAILURE() << "unexpected field type " << f.type;
    }
  }
  return line;
}

class ReferenceTableTest : public ::testing::TestWithParam<const char*> {
 protected:
  // The epoch goes into header decoding (DecodeDbfHeader takes it), so every case reads with the
  // same one; TearDown resets it for later tests.
  void SetUp() override {
    base::ResetSettings();
    base::settings().epoch = 1930;
  }
  void TearDown() override { base::ResetSettings(); }
};

TEST_P(ReferenceTableTest, ReadsBackAsTheListingSays) {
  std::string name = GetParam();
  std::istringstream listing(testing::ReadReference(name + ".dump.txt"));
  auto t = DbfTable::Open(os::DefaultFileSystem(), testing::ReferencePath(name + ".dbf"),
                          {.shared = true, .read_only = true});
  ASSERT_TRUE(t.ok()) << t.status().ToString();
  DbfTable& table = **t;
  std::string want;
  uint32_t lines = 0;
  // Each listing line must match the current record before Skip(1) moves on; the table may not
  // reach EOF before the listing ends.
  while (std::getline(listing, want)) {
    ASSERT_FALSE(table.eof()) << "table ended before listing line " << want;
    EXPECT_EQ(ListingLine(table), want);
    ASSERT_TRUE(table.Skip(1).ok());
    ++lines;
  }
  EXPECT_TRUE(table.eof());
  // Both the count RecCount derives and the count stored in the header must equal the number of
  // listing lines.
  EXPECT_EQ(*table.RecCount(), lines);
  EXPECT_EQ(table.header().record_count, lines);
}

INSTANTIATE_TEST_SUITE_P(Reference, ReferenceTableTest, ::testing::Values("types", "big", "grown"));

// Exclusive use reads through the record window, which must serve a downward walk as well.
TEST(ReferenceTable, WalksBackwardsToo) {
  os::MemoryFileSystem fs;
  testing::PutReference(fs, "big.dbf");
  // Opened exclusively, so the reads go through the record cache rather than straight to the file.
  auto t = DbfTable::Open(fs, "big.dbf", {.shared = false, .read_only = true});
  ASSERT_TRUE(t.ok()) << t.status().ToString();
  DbfTable& table = **t;
  ASSERT_TRUE(table.GoBottom().ok());
  uint32_t expect = 8000;
  while (!table.bof()) {
    ASSERT_EQ(table.recno(), expect);
    ASSERT_TRUE(table.Skip(-1).ok());
    --expect;
  }
  // From record 1, Skip(-1) sets BOF and stays on record 1, so the last pass checks recno 1, then
  // leaves expect at 0.
  EXPECT_EQ(expect, 0u);
  EXPECT_EQ(table.recno(), 1u);
}

}  // namespace
}  // namespace tavix::rt::rdd
