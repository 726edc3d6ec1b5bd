/*
 * Tests CopyWhole on an in-memory file system and on the real disk. The fixture puts A.DBF and
 * A.DBT in /data, each a large pattern with a fixed time, and short older copies of both in /bak.
 * A second station on the same in-memory disk opens or locks the table. The cases check that a
 * copy replaces the older one with the source's time and leaves no temporary file, that injected
 * faults leave the older copy, and that what the other station holds turns both the table and its
 * memo to kInUse. A kill test stops a real copy before each of its system calls in turn.
 */
#include "rt/backup/whole_copy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rt/os/crash_testutil.h"
#include "rt/os/file.h"
#include "rt/os/memory_fs.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/lock.h"

namespace tavix::rt::backup {
namespace {

// A fixed source time in nanoseconds, checked on every copy.
constexpr int64_t kSourceTime = 1'760'000'123'000'000'000;

// Each byte depends on its position, so a copy that dropped or moved a block would not equal the
// source.
std::string Pattern(size_t size, char seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    s[i] = static_cast<char>(seed + (i * 7 + i / 251) % 61);
  }
  return s;
}

// A data directory /data with a table, its memo file and an index, and a backup directory
// /bak holding older copies, on the in-memory disk; station 2 is another workstation.
class WholeCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs_.MakeDir("/data").ok());
    ASSERT_TRUE(fs_.MakeDir("/bak").ok());
    for (const char* name : {"A.DBF", "A.DBT"}) {
      ASSERT_TRUE(fs_.PutFile(std::string("/data/") + name, kNew).ok());
      ASSERT_TRUE(fs_.SetModifiedTime(std::string("/data/") + name, kSourceTime).ok());
      ASSERT_TRUE(fs_.PutFile(std::string("/bak/") + name, kOld).ok());
    }
  }
  // The index of A, with a signature that asks for the extended lock scheme or not.
  void PutIndex(bool extended) {
    std::string header(1024, '\0');
    header[0] = static_cast<char>(extended ? 0x16 : 0x06);
    ASSERT_TRUE(fs_.PutFile("/data/A1.NTX", header).ok());
  }
  std::string Copy(const char* name) { return *fs_.GetFile(std::string("/bak/") + name); }

  // 300,000 bytes make the copy take many writes. kOld is short and different, so any leftover of
  // the old copy shows.
  const std::string kNew = Pattern(300'000, 'a');
  const std::string kOld = "an older copy";
  os::MemoryFileSystem fs_;
  // A second workstation on the same disk, whose opens and locks conflict with those made through
  // fs_.
  std::unique_ptr<os::MemoryFileSystem> other_ = fs_.NewStation();
};

TEST_F(WholeCopyTest, ACopyReplacesTheOlderOneWholeWithTheSourcesTime) {
  for (const char* name : {"A.DBF", "A.DBT"}) {
    CopyOutcome out = CopyWhole(fs_, std::string("/data/") + name, std::string("/bak/") + name);
    EXPECT_EQ(out.result, CopyResult::kCopied) << out.status.ToString();
    EXPECT_EQ(Copy(name), kNew);
    EXPECT_EQ(fs_.Stat(std::string("/bak/") + name)->mtime_ns, kSourceTime);
  }
  // The temporary file beside the target must be gone once the copy is committed.
  EXPECT_FALSE(fs_.Stat("/bak/A.DBF.tvxnew").ok());
}

TEST_F(WholeCopyTest, AFailedCopyKeepsTheOlderOne) {
  struct Case {
    std::string what;
    std::function<void()> fault;
  };
  const std::vector<Case> cases = {
      {"disk full", [&] { fs_.SetCapacity(2 * kNew.size()); }},
      {"write fault", [&] { fs_.FailNthWrite(3); }},
      {"unreadable source",
       [&] {
         ASSERT_TRUE(
             fs_.InjectReadFault("/data/A.DBF", 200'000, os::MemoryFileSystem::ReadFault::kFail)
                 .ok());
       }},
      {"source gone", [&] { ASSERT_TRUE(fs_.Delete("/data/A.DBF").ok()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The source is written again in each case because the last case deletes it. Faults and
    // capacity are cleared right after the copy so they do not carry into the next case.
    ASSERT_TRUE(fs_.PutFile("/data/A.DBF", kNew).ok());
    c.fault();
    CopyOutcome out = CopyWhole(fs_, "/data/A.DBF", "/bak/A.DBF");
    fs_.ClearFaults();
    fs_.SetCapacity(std::nullopt);
    EXPECT_EQ(out.result, CopyResult::kFailed);
    EXPECT_FALSE(out.status.ok());
    // Whatever the fault, the older copy is still the short text and no temporary file remains.
    EXPECT_EQ(Copy("A.DBF"), kOld);
    EXPECT_FALSE(fs_.Stat("/bak/A.DBF.tvxnew").ok());
  }
}

TEST_F(WholeCopyTest, ATableAnotherStationHoldsIsNotCopied) {
  using rdd::LockScheme;
  struct Case {
    std::string what;
    bool extended_index;                // the table's index asks for the extended scheme
    os::Share share;                    // how station 2 opens the table
    std::optional<os::ByteRange> lock;  // and what it locks
    CopyResult dbf, dbt;
  };
  // Byte ranges of each scheme's locks, for station 2 to take.
  const auto file_lock = [](LockScheme s) { return rdd::FileLockRange(rdd::LayoutOf(s)); };
  const auto record_lock = [](LockScheme s, uint32_t r) {
    return rdd::RecordLockRange(rdd::LayoutOf(s), r);
  };
  // The memo always gets its table's result. Holding only the append lock lets the copy go ahead,
  // while a file lock or a record lock stops it in either scheme, once the index asks for the
  // extended one.
  const std::vector<Case> cases = {
      {"open, no lock", false, os::Share::kShared, std::nullopt, CopyResult::kCopied,
       CopyResult::kCopied},
      {"opened exclusively", false, os::Share::kExclusive, std::nullopt, CopyResult::kInUse,
       CopyResult::kInUse},
      {"file lock", false, os::Share::kShared, file_lock(LockScheme::kClipper), CopyResult::kInUse,
       CopyResult::kInUse},
      {"a record lock", false, os::Share::kShared, record_lock(LockScheme::kClipper, 7),
       CopyResult::kInUse, CopyResult::kInUse},
      {"the append lock only", false, os::Share::kShared,
       rdd::HeaderLockRange(rdd::LayoutOf(LockScheme::kClipper)), CopyResult::kCopied,
       CopyResult::kCopied},
      {"file lock of the extended scheme, the index asking for it", true, os::Share::kShared,
       file_lock(LockScheme::kClipper2), CopyResult::kInUse, CopyResult::kInUse},
      {"record lock of the extended scheme, the index asking for it", true, os::Share::kShared,
       record_lock(LockScheme::kClipper2, 1), CopyResult::kInUse, CopyResult::kInUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Old copies and the index are reset in each case. Without an index file the plain scheme is
    // used.
    ASSERT_TRUE(fs_.PutFile("/bak/A.DBF", kOld).ok());
    ASSERT_TRUE(fs_.PutFile("/bak/A.DBT", kOld).ok());
    (void)fs_.Delete("/data/A1.NTX");
    if (c.extended_index) {
      PutIndex(true);
    }
    auto held =
        other_->Open("/data/A.DBF", {os::Access::kReadWrite, c.share, os::Disposition::kMustExist});
    ASSERT_TRUE(held.ok());
    if (c.lock) {
      ASSERT_TRUE(
          (*held)
              ->Lock(c.lock->offset, c.lock->length, os::LockMode::kExclusive, os::Wait::kNo)
              .ok());
    }
    for (auto [name, want] : {std::pair{"A.DBF", c.dbf}, std::pair{"A.DBT", c.dbt}}) {
      CopyOutcome out = CopyWhole(fs_, std::string("/data/") + name, std::string("/bak/") + name,
                                  {.lock_attempts = 1});
      EXPECT_EQ(out.result, want) << name << " " << out.status.ToString();
      EXPECT_EQ(Copy(name), want == CopyResult::kCopied ? kNew : kOld) << name;
    }
  }
}

// A copy killed at any instant leaves the older copy as it was, or the whole new one.
TEST(WholeCopyKillTest, AKilledCopyLeavesTheOlderCopyIntact) {
  os::ScopedTempDir dir;
  const std::string big = Pattern(3 * 1024 * 1024 + 123, 'A');
  const std::string old = Pattern(200'000, 'k');
  dir.WriteFile("BIG.DBF", big);
  os::FileSystem& fs = os::DefaultFileSystem();
  ASSERT_TRUE(fs.SetModifiedTime(dir.Child("BIG.DBF"), kSourceTime).ok());
  ASSERT_TRUE(fs.MakeDir(dir.Child("bak")).ok());
  const std::string target = dir.Child("bak/BIG.DBF");
  auto body = [&] {
    CopyOutcome out = CopyWhole(fs, dir.Child("BIG.DBF"), target);
    return out.result == CopyResult::kCopied ? 0 : 1;
  };
  dir.WriteFile("bak/BIG.DBF", old);
  // A first run with no kill counts the system calls and records each call's kind as a letter, 'r'
  // marking the rename.
  auto whole = os::RunUntilCrash(0, body, /*record_kinds=*/true);
  ASSERT_TRUE(whole.ok()) << whole.status().ToString();
  ASSERT_EQ(whole->exit_code, 0);
  // 3 MiB + 123 bytes at one write per 64 KB needs at least 49 writes.
  ASSERT_GT(whole->calls, 40u);  // one write per 64 KB at least
  const size_t rename_at = whole->kinds.find('r');
  ASSERT_NE(rename_at, std::string::npos) << whole->kinds;
  // Kills the copy before call n, for each n in turn.
  for (uint64_t n = 1; n <= whole->calls; ++n) {
    SCOPED_TRACE("killed before call " + std::to_string(n) + " of " + whole->kinds);
    dir.WriteFile("bak/BIG.DBF", old);
    auto run = os::RunUntilCrash(n, body);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run->killed);
    const std::string now = dir.ReadFile("bak/BIG.DBF");
    // rename_at counts from zero and n counts from one, so n = rename_at + 1 is killed just before
    // the rename and must leave the old copy. Any later kill finds the whole new copy with the
    // source's time.
    if (n <= rename_at + 1) {  // killed before or at the rename
      ASSERT_TRUE(now == old) << "size " << now.size();
    } else {
      ASSERT_TRUE(now == big) << "size " << now.size();
      EXPECT_EQ(fs.Stat(target)->mtime_ns, kSourceTime);
    }
  }
  // The next backup copies it, over what the kills left.
  dir.WriteFile("bak/BIG.DBF", old);
  EXPECT_EQ(CopyWhole(fs, dir.Child("BIG.DBF"), target).result, CopyResult::kCopied);
  EXPECT_TRUE(dir.ReadFile("bak/BIG.DBF") == big);
  EXPECT_EQ(fs.Stat(target)->mtime_ns, kSourceTime);
}

}  // namespace
}  // namespace tavix::rt::backup
