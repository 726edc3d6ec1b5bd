// Memo files: the new-file header, block counts, appends and reads at the block edges.
#include "rt/rdd/dbt_memo.h"

#include <gtest/gtest.h>

#include "rt/os/memory_fs.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/rdd_testutil.h"

namespace tavix::rt::rdd {
namespace {

using testing::Hex;

constexpr os::OpenOptions kExclusive{os::Access::kReadWrite, os::Share::kExclusive,
                                     os::Disposition::kMustExist};
constexpr os::OpenOptions kShared{os::Access::kReadWrite, os::Share::kShared,
                                  os::Disposition::kMustExist};

class DbtMemoTest : public ::testing::Test {
 protected:
  std::unique_ptr<DbtFile> CreateAndOpen(const os::OpenOptions& options = kExclusive) {
    EXPECT_TRUE(DbtFile::Create(fs_, "M.DBT").ok());
    auto m = DbtFile::Open(fs_, "M.DBT", options);
    EXPECT_TRUE(m.ok()) << m.status().ToString();
    return m.ok() ? std::move(*m) : nullptr;
  }
  std::string Content() { return *fs_.GetFile("M.DBT"); }

  os::MemoryFileSystem fs_;
};

TEST_F(DbtMemoTest, NewFileHeaderIsTheDriversHeader) {
  ASSERT_TRUE(DbtFile::Create(fs_, "M.DBT").ok());
  std::string bytes = Content();
  ASSERT_EQ(bytes.size(), 512u);
  EXPECT_EQ(Hex(bytes.substr(0, 16)), "01 00 00 00 00 02 00 00 48 61 72 62 6F 75 72 00");
  EXPECT_EQ(bytes.substr(16), std::string(496, '\0'));
}

TEST_F(DbtMemoTest, BlockCountsLeaveRoomForAnEndMark) {
  const std::pair<uint64_t, uint32_t> cases[] = {{0, 1},   {1, 1},    {510, 1},  {511, 1},
                                                 {512, 2}, {1023, 2}, {1024, 3}, {5000, 10}};
  for (auto [len, blocks] : cases) {
    EXPECT_EQ(MemoBlocks(len), blocks) << len;
  }
}

TEST_F(DbtMemoTest, AppendWritesTextEndMarksAndAdvances) {
  auto m = CreateAndOpen(kShared);
  ASSERT_NE(m, nullptr);
  auto b = m->Append("ABC");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(*b, 1u);
  std::string bytes = Content();
  EXPECT_EQ(bytes.size(), 517u);
  EXPECT_EQ(Hex(bytes.substr(0, 4)), "02 00 00 00");
  EXPECT_EQ(Hex(bytes.substr(512)), "41 42 43 1A 1A");
  EXPECT_EQ(*m->Read(1), "ABC");
  // Nothing is written for an empty text.
  EXPECT_EQ(*m->Append(""), 0u);
  EXPECT_EQ(Content().size(), 517u);
}

TEST_F(DbtMemoTest, TextsAtTheBlockEdgesReadBackExactly) {
  auto m = CreateAndOpen();
  ASSERT_NE(m, nullptr);
  std::string t511(511, 'a');
  std::string t512(512, 'b');
  std::string t1(1, 'c');
  uint32_t b511 = *m->Append(t511);
  uint32_t b512 = *m->Append(t512);
  uint32_t b1 = *m->Append(t1);
  EXPECT_EQ(b511, 1u);
  EXPECT_EQ(b512, 2u);  // the 511-byte text took one block; its second 0x1A was overwritten
  EXPECT_EQ(b1, 4u);
  EXPECT_EQ(*m->NextFree(), 5u);
  EXPECT_EQ(*m->Read(b511), t511);
  EXPECT_EQ(*m->Read(b512), t512);
  EXPECT_EQ(*m->Read(b1), t1);
}

TEST_F(DbtMemoTest, ReadStopsAtTheFirstEndMarkOrTheEndOfTheFile) {
  std::string file(reinterpret_cast<const char*>(NewDbtHeader().data()), 512);
  file += "one\x1Atwo";
  file.resize(1024, 'z');
  file += "tail without mark";
  ASSERT_TRUE(fs_.PutFile("M.DBT", file).ok());
  auto m = DbtFile::Open(fs_, "M.DBT", kExclusive);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(*(*m)->Read(1), "one");
  EXPECT_EQ(*(*m)->Read(2), "tail without mark");
  auto past = (*m)->Read(3);
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.status().kind(), base::ErrorKind::kCorrupt);
  EXPECT_NE(past.status().message().find("past the end"), std::string::npos);
}

TEST_F(DbtMemoTest, DamagedHeadersAreReported) {
  ASSERT_TRUE(fs_.PutFile("S.DBT", std::string(100, '\0')).ok());
  auto s = DbtFile::Open(fs_, "S.DBT", kExclusive);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.status().kind(), base::ErrorKind::kCorrupt);
}

// The next free block is not trusted: one that would put the new memo over the data of
// another (0, 1 with memos after it) or far past the end of the file is refused and nothing
// is written; the values real files carry (the end of the data, the block after a memo whose
// second end mark spilled over, a gap left by a pack) are taken.
TEST_F(DbtMemoTest, AnUntrustworthyNextFreeBlockIsCorruptionAndWritesNothing) {
  struct Case {
    uint32_t next_free;
    size_t size;          // of the file, its data being 'x' bytes after the header
    const char* refusal;  // nullptr: the append goes to next_free
  };
  const Case cases[] = {
      {0, 512, "lies inside the memo data"},
      {1, 2048, "lies inside the memo data"},
      {3, 2048, "lies inside the memo data"},
      {4, 2048, nullptr},
      {4, 2049, nullptr},  // a 511-byte memo's second end mark in block 4
      {5, 2049, nullptr},  // a pack's last block, not padded
      {6, 2049, "past the end of the file"},
      {4'000'000, 2048, "past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.next_free) + " in " + std::to_string(c.size));
    std::string bytes(c.size, 'x');
    std::array<uint8_t, dbt::kHeaderSize> h = NewDbtHeader();
    StoreU32(h, dbt::kNextFreeOffset, c.next_free);
    bytes.replace(0, h.size(), reinterpret_cast<const char*>(h.data()), h.size());
    ASSERT_TRUE(fs_.PutFile("Z.DBT", bytes).ok());
    auto z = DbtFile::Open(fs_, "Z.DBT", kExclusive);
    ASSERT_TRUE(z.ok());
    auto b = (*z)->Append("new");
    if (c.refusal == nullptr) {
      ASSERT_TRUE(b.ok()) << b.status().ToString();
      EXPECT_EQ(*b, c.next_free);
      continue;
    }
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.status().kind(), base::ErrorKind::kCorrupt);
    EXPECT_NE(b.status().message().find(c.refusal), std::string::npos) << b.status().message();
    EXPECT_EQ(*fs_.GetFile("Z.DBT"), bytes);  // nothing written
  }
}

TEST_F(DbtMemoTest, SharedAppendWaitsForNoOneButHoldsTheByteZeroLock) {
  auto m = CreateAndOpen(kShared);
  ASSERT_NE(m, nullptr);
  // Another station holding byte 0 keeps our append out (the in-memory disk never waits).
  auto other = fs_.NewStation();
  auto f = other->Open("M.DBT", kShared);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE((*f)->Lock(0, 1, os::LockMode::kExclusive, os::Wait::kNo).ok());
  auto refused = m->Append("x");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(Content().size(), 512u);
  ASSERT_TRUE((*f)->Unlock(0, 1).ok());
  EXPECT_TRUE(m->Append("x").ok());
  // And the lock is released after the append.
  EXPECT_TRUE((*f)->Lock(0, 1, os::LockMode::kExclusive, os::Wait::kNo).ok());
}

}  // namespace
}  // namespace tavix::rt::rdd
