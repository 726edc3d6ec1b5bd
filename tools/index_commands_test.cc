// The index subcommands of tavix-db on real files in a temporary directory.
#include "tools/index_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "rt/base/codepage.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/rdd_testutil.h"
#include "tools/table_commands.h"

namespace tavix::tools {
namespace {

using rt::rdd::testing::ReadReference;

// A command's exit code, with everything it wrote to each stream.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

class IndexCommandsTest : public ::testing::Test {
 protected:
  // The reference table and both of its indexes are copied into a fresh directory, so each test
  // may change them freely.
  void SetUp() override {
    for (const char* f : {"big.dbf", "big_name.ntx", "big_num.ntx"}) {
      dir_.WriteFile(f, ReadReference(f));
    }
  }
  Outcome Call(int (*command)(const Args&, std::ostream&, std::ostream&), Args args) {
    std::ostringstream out, err;
    int code = command(args, out, err);
    return {code, out.str(), err.str()};
  }
  std::string P(std::string_view name) { return dir_.Child(name); }

  rt::os::ScopedTempDir dir_;
};

// index builds what the driver builds; reindex rebuilds it the same; keys lists the walk
// (from the file alone and through the table) as the listing has it.
TEST_F(IndexCommandsTest, IndexReindexAndKeys) {
  // The build must match the reference file byte for byte. Reindexing "ours", which has no
  // extension, must then reproduce the same bytes.
  Outcome built = Call(BuildIndex, {P("big.dbf"), P("ours.ntx"), "NUM"});
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_TRUE(dir_.ReadFile("ours.ntx") == ReadReference("big_num.ntx"));
  Outcome again = Call(ReindexTable, {P("big.dbf"), P("ours")});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_TRUE(dir_.ReadFile("ours.ntx") == ReadReference("big_num.ntx"));
  Outcome alone = Call(ListKeys, {P("big_name.ntx")});
  // The walk through the table must print exactly what the walk of the file alone prints.
  Outcome through = Call(ListKeys, {P("big_name"), "--table", P("big")});
  ASSERT_EQ(alone.code, 0) << alone.err;
  EXPECT_EQ(through.out, alone.out);
  std::istringstream keys(alone.out);
  std::istringstream listing(ReadReference("big_name.order.txt"));
  std::string k, l;
  int lines = 0;
  while (std::getline(listing, l)) {
    ASSERT_TRUE(std::getline(keys, k));
    // The listing shows the driver's bytes; keys shows them as UTF-8.
    size_t tab = l.find('\t');
    // Here `tab + 1` keeps the TAB in the record-number prefix. Only the key part is converted
    // from cp437.
    ASSERT_EQ(k, l.substr(0, tab + 1) + rt::base::ToUtf8(l.substr(tab + 1), rt::base::Cp437()));
    ++lines;
  }
  EXPECT_EQ(lines, 8000);
  // An unknown field and a missing file and key both end with the usage code 2.
  EXPECT_EQ(Call(BuildIndex, {P("big.dbf"), P("x.ntx"), "NOSUCHFIELD"}).code, 2);
  EXPECT_EQ(Call(BuildIndex, {P("big.dbf")}).code, 2);
}

TEST_F(IndexCommandsTest, IndexOverwritesOnlyEmptyFilesAndIndexes) {
  // A file that does not read as an index is refused with code 2, and its bytes are left
  // unchanged.
  dir_.WriteFile("notes.ntx", "not an index, but somebody's notes");
  Outcome refused = Call(BuildIndex, {P("big.dbf"), P("NOTES"), "NUM"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("notes.ntx exists and is not an NTX index"), std::string::npos)
      << refused.err;
  EXPECT_EQ(dir_.ReadFile("notes.ntx"), "not an index, but somebody's notes");
  dir_.WriteFile("empty.ntx", "");
  // An empty file and an existing index are both replaced by a fresh build on NUM.
  for (const char* target : {"empty.ntx", "big_name.ntx"}) {
    ASSERT_EQ(Call(BuildIndex, {P("big.dbf"), P(target), "NUM"}).code, 0) << target;
    EXPECT_TRUE(dir_.ReadFile(target) == ReadReference("big_num.ntx")) << target;
  }
}

TEST_F(IndexCommandsTest, CheckSaysWhatIsWrong) {
  Outcome good = Call(CheckTable, {P("big"), P("big_name"), P("big_num")});
  EXPECT_EQ(good.code, 0) << good.out << good.err;
  EXPECT_NE(good.out.find("big_num.ntx: ok, 8000 keys"), std::string::npos) << good.out;
  // Record 5's entry moved to record 6: 5 is missing, 6 is there twice.
  std::string bytes = ReadReference("big_name.ntx");
  // The search looks for record number 5 as four little-endian bytes past the first 1024 bytes. A
  // hit counts only at a multiple of 4 from offset 1024: a hit at 1030 is skipped, while one at
  // 1032 is kept.
  size_t at = bytes.find(std::string("\x05\x00\x00\x00", 4), 1024);
  while (at != std::string::npos && (at - 1024) % 4 != 0) {
    at = bytes.find(std::string("\x05\x00\x00\x00", 4), at + 1);
  }
  ASSERT_NE(at, std::string::npos);
  // Only the low byte changes, so the entry now names record 6.
  bytes[at] = 6;
  dir_.WriteFile("bad.ntx", bytes);
  // Check must end with code 1 and name both record 5 and record 6 in what it prints.
  Outcome bad = Call(CheckTable, {P("big"), P("bad")});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.out.find("record 5"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("record 6"), std::string::npos) << bad.out;
}

}  // namespace
}  // namespace tavix::tools
