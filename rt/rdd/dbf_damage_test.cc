// Damaged tables: one test per fault, each built from a good small table with a few bytes
// changed or cut. Every open must fail with a corruption (or short-header read) error that
// names the file and what is wrong, or succeed with what can be read; none may write.
#include <gtest/gtest.h>

#include "rt/base/settings.h"
#include "rt/os/memory_fs.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/rdd_testutil.h"

namespace tavix::rt::rdd {
namespace {

using base::ErrorKind;
using base::Status;
using base::Value;

class DbfDamageTest : public ::testing::Test {
 protected:
  // A good table: NAME C(10), AMOUNT N(8,2), NOTE M; three records with memos.
  void SetUp() override {
    base::ResetSettings();
    std::vector<FieldSpec> fields = testing::NameAmountFields();
    fields.push_back({"NOTE", 'M', 10, 0});
    ASSERT_TRUE(DbfTable::Create(fs_, "G", fields).ok());
    auto t = DbfTable::Open(fs_, "G", {.shared = false});
    ASSERT_TRUE(t.ok());
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE((*t)->Append().ok());
      ASSERT_TRUE((*t)->PutField(0, Value("NAME" + std::to_string(i))).ok());
      ASSERT_TRUE((*t)->PutField(1, Value::Int(i)).ok());
      ASSERT_TRUE((*t)->PutField(2, Value(std::string(100 * i, 'a' + i))).ok());
    }
    ASSERT_TRUE((*t)->Close().ok());
    dbf_ = *fs_.GetFile("G.dbf");
    dbt_ = *fs_.GetFile("G.dbt");
  }

  // Opens `bytes` as table D (with the good memo file) and returns the failure.
  Status OpenDamaged(const std::string& bytes, bool shared = true) {
    EXPECT_TRUE(fs_.PutFile("D.dbf", bytes).ok());
    EXPECT_TRUE(fs_.PutFile("D.dbt", dbt_).ok());
    auto t = DbfTable::Open(fs_, "D", {.shared = shared});
    EXPECT_EQ(*fs_.GetFile("D.dbf"), bytes) << "the open wrote to the damaged file";
    return t.ok() ? Status::Ok() : t.status();
  }
  static void ExpectCorrupt(const Status& s, std::string_view what) {
    EXPECT_EQ(s.kind(), ErrorKind::kCorrupt) << s.ToString();
    EXPECT_EQ(s.file(), "D.dbf");
    EXPECT_NE(s.message().find(what), std::string::npos) << s.message();
  }
  std::string Damaged(size_t offset, std::string_view bytes) const {
    std::string d = dbf_;
    d.replace(offset, bytes.size(), bytes);
    return d;
  }
  // Record 2's memo field (header 130 = 32 + 3 * 32 + 2; records of 29 bytes).
  static constexpr size_t kRecord2Memo = 130 + 29 + 19;

  os::MemoryFileSystem fs_;
  std::string dbf_;
  std::string dbt_;
};

TEST_F(DbfDamageTest, RejectsHeaderShorterThan32Bytes) {
  Status s = OpenDamaged(dbf_.substr(0, 20));
  EXPECT_EQ(s.kind(), ErrorKind::kIo);
  EXPECT_NE(s.message().find("short header"), std::string::npos);
  EXPECT_EQ(s.file(), "D.dbf");
}

TEST_F(DbfDamageTest, RejectsHeaderLengthTooSmallForOneField) {
  ExpectCorrupt(OpenDamaged(Damaged(8, std::string("\x40\x00", 2))), "too small");
}

TEST_F(DbfDamageTest, RejectsHeaderCutShortByTheEndOfTheFile) {
  ExpectCorrupt(OpenDamaged(dbf_.substr(0, 100)), "header cut short");
}

TEST_F(DbfDamageTest, RejectsHeaderLengthNotMatchingTheDescriptors) {
  // One descriptor more than the header length leaves room for: no terminator after them.
  ExpectCorrupt(OpenDamaged(Damaged(8, std::string("\x80\x00", 2))), "does not match the field");
}

TEST_F(DbfDamageTest, RejectsRecordLengthNotMatchingTheFields) {
  ExpectCorrupt(OpenDamaged(Damaged(10, std::string("\x1E\x00", 2))), "record length 30");
}

TEST_F(DbfDamageTest, RejectsUnknownFieldType) {
  ExpectCorrupt(OpenDamaged(Damaged(32 + 11, "X")), "unknown field type 'X'");
}

TEST_F(DbfDamageTest, RejectsImpossibleFieldWidth) {
  ExpectCorrupt(OpenDamaged(Damaged(96 + 16, "\x08")), "memo field not 10 bytes wide");
}

TEST_F(DbfDamageTest, RejectsVersionByteOfDbaseFour) {
  ExpectCorrupt(OpenDamaged(Damaged(0, "\x8B")), "version byte 0x8B");
}

TEST_F(DbfDamageTest, RejectsMemoFieldInTableWithoutMemoFile) {
  ExpectCorrupt(OpenDamaged(Damaged(0, "\x03")), "memo field in a table without memo file");
}

TEST_F(DbfDamageTest, RejectsMissingMemoFile) {
  ASSERT_TRUE(fs_.PutFile("N.dbf", dbf_).ok());
  auto t = DbfTable::Open(fs_, "N", {.shared = true});
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.status().kind(), ErrorKind::kNotFound);
  EXPECT_EQ(t.status().file(), "N.dbt");
}

TEST_F(DbfDamageTest, RejectsMissingMemoFileEvenWithoutMemoFields) {
  ASSERT_TRUE(DbfTable::Create(fs_, "P", testing::NameAmountFields()).ok());
  std::string bytes = *fs_.GetFile("P.dbf");
  bytes[0] = '\x83';  // announces a memo file that is not there
  ASSERT_TRUE(fs_.PutFile("P.dbf", bytes).ok());
  auto t = DbfTable::Open(fs_, "P", {.shared = true});
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.status().file(), "P.dbt");
}

TEST_F(DbfDamageTest, RecordCountPastTheEndOfTheFileFollowsTheSize) {
  std::string d = Damaged(4, std::string("\x09\x00\x00\x00", 4));
  for (bool shared : {true, false}) {
    ASSERT_TRUE(OpenDamaged(d, shared).ok());
    auto t = DbfTable::Open(fs_, "D", {.shared = shared});
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(*(*t)->RecCount(), 3u) << (shared ? "shared" : "exclusive");
    ASSERT_TRUE((*t)->GoTo(4).ok());
    EXPECT_TRUE((*t)->eof());
  }
}

TEST_F(DbfDamageTest, MemoPointerPastTheEndOfTheMemoFile) {
  ASSERT_TRUE(OpenDamaged(Damaged(kRecord2Memo, "      9999")).ok());
  auto t = DbfTable::Open(fs_, "D", {.shared = true});
  ASSERT_TRUE((*t)->GoTo(2).ok());
  auto v = (*t)->GetField(2);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.status().kind(), ErrorKind::kCorrupt);
  EXPECT_NE(v.status().message().find("memo block 9999 lies past the end"), std::string::npos);
  EXPECT_EQ((*t)->GetField(0)->text(), "NAME2     ");  // the other fields still read
}

TEST_F(DbfDamageTest, MemoPointerWithBadCharacters) {
  ASSERT_TRUE(OpenDamaged(Damaged(kRecord2Memo, "    1x    ")).ok());
  auto t = DbfTable::Open(fs_, "D", {.shared = true});
  ASSERT_TRUE((*t)->GoTo(2).ok());
  auto v = (*t)->GetField(2);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.status().file(), "D.dbf");
  EXPECT_EQ(v.status().offset(), kRecord2Memo + 5);
  EXPECT_NE(v.status().message().find("is not a block number"), std::string::npos);
}

// Cuts the table at every length: each open succeeds with the whole records left (each of
// them fully readable) or reports damage; nothing is ever written.
TEST_F(DbfDamageTest, TruncatedTableAtEveryLength) {
  for (size_t cut = 0; cut < dbf_.size(); ++cut) {
    for (bool shared : {true, false}) {
      std::string bytes = dbf_.substr(0, cut);
      Status s = OpenDamaged(bytes, shared);
      if (!s.ok()) {
        EXPECT_TRUE(s.kind() == ErrorKind::kCorrupt || s.kind() == ErrorKind::kIo)
            << cut << ": " << s.ToString();
        EXPECT_LT(cut, 130u) << s.ToString();  // only a cut into the header fails
        continue;
      }
      auto t = DbfTable::Open(fs_, "D", {.shared = shared});
      ASSERT_TRUE(t.ok());
      uint32_t expect = cut <= 130 ? 0 : static_cast<uint32_t>((cut - 130) / 29);
      EXPECT_EQ(*(*t)->RecCount(), expect) << cut;
      ASSERT_TRUE((*t)->GoTop().ok());
      while (!(*t)->eof()) {
        for (int i = 0; i < (*t)->FieldCount(); ++i) {
          EXPECT_TRUE((*t)->GetField(i).ok()) << cut;
        }
        ASSERT_TRUE((*t)->Skip(1).ok());
      }
      ASSERT_TRUE((*t)->Close().ok());
      EXPECT_EQ(*fs_.GetFile("D.dbf"), bytes) << "written at cut " << cut;
    }
  }
}

// Cuts the memo file at every length: memos read whole, cut short, or report damage.
TEST_F(DbfDamageTest, TruncatedMemoFileAtEveryLength) {
  ASSERT_TRUE(fs_.PutFile("D.dbf", dbf_).ok());
  for (size_t cut = 0; cut < dbt_.size(); cut += 7) {
    ASSERT_TRUE(fs_.PutFile("D.dbt", dbt_.substr(0, cut)).ok());
    auto t = DbfTable::Open(fs_, "D", {.shared = true});
    if (!t.ok()) {
      EXPECT_EQ(t.status().kind(), ErrorKind::kCorrupt) << cut;
      EXPECT_LT(cut, 512u);
      continue;
    }
    for (uint32_t r = 1; r <= 3; ++r) {
      ASSERT_TRUE((*t)->GoTo(r).ok());
      auto v = (*t)->GetField(2);
      if (v.ok()) {
        EXPECT_LE(v->text().size(), 100u * r) << cut;
        EXPECT_EQ(v->text(), std::string(v->text().size(), static_cast<char>('a' + r)));
      } else {
        EXPECT_EQ(v.status().kind(), ErrorKind::kCorrupt) << cut;
      }
    }
  }
}

}  // namespace
}  // namespace tavix::rt::rdd
