// Share modes and byte-range locks on the real file system, seen from a second process.
#include <gtest/gtest.h>

#include "rt/os/child_testutil.h"
#include "rt/os/file.h"
#include "rt/os/fileops.h"
#include "rt/os/posix_internal.h"
#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::os {
namespace {

using base::ErrorKind;
using base::Result;
using base::Status;

// Read-write shared open of a name that must exist, so SetUp's T.DBF is opened and never created.
// Its first descriptor is writable, so exclusive locks need no extra descriptor.
constexpr OpenOptions kShared{Access::kReadWrite, Share::kShared, Disposition::kMustExist};
constexpr OpenOptions kExclusive{Access::kReadWrite, Share::kExclusive, Disposition::kMustExist};

// "shares <flock|noflock> <ranges|noranges>": the child's share-mode lock calls behave as on
// a file system with or without them.
std::string SharesCommand(ChildSession&, const std::vector<std::string>& args) {
  // Runs in the child, which needs exactly two words after the command name.
  if (args.size() != 2) {
    return "err usage: shares flock|noflock ranges|noranges";
  }
  // Any word other than "flock" or "ranges" counts as unsupported, so "noflock noranges" turns
  // both off. Only first opens consult this setting, in TakeShareLock.
  posix_internal::SimulateShareLockSupport(args[0] == "flock", args[1] == "ranges");
  return "ok";
}
// The comma expression registers the command during static initialization, before any test can ask
// the child for it.
const bool kRegistered = (RegisterChildCommand("shares", SharesCommand), true);

class PosixFileTest : public ::testing::Test {
 protected:
  // Every test starts from a fresh ten-byte T.DBF and a child that has answered ping, so the first
  // real request does not race its start-up.
  void SetUp() override {
    dir_.WriteFile("T.DBF", "0123456789");
    path_ = dir_.Child("T.DBF");
    Result<std::unique_ptr<ChildProcess>> child = ChildProcess::Start();
    ASSERT_TRUE(child.ok()) << child.status().ToString();
    child_ = std::move(*child);
    ASSERT_EQ(child_->Ask("ping"), "pong");
  }

  // On failure this records a non-fatal failure and returns nullptr, so a caller that may see a
  // refusal must check the pointer before use.
  std::unique_ptr<File> OpenT(const OpenOptions& options) {
    Result<std::unique_ptr<File>> f = DefaultFileSystem().Open(path_, options);
    EXPECT_TRUE(f.ok()) << f.status().ToString();
    return f.ok() ? std::move(*f) : nullptr;
  }
  // The child's answer to locking one byte (exclusive, no wait) through its File "f".
  std::string ChildLocks(uint64_t offset, uint64_t length = 1) {
    // For example, ChildLocks(5, 2) sends "lock f 5 2".
    return child_->Ask("lock f " + std::to_string(offset) + " " + std::to_string(length));
  }

  ScopedTempDir dir_;
  std::string path_;
  std::unique_ptr<ChildProcess> child_;
};

TEST_F(PosixFileTest, RecordLockHeldHereIsRefusedToAnotherProcess) {
  std::unique_ptr<File> f = OpenT(kShared);
  // The byte lies far past the ten-byte end; fcntl locks cover offsets whether or not the file
  // reaches them.
  ASSERT_TRUE(f->Lock(1'000'000'005, 1, LockMode::kExclusive, Wait::kNo).ok());
  ASSERT_EQ(child_->Ask("open f " + path_), "ok");
  EXPECT_EQ(ChildLocks(1'000'000'005), "err 33");
  EXPECT_EQ(ChildLocks(1'000'000'006), "ok");
  // The range [1'000'000'001, 2'000'000'001) contains byte 1'000'000'005, so the overlap alone is
  // refused.
  EXPECT_EQ(ChildLocks(1'000'000'001, 1'000'000'000), "err 33");  // the file lock
  EXPECT_EQ(ChildLocks(1'000'000'000), "ok");                     // the header lock is free
  // And the other way round.
  Status s = f->Lock(1'000'000'006, 1, LockMode::kExclusive, Wait::kNo);
  EXPECT_EQ(s.kind(), ErrorKind::kLockRefused);
  EXPECT_EQ(s.os_code(), 33);
  EXPECT_EQ(child_->Ask("unlock f 1000000006 1"), "ok");
  EXPECT_TRUE(f->Lock(1'000'000'006, 1, LockMode::kExclusive, Wait::kNo).ok());
}

TEST_F(PosixFileTest, LocksPastTwoToTheThirtyTwo) {
  std::unique_ptr<File> f = OpenT(kShared);
  // 0xFFFFFFFF passes Lock's bound check against INT64_MAX and reaches fcntl as a 64-bit off_t.
  ASSERT_TRUE(f->Lock(0xFFFFFFFF, 1, LockMode::kExclusive, Wait::kNo).ok());
  ASSERT_TRUE(f->Lock(4'000'000'001, 1, LockMode::kExclusive, Wait::kNo).ok());
  ASSERT_EQ(child_->Ask("open f " + path_), "ok");
  EXPECT_EQ(ChildLocks(0xFFFFFFFF), "err 33");
  // 4'000'000'001 + 294'967'295 = 0x100000000, so this range covers both held bytes and ends just
  // before 0x100000000.
  EXPECT_EQ(ChildLocks(4'000'000'001, 294'967'295), "err 33");
  EXPECT_EQ(ChildLocks(0x100000000), "ok");  // not truncated to 32 bits
}

TEST_F(PosixFileTest, SharedLocksExcludeOnlyExclusiveOnes) {
  std::unique_ptr<File> f = OpenT(kShared);
  ASSERT_TRUE(f->Lock(1'000'000'000, 1, LockMode::kShared, Wait::kNo).ok());
  ASSERT_EQ(child_->Ask("open f " + path_), "ok");
  // Our F_RDLCK and the child's shared request coexist; only the exclusive request below collides
  // with it.
  EXPECT_EQ(child_->Ask("lock f 1000000000 1 shared"), "ok");
  EXPECT_EQ(child_->Ask("lock f 1000000000 1 exclusive"), "err 33");
}

TEST_F(PosixFileTest, WaitingLockIsGrantedWhenTheHolderLetsGo) {
  std::unique_ptr<File> f = OpenT(kShared);
  ASSERT_TRUE(f->Lock(1'000'000'000, 1, LockMode::kExclusive, Wait::kNo).ok());
  ASSERT_EQ(child_->Ask("open f " + path_), "ok");
  // Send does not wait for the answer, because the child blocks in F_SETLKW until the byte is
  // free.
  ASSERT_TRUE(child_->Send("lock f 1000000000 1 exclusive wait").ok());
  EXPECT_NE(child_->Receive(300), "ok");  // still waiting
  ASSERT_TRUE(f->Unlock(1'000'000'000, 1).ok());
  EXPECT_EQ(child_->Receive(), "ok");
  // The waiting lock was granted and is now held by the child, so our no-wait request is refused.
  EXPECT_EQ(f->Lock(1'000'000'000, 1, LockMode::kExclusive, Wait::kNo).os_code(), 33);
}

TEST_F(PosixFileTest, ExclusiveOpenElsewhereRefusesOursAndTheOtherWayRound) {
  ASSERT_EQ(child_->Ask("open f " + path_ + " exclusive"), "ok");
  // The child's exclusive flock makes our LOCK_SH|LOCK_NB fail with EWOULDBLOCK, reported as a
  // sharing violation.
  Result<std::unique_ptr<File>> refused = DefaultFileSystem().Open(path_, kShared);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().kind(), ErrorKind::kSharingViolation);
  EXPECT_EQ(refused.status().os_code(), 32);
  // Read-only access changes nothing: every first open takes the share lock, whatever its access.
  EXPECT_EQ(DefaultFileSystem()
                .Open(path_, {Access::kReadOnly, Share::kShared, Disposition::kMustExist})
                .status()
                .os_code(),
            32);
  ASSERT_EQ(child_->Ask("close f"), "ok");

  std::unique_ptr<File> mine = OpenT(kShared);
  EXPECT_EQ(child_->Ask("open g " + path_ + " exclusive"), "err 32");
  EXPECT_EQ(child_->Ask("open g " + path_ + " shared"), "ok");
  // Dropping our only File closes the inode's descriptors and with them our shared flock.
  mine.reset();
  // The child still has it open shared: our exclusive open, or emptying it, is refused.
  EXPECT_EQ(DefaultFileSystem().Open(path_, kExclusive).status().os_code(), 32);
  // The refused open must not empty the file: the truncate runs only after the share lock is
  // taken, as the check on the content confirms.
  EXPECT_EQ(
      DefaultFileSystem()
          .Open(path_, {Access::kReadWrite, Share::kExclusive, Disposition::kCreateOrTruncate})
          .status()
          .os_code(),
      32);
  EXPECT_EQ(dir_.ReadFile("T.DBF"), "0123456789");
}

TEST_F(PosixFileTest, DeletingAFileOpenElsewhereIsRefused) {
  // Even a shared read-only open in another process is enough to block both delete and rename.
  ASSERT_EQ(child_->Ask("open f " + path_ + " shared ro"), "ok");
  Status s = DeleteFile(path_);
  EXPECT_EQ(s.kind(), ErrorKind::kSharingViolation);
  EXPECT_EQ(s.os_code(), 32);
  EXPECT_EQ(Rename(path_, dir_.Child("U.DBF")).os_code(), 32);
  EXPECT_TRUE(Exists(path_));
  ASSERT_EQ(child_->Ask("close f"), "ok");
  {
    std::unique_ptr<File> mine = OpenT(kShared);
    EXPECT_EQ(child_->Ask("delete " + path_), "err 32");
  }
  EXPECT_EQ(child_->Ask("delete " + path_), "ok");
  EXPECT_FALSE(Exists(path_));
}

// The classic trap: closing any descriptor of a file drops all of a process's fcntl locks.
TEST_F(PosixFileTest, ClosingOneFileKeepsTheLocksOfAnother) {
  std::unique_ptr<File> a = OpenT(kShared);
  // b is a read-only open of the same inode, so it joins a's descriptor set and locks through it.
  // Its exclusive lock works because Lock adds a read-write descriptor.
  std::unique_ptr<File> b = OpenT({Access::kReadOnly, Share::kShared, Disposition::kMustExist});
  ASSERT_TRUE(a->Lock(1'000'000'005, 1, LockMode::kExclusive, Wait::kNo).ok());
  ASSERT_TRUE(b->Lock(1'000'000'007, 1, LockMode::kExclusive, Wait::kNo).ok());
  // open_count stays above zero, so b's destructor keeps every descriptor open and unlocks only
  // b's byte, not a's.
  b.reset();
  // Other calls that look at the file must not drop the locks either.
  OpenT(kShared).reset();
  EXPECT_EQ(DeleteFile(path_).os_code(), 32);
  EXPECT_EQ(Rename(path_, dir_.Child("U.DBF")).os_code(), 32);
  EXPECT_TRUE(CopyFile(path_, dir_.Child("COPY.DBF")).ok());
  ASSERT_EQ(child_->Ask("open f " + path_), "ok");
  EXPECT_EQ(ChildLocks(1'000'000'005), "err 33");
  EXPECT_EQ(ChildLocks(1'000'000'007), "ok");  // b's range went with b
}

TEST_F(PosixFileTest, FilesOfOneProcessExcludeEachOther) {
  std::unique_ptr<File> a = OpenT(kShared);
  std::unique_ptr<File> b = OpenT(kShared);
  ASSERT_TRUE(a->Lock(1'000'000'005, 1, LockMode::kExclusive, Wait::kNo).ok());
  // fcntl locks never conflict within one process, so this refusal comes from the range table
  // before any fcntl call.
  EXPECT_EQ(b->Lock(1'000'000'005, 1, LockMode::kExclusive, Wait::kNo).os_code(), 33);
  // Waiting on a File of this same process could never end, so Wait::kYes is refused at once too.
  EXPECT_EQ(b->Lock(1'000'000'005, 1, LockMode::kExclusive, Wait::kYes).os_code(), 33);
  EXPECT_EQ(b->Unlock(1'000'000'005, 1).os_code(), 158);
  // Overlapping shared ranges: releasing one keeps the bytes the other still covers.
  ASSERT_TRUE(a->Lock(100, 10, LockMode::kShared, Wait::kNo).ok());
  ASSERT_TRUE(b->Lock(105, 10, LockMode::kShared, Wait::kNo).ok());
  ASSERT_TRUE(a->Unlock(100, 10).ok());
  ASSERT_EQ(child_->Ask("open f " + path_), "ok");
  EXPECT_EQ(ChildLocks(105), "err 33");
  EXPECT_EQ(ChildLocks(100), "ok");
  // Share modes inside the process behave as between processes.
  EXPECT_EQ(DefaultFileSystem().Open(path_, kExclusive).status().os_code(), 32);
  ASSERT_EQ(child_->Ask("close f"), "ok");
  a.reset();
  b.reset();
  std::unique_ptr<File> x = OpenT(kExclusive);
  // x is the inode's only File and is marked exclusive, so OpenAgain refuses even a shared open.
  EXPECT_EQ(DefaultFileSystem().Open(path_, kShared).status().os_code(), 32);
}

TEST_F(PosixFileTest, ExclusiveLockThroughAReadOnlyOpen) {
  std::unique_ptr<File> f = OpenT({Access::kReadOnly, Share::kShared, Disposition::kMustExist});
  // The read-only File gets an exclusive lock through the O_RDWR descriptor that EnsureWritable
  // adds to the inode's set.
  ASSERT_TRUE(f->Lock(1'000'000'003, 1, LockMode::kExclusive, Wait::kNo).ok());
  ASSERT_EQ(child_->Ask("open f " + path_ + " ro"), "ok");
  EXPECT_EQ(ChildLocks(1'000'000'003), "err 33");
  // That extra descriptor does not make the File writable: WriteAt checks the File's own access
  // and refuses with DOS 5.
  EXPECT_EQ(f->WriteAt(0, std::as_bytes(std::span("x", 1))).os_code(), 5);
}

// Where flock is missing, share modes fall back to the one-byte lock at 0x7FFFFFFF, which a
// process using the same convention sees; where byte-range locks are missing too, an
// exclusive open is refused (it would keep nobody out) and a shared one goes on.
TEST_F(PosixFileTest, WithoutFlockShareModesFallBackToTheByteRangeConvention) {
  // The destructor puts real share locks back even when an ASSERT leaves early, so later tests in
  // this process are not affected.
  struct Restore {
    ~Restore() { posix_internal::SimulateShareLockSupport(true, true); }
  } restore;
  posix_internal::SimulateShareLockSupport(false, true);
  ASSERT_EQ(child_->Ask("shares noflock ranges"), "ok");
  // Without flock, this exclusive open takes F_WRLCK on byte 0x7FFFFFFF. The child, using the same
  // convention, fails to take F_RDLCK there and reports DOS 32.
  std::unique_ptr<File> f = OpenT(kExclusive);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(child_->Ask("open f " + path_), "err 32");
  f.reset();
  ASSERT_EQ(child_->Ask("open f " + path_), "ok");
  EXPECT_EQ(DefaultFileSystem().Open(path_, kExclusive).status().os_code(), 32);
  std::unique_ptr<File> g = OpenT(kShared);  // shared opens share
  ASSERT_NE(g, nullptr);
  // Record locks use fcntl as usual and are not touched by the share byte at 0x7FFFFFFF.
  ASSERT_TRUE(g->Lock(1'000'000'001, 1, LockMode::kExclusive, Wait::kNo).ok());
  EXPECT_EQ(ChildLocks(1'000'000'001), "err 33");  // record locks as usual
  g.reset();
  ASSERT_EQ(child_->Ask("close f"), "ok");

  posix_internal::SimulateShareLockSupport(false, false);
  // g is gone, so this is a first open; with neither lock available an exclusive open cannot keep
  // anyone out and fails with a general failure.
  Result<std::unique_ptr<File>> refused = DefaultFileSystem().Open(path_, kExclusive);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.status().message().find("exclusive use cannot be ensured"), std::string::npos);
  EXPECT_TRUE(DefaultFileSystem().Open(path_, kShared).ok());
}

TEST(PosixFileIoTest, ReadsWritesAndSizes) {
  ScopedTempDir dir;
  Result<std::unique_ptr<File>> f = DefaultFileSystem().Open(
      dir.Child("IO.BIN"), {Access::kReadWrite, Share::kShared, Disposition::kCreateNew});
  ASSERT_TRUE(f.ok()) << f.status().ToString();
  std::string data = "hello";
  // Writing five bytes at offset 3 of the new, empty file grows it to 8, with zero bytes at
  // offsets 0 to 2.
  ASSERT_TRUE((*f)->WriteAt(3, std::as_bytes(std::span(data))).ok());
  EXPECT_EQ(*(*f)->Size(), 8u);
  std::string buf(16, '*');
  // Only six bytes exist from offset 2 to the end, so the sixteen-byte read returns 6 short of the
  // buffer, and that is not an error.
  Result<size_t> n = (*f)->ReadAt(2, std::as_writable_bytes(std::span(buf)));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(buf.substr(0, *n), std::string("\0hello", 6));
  EXPECT_EQ(*(*f)->ReadAt(100, std::as_writable_bytes(std::span(buf))), 0u);
  ASSERT_TRUE((*f)->Truncate(4).ok());
  ASSERT_TRUE((*f)->Sync().ok());
  EXPECT_EQ(*(*f)->Size(), 4u);
  // IO.BIN already exists, so kCreateNew is refused with DOS 80 before any open is tried.
  EXPECT_EQ(
      DefaultFileSystem()
          .Open(dir.Child("IO.BIN"), {Access::kReadWrite, Share::kShared, Disposition::kCreateNew})
          .status()
          .os_code(),
      80);
  // Default options mean kMustExist. The parent directory exists, so the missing name maps to DOS
  // 2.
  EXPECT_EQ(DefaultFileSystem().Open(dir.Child("NONE"), {}).status().os_code(), 2);
  // The parent NODIR is missing, so the same ENOENT maps to DOS 3 instead.
  EXPECT_EQ(DefaultFileSystem().Open(dir.Child("NODIR/NONE"), {}).status().os_code(), 3);
  EXPECT_EQ(DefaultFileSystem().Open(dir.path(), {}).status().os_code(), 5);
}

}  // namespace
}  // namespace tavix::rt::os
