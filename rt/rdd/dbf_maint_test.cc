// Pack, zap and copy: the records kept, the header and end mark, and the memo file.
#include <gtest/gtest.h>

#include "rt/base/settings.h"
#include "rt/os/memory_fs.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/rdd_testutil.h"

namespace tavix::rt::rdd {
namespace {

using base::ErrorKind;
using base::Value;

class DbfMaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::ResetSettings();
    ASSERT_TRUE(DbfTable::Create(fs_, "T.DBF",
                                 std::vector<FieldSpec>{{"K", 'C', 4, 0}, {"NOTE", 'M', 10, 0}})
                    .ok());
  }
  void TearDown() override { base::ResetSettings(); }

  std::unique_ptr<DbfTable> Open(bool shared = false, std::string_view name = "T.DBF") {
    auto t = DbfTable::Open(fs_, name, {.shared = shared});
    EXPECT_TRUE(t.ok()) << t.status().ToString();
    return t.ok() ? std::move(*t) : nullptr;
  }
  // Records K = "R<n>" with a memo of n * 300 bytes (none for n % 3 == 0); every record
  // in `deleted` marked deleted; one memo rewritten so the file holds an abandoned block.
  void Fill(int n, std::vector<int> deleted) {
    auto t = Open();
    for (int i = 1; i <= n; ++i) {
      ASSERT_TRUE(t->Append().ok());
      ASSERT_TRUE(t->PutField(0, Value("R" + std::to_string(i))).ok());
      if (i % 3 != 0) {
        ASSERT_TRUE(t->PutField(1, Value(MemoText(i))).ok());
      }
    }
    ASSERT_TRUE(t->GoTo(1).ok());
    ASSERT_TRUE(t->PutField(1, Value(MemoText(1))).ok());  // rewritten: appended again
    for (int r : deleted) {
      ASSERT_TRUE(t->GoTo(r).ok());
      ASSERT_TRUE(t->Delete().ok());
    }
    ASSERT_TRUE(t->Close().ok());
  }
  static std::string MemoText(int i) {
    std::string s;
    while (s.size() < static_cast<size_t>(i) * 300) {
      s += "memo " + std::to_string(i) + " ";
    }
    return s.substr(0, i * 300);
  }
  // "K:memo length" of every record in order, with '*' before deleted ones.
  static std::string Contents(DbfTable& t) {
    std::string out;
    for (uint32_t r = 1; r <= *t.RecCount(); ++r) {
      EXPECT_TRUE(t.GoTo(r).ok());
      std::string k = t.GetField(0)->text();
      std::string memo = t.GetField(1)->text();
      int i = std::stoi(k.substr(1));
      EXPECT_EQ(memo, i % 3 == 0 ? "" : MemoText(i)) << k;
      out += (t.deleted() ? "*" : "") + k.erase(k.find_last_not_of(' ') + 1) + " ";
    }
    return out;
  }

  os::MemoryFileSystem fs_;
};

TEST_F(DbfMaintTest, PackKeepsTheLiveRecordsAndCompactsTheMemoFile) {
  Fill(6, {2, 5});
  size_t memo_before = fs_.GetFile("T.DBT")->size();
  auto t = Open();
  ASSERT_TRUE(t->Pack().ok());
  EXPECT_EQ(Contents(*t), "R1 R3 R4 R6 ");
  EXPECT_EQ(t->recno(), 4u);  // Contents() left it there; pack itself went to the top
  ASSERT_TRUE(t->Close().ok());
  std::string dbf = *fs_.GetFile("T.DBF");
  EXPECT_EQ(LoadU32(AsBytes(dbf), 4), 4u);
  EXPECT_EQ(dbf.size(), 98u + 4 * 15 + 1);
  EXPECT_EQ(dbf.back(), '\x1A');
  // Memos of kept records in record order from block 1, one end mark each, padded to the
  // block; the next free block follows the last.
  std::string dbt = *fs_.GetFile("T.DBT");
  EXPECT_LT(dbt.size(), memo_before);
  EXPECT_EQ(dbt.substr(512, 300), MemoText(1));
  EXPECT_EQ(dbt.substr(812, 2), std::string("\x1A\0", 2));
  EXPECT_EQ(dbt.substr(1024, 1200), MemoText(4));
  EXPECT_EQ(dbt.size(), 1024u + 1200 + 1);
  EXPECT_EQ(LoadU32(AsBytes(dbt), 0), (dbt.size() + 511) / 512);
  t = Open();
  EXPECT_EQ(Contents(*t), "R1 R3 R4 R6 ");
  // Appends after the pack land after the compacted memos.
  ASSERT_TRUE(t->Append().ok());
  ASSERT_TRUE(t->PutField(1, Value("late")).ok());
  ASSERT_TRUE(t->Commit().ok());
  EXPECT_EQ(t->GetField(1)->text(), "late");
}

// Memos of 1.4 MB in all, up to 36 KB each: the pack reads the old memo file through a
// window of large reads, which some memos run past.
TEST_F(DbfMaintTest, PackCopiesMemosLongerThanItsReadWindow) {
  Fill(120, {2, 50, 51, 119});
  ASSERT_GT(fs_.GetFile("T.DBT")->size(), size_t{1} << 20);
  auto t = Open();
  ASSERT_TRUE(t->Pack().ok());
  std::string expected;
  for (int i = 1; i <= 120; ++i) {
    if (i != 2 && i != 50 && i != 51 && i != 119) {
      expected += "R" + std::to_string(i) + " ";
    }
  }
  EXPECT_EQ(Contents(*t), expected);
}

TEST_F(DbfMaintTest, PackAcrossManyChunks) {
  ASSERT_TRUE(DbfTable::Create(fs_, "B", std::vector<FieldSpec>{{"NUM", 'N', 9, 0}}).ok());
  auto t = Open(false, "B");
  const uint32_t n = 300'000;  // about three read chunks of 10-byte records
  for (uint32_t i = 1; i <= n; ++i) {
    ASSERT_TRUE(t->Append().ok());
    ASSERT_TRUE(t->PutField(0, Value::Int(i)).ok());
    if (i % 2 == 0 || i % 7 == 0) {
      ASSERT_TRUE(t->Delete().ok());
    }
  }
  ASSERT_TRUE(t->Pack().ok());
  uint32_t kept = 0;
  for (uint32_t i = 1; i <= n; ++i) {
    kept += (i % 2 != 0 && i % 7 != 0) ? 1 : 0;
  }
  EXPECT_EQ(*t->RecCount(), kept);
  uint32_t expect = 1;
  uint32_t visited = 0;
  while (!t->eof()) {
    while (expect % 2 == 0 || expect % 7 == 0) {
      ++expect;
    }
    ASSERT_EQ(t->GetField(0)->number().AsDouble(), expect) << "at record " << t->recno();
    ++expect;
    ++visited;
    ASSERT_TRUE(t->Skip(1).ok());
  }
  EXPECT_EQ(visited, kept);
}

TEST_F(DbfMaintTest, PackAndZapNeedExclusiveWritableUse) {
  Fill(2, {1});
  auto shared = Open(/*shared=*/true);
  EXPECT_EQ(shared->Pack().kind(), ErrorKind::kInvalidArgument);
  EXPECT_EQ(shared->Zap().kind(), ErrorKind::kInvalidArgument);
  shared.reset();
  auto ro = DbfTable::Open(fs_, "T.DBF", {.shared = false, .read_only = true});
  ASSERT_TRUE(ro.ok());
  EXPECT_EQ((*ro)->Pack().kind(), ErrorKind::kAccessDenied);
  ro->reset();
  EXPECT_EQ(*Open()->RecCount(), 2u);  // nothing was removed
}

TEST_F(DbfMaintTest, ZapEmptiesTableAndMemoFile) {
  Fill(4, {});
  auto t = Open();
  ASSERT_TRUE(t->Zap().ok());
  EXPECT_TRUE(t->eof() && t->bof());
  EXPECT_EQ(*t->RecCount(), 0u);
  ASSERT_TRUE(t->Close().ok());
  std::string dbf = *fs_.GetFile("T.DBF");
  EXPECT_EQ(dbf.size(), 99u);
  EXPECT_EQ(LoadU32(AsBytes(dbf), 4), 0u);
  EXPECT_EQ(dbf.back(), '\x1A');
  std::string dbt = *fs_.GetFile("T.DBT");
  EXPECT_EQ(dbt.size(), 512u);
  EXPECT_EQ(LoadU32(AsBytes(dbt), 0), 1u);
}

TEST_F(DbfMaintTest, CopyCarriesDeletedRecordsAndMemos) {
  Fill(5, {2, 4});
  ASSERT_TRUE(fs_.PutFile("C.DBF", "old content").ok());
  auto t = Open(/*shared=*/true);
  ASSERT_TRUE(t->GoTo(3).ok());
  ASSERT_TRUE(t->CopyTo(fs_, "C").ok());  // replaces C.DBF
  EXPECT_EQ(t->recno(), 3u);
  auto c = Open(false, "C.DBF");
  EXPECT_EQ(Contents(*c), "R1 *R2 R3 *R4 R5 ");
  c.reset();
  // With deleted records hidden the copy leaves them out.
  base::settings().deleted = true;
  ASSERT_TRUE(t->CopyTo(fs_, "D").ok());
  auto d = Open(false, "D.dbf");
  EXPECT_EQ(Contents(*d), "R1 R3 R5 ");
  // A copy onto a table that is open is refused and leaves it alone.
  EXPECT_EQ(t->CopyTo(fs_, "T.DBF").kind(), ErrorKind::kSharingViolation);
}

}  // namespace
}  // namespace tavix::rt::rdd
