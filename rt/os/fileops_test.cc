/*
 * Tests the whole-file operations and the POSIX name lookup against real temporary directories.
 * Names given in any case, in DOS form or through a drive letter resolve to the spelling on disk.
 * Copies keep the source's modification time and leave nothing behind when they fail. Masks delete
 * only matching visible files. Each failure gives the expected DOS code in the status, the last
 * file error or the last OS error. A last group checks system queries about network paths, memory
 * and the open-file limit.
 */
#include "rt/os/fileops.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "rt/os/os_error.h"
#include "rt/os/path.h"
#include "rt/os/system.h"
#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::os {
namespace {

using base::ErrorKind;
using base::Result;
using base::Status;

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  // Overwrites any value already set (the third argument of setenv is 1).
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  // Unsets the variable rather than restoring an earlier value, so the test should use a name that
  // the environment did not already set.
  ~ScopedEnv() { ::unsetenv(name_); }

 private:
  const char* name_;
};

// Counts every entry of the directory, files and subdirectories alike. The tests use it to show
// that an operation made no second case variant and no leftover file.
size_t EntryCount(const ScopedTempDir& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                           std::filesystem::directory_iterator()));
}

TEST(FileNamesTest, ExistingNamesAreFoundWithoutRegardToCase) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir.Child("Dati"));
  dir.WriteFile("Dati/Clienti.DBF", "abc");
  std::string dos_dir = ToDosPath(dir.path());
  FileSystem& fs = DefaultFileSystem();
  // Each existing level takes its spelling from the disk, so "DATI\\CLIENTI.dbf" becomes
  // "Dati/Clienti.DBF".
  EXPECT_EQ(fs.HostPath(dos_dir + "\\DATI\\CLIENTI.dbf"), dir.Child("Dati/Clienti.DBF"));
  // "." and ".." are kept as written, not collapsed, while the names around them still get the
  // disk's case.
  EXPECT_EQ(fs.HostPath(dos_dir + "\\dati\\..\\DATI\\.\\clienti.DBF"),
            dir.path() + "/Dati/../Dati/./Clienti.DBF");
  // A name that does not exist keeps its own spelling below the part that does.
  EXPECT_EQ(fs.HostPath(dos_dir + "\\DATI\\New.Txt"), dir.Child("Dati/New.Txt"));
  // Once a level is missing, nothing below it can be matched, so "NONE" and "X" keep the caller's
  // spelling.
  EXPECT_EQ(fs.HostPath(dos_dir + "\\NONE\\X"), dir.Child("NONE/X"));
  // Drive letters: through TAVIX_DRIVE_C when it is set, from the root otherwise.
  EXPECT_EQ(fs.HostPath("C:" + dos_dir + "\\DATI\\CLIENTI.DBF"), dir.Child("Dati/Clienti.DBF"));
  {
    // With the variable set, "c:\\" maps to the temporary directory itself, so a path written from
    // the drive root finds the file.
    ScopedEnv drive("TAVIX_DRIVE_C", dir.path());
    EXPECT_EQ(fs.HostPath("c:\\dati\\clienti.dbf"), dir.Child("Dati/Clienti.DBF"));
    EXPECT_TRUE(Exists("C:\\DATI\\CLIENTI.DBF"));
  }
  // Once the scope ends, the same name is looked up from the host root, where no DATI directory
  // exists.
  EXPECT_FALSE(Exists("C:\\DATI\\CLIENTI.DBF"));
}

TEST(FileNamesTest, OpensCreatesAndDeletesUseTheExistingCaseVariant) {
  ScopedTempDir dir;
  dir.WriteFile("Clienti.DBF", "abc");
  std::string dos_dir = ToDosPath(dir.path());
  FileSystem& fs = DefaultFileSystem();
  {
    // kOpenOrCreate with a different case must open the existing file; it must not create a second
    // one beside it.
    Result<std::unique_ptr<File>> f =
        fs.Open(dos_dir + "\\CLIENTI.dbf",
                {Access::kReadWrite, Share::kShared, Disposition::kOpenOrCreate});
    ASSERT_TRUE(f.ok()) << f.status().ToString();
    EXPECT_EQ((*f)->path(), dir.Child("Clienti.DBF"));
    // Writing at offset 3 of the 3-byte file appends, giving "abcd".
    ASSERT_TRUE((*f)->WriteAt(3, std::as_bytes(std::span("d", 1))).ok());
  }
  EXPECT_EQ(EntryCount(dir), 1u);
  EXPECT_EQ(dir.ReadFile("Clienti.DBF"), "abcd");
  EXPECT_TRUE(Exists(dos_dir + "\\clienti.DBF"));
  // Both spellings name the same inode, so RenameHost's "target exists" check (different device or
  // inode) does not refuse; the file takes the new spelling.
  ASSERT_TRUE(Rename(dos_dir + "\\clienti.dbf", dos_dir + "\\CLIENTI.DBF").ok());
  EXPECT_EQ(dir.ReadFile("CLIENTI.DBF"), "abcd");
  ASSERT_TRUE(DeleteFile(dos_dir + "\\Clienti.dbf").ok());
  EXPECT_EQ(EntryCount(dir), 0u);
}

TEST(FileOpsTest, CopyKeepsTheSourceModificationTime) {
  ScopedTempDir dir;
  // The 200,003 bytes are more than three 64 KB chunks, so CopyContent must loop and carry the
  // last partial chunk.
  dir.WriteFile("SRC.DBF", std::string(200'000, 'x') + "end");
  FileSystem& fs = DefaultFileSystem();
  const int64_t kMtime = 1'200'000'000'123'456'789;  // 2008-01-10, with nanoseconds
  ASSERT_TRUE(fs.SetModifiedTime(dir.Child("SRC.DBF"), kMtime).ok());
  // A target that already exists must be replaced, not merged with the source.
  dir.WriteFile("DST.DBF", "old content that is longer than nothing");
  ASSERT_TRUE(CopyFile(dir.Child("src.dbf"), dir.Child("dst.dbf")).ok());
  EXPECT_EQ(LastFileError(), 0);
  EXPECT_EQ(dir.ReadFile("DST.DBF"), dir.ReadFile("SRC.DBF"));
  // The check is exact to the nanosecond, so the copy must carry the nanosecond part through
  // SetModifiedTime.
  EXPECT_EQ(fs.Stat(dir.Child("DST.DBF"))->mtime_ns, kMtime);
  EXPECT_EQ(EntryCount(dir), 2u);
}

TEST(FileOpsTest, CopyFailuresAreReportedAndLeaveNoHalfCopy) {
  ScopedTempDir dir;
  dir.WriteFile("SRC.DBF", "data");
  // A missing source gives code 2 in the status and in the last file error, and no target is
  // created.
  Status s = CopyFile(dir.Child("NONE.DBF"), dir.Child("DST.DBF"));
  EXPECT_EQ(s.os_code(), 2);
  EXPECT_EQ(LastFileError(), 2);
  EXPECT_FALSE(Exists(dir.Child("DST.DBF")));
  // Onto itself, in another spelling: refused, the file intact.
  EXPECT_EQ(CopyFile(dir.Child("SRC.DBF"), dir.Child("src.dbf")).os_code(), 32);
  EXPECT_EQ(dir.ReadFile("SRC.DBF"), "data");
  // The target's directory is missing, so the result is 3 (path not found) rather than 2.
  EXPECT_EQ(CopyFile(dir.Child("SRC.DBF"), dir.Child("NODIR/DST.DBF")).os_code(), 3);
}

TEST(FileOpsTest, DeleteMaskDeletesMatchingFilesOnly) {
  ScopedTempDir dir;
  for (const char* name : {"netPerf.dbf", "NETPERF.NTX", "netperf", "netperf2.dbf", ".netperf.x"}) {
    dir.WriteFile(name, "x");
  }
  std::filesystem::create_directory(dir.Child("netperf.dir"));
  // The mask matches netPerf.dbf, NETPERF.NTX and the extensionless "netperf", which gives 3.
  // netperf2.dbf does not match, the dot-file is hidden, and netperf.dir is a directory.
  EXPECT_EQ(DeleteMask(ToDosPath(dir.path()) + "\\netperf.*"), 3);
  EXPECT_EQ(LastFileError(), 0);
  EXPECT_FALSE(Exists(dir.Child("netperf.*")));
  // "?" matches the one extra character of netperf2.dbf, which the mask left alone.
  EXPECT_TRUE(Exists(dir.Child("NETPERF?.DBF")));
  EXPECT_TRUE(Exists(dir.Child(".netperf.x")));
  EXPECT_TRUE(IsDirectory(dir.Child("NETPERF.DIR")));
  EXPECT_FALSE(Exists(dir.Child("NETPERF.DIR")));  // a directory is not a file
  // A mask in a missing directory deletes nothing, and the last file error becomes 3.
  EXPECT_EQ(DeleteMask(dir.Child("nodir/*.*")), 0);
  EXPECT_EQ(LastFileError(), 3);
}

TEST(FileOpsTest, DirectoriesAndErrorCodes) {
  ScopedTempDir dir;
  std::string dos_dir = ToDosPath(dir.path());
  // Cleared first, so the later check of LastOsError can only pass if MakeDir itself recorded 3.
  SetLastOsError(0);
  ASSERT_TRUE(MakeDir(dos_dir + "\\A").ok());
  EXPECT_TRUE(IsDirectory(dos_dir + "\\a"));
  // The existing directory is "A", so a lower-case name still counts as existing and gives kExists
  // with code 80.
  Status exists = MakeDir(dos_dir + "\\a");
  EXPECT_EQ(exists.kind(), ErrorKind::kExists);
  EXPECT_EQ(exists.os_code(), 80);
  EXPECT_EQ(MakeDir(dos_dir + "\\B\\C").os_code(), 3);
  EXPECT_EQ(LastOsError(), 3);
  EXPECT_EQ(DeleteFile(dos_dir + "\\A").os_code(), 5);
  EXPECT_EQ(DeleteFile(dos_dir + "\\NONE").os_code(), 2);
  dir.WriteFile("X", "1");
  dir.WriteFile("Y", "2");
  // Y is a different file, so the rename is refused with 80 and Y keeps its content.
  EXPECT_EQ(Rename(dos_dir + "\\x", dos_dir + "\\y").os_code(), 80);
  EXPECT_EQ(dir.ReadFile("Y"), "2");
  Result<uint64_t> free = DiskFree(dos_dir);
  ASSERT_TRUE(free.ok());
  EXPECT_GT(*free, 0u);
  EXPECT_FALSE(CurrentDirectory().empty());
  EXPECT_EQ(CurrentDirectory().front(), '/');
}

TEST(SystemTest, Queries) {
  // /proc is local, so the query succeeds and answers false. A path that does not exist makes the
  // query fail instead.
  Result<bool> proc = IsNetworkPath("/proc");
  ASSERT_TRUE(proc.ok());
  EXPECT_FALSE(*proc);
  EXPECT_FALSE(IsNetworkPath("/no/such/dir").ok());
  EXPECT_GT(AvailableMemoryKb(), 0);
  int64_t files = OpenFilesLimit();
  EXPECT_TRUE(files == -1 || files > 2) << files;
  // The peak grows with memory touched, and never shrinks.
  const int64_t before = PeakMemoryKb();
  ASSERT_GT(before, 0);
  // The vector is filled with 1, so all of its pages are touched. Its size is the old peak plus 64
  // MB, so the new peak must exceed the old one by at least 60 MB.
  std::vector<char> block(static_cast<size_t>(before + 64 * 1024) * 1024, 1);
  EXPECT_GE(PeakMemoryKb(), before + 60 * 1024) << static_cast<int>(block[block.size() / 2]);
  // Freeing the block cannot lower the peak, which records a maximum.
  block = {};
  EXPECT_GE(PeakMemoryKb(), before + 60 * 1024);
}

}  // namespace
}  // namespace tavix::rt::os
