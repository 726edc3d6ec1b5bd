// Locks between two stations on the in-memory disk (its locks belong to each open file, as on
// a file server): record, file and append locks, the trial lock, and fresh data after a lock.
#include <gtest/gtest.h>

#include "rt/base/settings.h"
#include "rt/os/memory_fs.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/rdd_testutil.h"

namespace tavix::rt::rdd {
namespace {

using base::ErrorKind;
using base::Value;

// Six records with names A..F are written through an exclusive open, then a_ and b_ open the table
// shared from two stations, so each holds its own locks.
class DbfLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::ResetSettings();
    ASSERT_TRUE(DbfTable::Create(fs_, "T", testing::NameAmountFields()).ok());
    auto t = DbfTable::Open(fs_, "T", {.shared = false});
    ASSERT_TRUE(t.ok());
    for (int i = 1; i <= 6; ++i) {
      ASSERT_TRUE((*t)->Append().ok());
      ASSERT_TRUE((*t)->PutField(0, Value(std::string(1, static_cast<char>('@' + i)))).ok());
    }
    // The exclusive handle is closed before the shared opens.
    ASSERT_TRUE((*t)->Close().ok());
    a_ = OpenShared(fs_);
    b_ = OpenShared(*other_);
  }
  std::unique_ptr<DbfTable> OpenShared(os::FileSystem& fs) {
    auto t = DbfTable::Open(fs, "T", {.shared = true});
    EXPECT_TRUE(t.ok()) << t.status().ToString();
    return t.ok() ? std::move(*t) : nullptr;
  }
  // LockRecord gives false for a refused lock and an error status for a failure. This helper fails
  // the test on an error and otherwise returns whether the lock was granted.
  static bool Locks(DbfTable& t, uint32_t r, bool release_others = false) {
    auto got = t.LockRecord(r, release_others);
    EXPECT_TRUE(got.ok()) << got.status().ToString();
    return got.ok() && *got;
  }

  os::MemoryFileSystem fs_;
  // Members are built in declaration order, so fs_ must stay above other_, which asks fs_ for a
  // second station.
  std::unique_ptr<os::MemoryFileSystem> other_ = fs_.NewStation();
  std::unique_ptr<DbfTable> a_;
  std::unique_ptr<DbfTable> b_;
};

TEST_F(DbfLockTest, RecordLockExcludesThatRecordAndTheFileLockButNotAppends) {
  ASSERT_TRUE(Locks(*a_, 5));
  EXPECT_FALSE(Locks(*b_, 5));
  EXPECT_TRUE(Locks(*b_, 6));
  auto file = b_->LockFile();
  ASSERT_TRUE(file.ok());
  EXPECT_FALSE(*file);
  ASSERT_TRUE(b_->Append().ok());
  EXPECT_EQ(b_->recno(), 7u);
  // The append took a lock on new record 7 and released the lock on 6, as the expected list shows.
  EXPECT_EQ(b_->locked_records(), std::vector<uint32_t>{7});  // the append let 6 go
}

// release_others drops every other record lock the handle holds, while a plain lock adds to the
// held set. In both cases the lock on 2 still shuts out the other station.
TEST_F(DbfLockTest, RlockReleasesTheOtherRecordLocksDbrlockKeepsThem) {
  ASSERT_TRUE(Locks(*a_, 1));
  ASSERT_TRUE(Locks(*a_, 2));
  EXPECT_EQ(a_->locked_records(), (std::vector<uint32_t>{1, 2}));
  ASSERT_TRUE(Locks(*a_, 2, /*release_others=*/true));
  EXPECT_EQ(a_->locked_records(), std::vector<uint32_t>{2});
  EXPECT_TRUE(Locks(*b_, 1));
  EXPECT_FALSE(Locks(*b_, 2));
  ASSERT_TRUE(a_->Unlock(2).ok());
  EXPECT_TRUE(Locks(*b_, 2));
}

TEST_F(DbfLockTest, FileLockShutsOutRecordLocksAndAppendsOfOthers) {
  ASSERT_TRUE(Locks(*a_, 1));
  auto file = a_->LockFile();
  ASSERT_TRUE(file.ok() && *file);
  // Taking the file lock released the record lock on 1 that was held before.
  EXPECT_TRUE(a_->locked_records().empty());  // released before the file lock
  EXPECT_FALSE(Locks(*b_, 3));
  base::Status append = b_->Append();
  EXPECT_EQ(append.kind(), ErrorKind::kLockRefused);
  EXPECT_NE(append.message().find("append lock failure"), std::string::npos);
  EXPECT_EQ(*b_->RecCount(), 6u);
  // The holder's own record calls leave the file-lock range whole.
  ASSERT_TRUE(Locks(*a_, 5));
  ASSERT_TRUE(a_->Unlock(5).ok());
  // Record 5 still lies inside a_'s file-lock range, so b_ is refused even after a_ unlocks that
  // single record.
  EXPECT_FALSE(Locks(*b_, 5));
  // The holder appends without a record lock; all its writes need no other lock.
  ASSERT_TRUE(a_->Append().ok());
  ASSERT_TRUE(a_->PutField(0, Value("NEW")).ok());
  ASSERT_TRUE(a_->GoTo(2).ok());
  ASSERT_TRUE(a_->Delete().ok());
  // Unlock with no record releases everything, the file lock included.
  ASSERT_TRUE(a_->Unlock().ok());
  EXPECT_TRUE(Locks(*b_, 5));
  ASSERT_TRUE(b_->GoTo(2).ok());
  EXPECT_TRUE(b_->deleted());
}

TEST_F(DbfLockTest, TrialLockTellsWhetherAnotherStationHoldsTheRecord) {
  ASSERT_TRUE(Locks(*b_, 3));
  // LockedElsewhere tries a lock and releases it. It reports true only when another station holds
  // the record.
  EXPECT_TRUE(*a_->LockedElsewhere(3));
  EXPECT_FALSE(*a_->LockedElsewhere(4));
  EXPECT_TRUE(a_->locked_records().empty());  // the trial left nothing behind
  EXPECT_TRUE(Locks(*b_, 4));
  ASSERT_TRUE(Locks(*a_, 1));
  EXPECT_FALSE(*a_->LockedElsewhere(1));  // our own lock is not another's
}

TEST_F(DbfLockTest, LockingTheCurrentRecordReadsItAgain) {
  ASSERT_TRUE(a_->GoTo(1).ok());
  EXPECT_EQ(a_->GetField(0)->text().substr(0, 1), "A");
  ASSERT_TRUE(b_->GoTo(1).ok());
  // Record 0 here names the current record, which is record 1 for both handles.
  ASSERT_TRUE(Locks(*b_, 0));
  ASSERT_TRUE(b_->PutField(0, Value("Z")).ok());
  ASSERT_TRUE(b_->Unlock().ok());
  // a_ still shows its buffered copy after b_ wrote and unlocked.
  EXPECT_EQ(a_->GetField(0)->text().substr(0, 1), "A");  // the buffer until...
  ASSERT_TRUE(Locks(*a_, 0));
  // Locking the record made a_ read it again from the file.
  EXPECT_EQ(a_->GetField(0)->text().substr(0, 1), "Z");  // ... the lock
}

TEST_F(DbfLockTest, ExclusiveTablesTakeNoLocks) {
  // Both shared handles are closed, so the exclusive handle is the only open.
  a_.reset();
  b_.reset();
  auto t = DbfTable::Open(fs_, "T", {.shared = false});
  ASSERT_TRUE(t.ok());
  // The lock call reports success but records nothing, and the write below needs no lock.
  ASSERT_TRUE(Locks(**t, 2));
  EXPECT_TRUE((*t)->locked_records().empty());
  EXPECT_FALSE(*(*t)->LockedElsewhere(2));
  ASSERT_TRUE((*t)->GoTo(2).ok());
  EXPECT_TRUE((*t)->PutField(0, Value("X")).ok());
}

TEST(LockLayout, ClipperOffsetsAndTheExtendedScheme) {
  LockLayout c = LayoutOf(LockScheme::kClipper);
  // Clipper record locks sit at 1,000,000,000 + record number. Record 1,000,000 is at
  // 1,001,000,000 = 0x3BAA0C40.
  EXPECT_EQ(RecordLockRange(c, 1), (os::ByteRange{1'000'000'001, 1}));
  EXPECT_EQ(RecordLockRange(c, 1'000'000), (os::ByteRange{0x3BAA0C40, 1}));
  EXPECT_EQ(HeaderLockRange(c), (os::ByteRange{0x3B9ACA00, 1}));
  // The header lock byte is 1,000,000,000 (0x3B9ACA00). The file lock covers the next
  // 1,000,000,000 bytes, ending at 2,000,000,000.
  EXPECT_EQ(FileLockRange(c), (os::ByteRange{0x3B9ACA01, 0x3B9ACA00}));
  EXPECT_EQ(FileLockRange(c).end() - 1, 2'000'000'000u);
  LockLayout x = LayoutOf(LockScheme::kClipper2);
  // The extended scheme starts records at 4,000,000,000 + record number (0xEE6B2801 for record 1).
  // Its file lock runs to the last 32-bit offset.
  EXPECT_EQ(RecordLockRange(x, 1), (os::ByteRange{0xEE6B2801, 1}));
  EXPECT_EQ(HeaderLockRange(x), (os::ByteRange{4'000'000'000, 1}));
  EXPECT_EQ(FileLockRange(x).end() - 1, 0xFFFFFFFFu);
  EXPECT_EQ(SchemeForNtxSignature(0x0006), LockScheme::kClipper);
  EXPECT_EQ(SchemeForNtxSignature(0x0016), LockScheme::kClipper2);
}

}  // namespace
}  // namespace tavix::rt::rdd
