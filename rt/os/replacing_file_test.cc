/*
 * Checks that a ReplacingFile keeps the old content under the real name until Commit. It also
 * checks that an abandoned, failing or blocked replacement leaves no temporary file. Most cases
 * run on a MemoryFileSystem, whose root listing counts the files; the last runs in a real
 * temporary directory.
 */
#include "rt/os/replacing_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "rt/os/memory_fs.h"
#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::os {
namespace {

using base::ErrorKind;

class ReplacingFileTest : public ::testing::Test {
 protected:
  // An absent file reads as "<missing>", so a failed comparison still prints a readable value.
  std::string Content(std::string_view name) {
    auto got = fs_.GetFile(name);
    return got.ok() ? *got : "<missing>";
  }
  // Counts the entries of the root; a failed listing reads as zero.
  size_t Entries() {
    auto listed = fs_.ListDir("");
    return listed.ok() ? listed->size() : 0;
  }

  MemoryFileSystem fs_;
};

TEST_F(ReplacingFileTest, TheOldFileStaysUntilTheNewOneIsComplete) {
  ASSERT_TRUE(fs_.PutFile("OUT.PRN", "old").ok());
  auto f = ReplacingFile::Create("out.prn", fs_);
  ASSERT_TRUE(f.ok()) << f.status().ToString();
  ASSERT_TRUE((*f)->Append("new ").ok());
  ASSERT_TRUE((*f)->Append("content").ok());
  EXPECT_EQ(Content("OUT.PRN"), "old");
  EXPECT_EQ(Entries(), 2u);  // the old file and the temporary one
  ASSERT_TRUE((*f)->Commit().ok());
  EXPECT_EQ(Content("OUT.PRN"), "new content");
  // Destroying the committed file leaves only the real name: the temporary one is gone.
  f->reset();
  EXPECT_EQ(Entries(), 1u);

  // A new name appears only at the commit.
  ASSERT_TRUE(WriteFileReplacing("NEW.MEM", "x", fs_).ok());
  EXPECT_EQ(Content("NEW.MEM"), "x");
}

TEST_F(ReplacingFileTest, AnUnfinishedOrFailedFileLeavesTheOldOneAndNoTemporary) {
  ASSERT_TRUE(fs_.PutFile("OUT.PRN", "old").ok());
  {  // abandoned
    auto f = ReplacingFile::Create("OUT.PRN", fs_);
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE((*f)->Append("half").ok());
  }
  EXPECT_EQ(Content("OUT.PRN"), "old");
  EXPECT_EQ(Entries(), 1u);

  {  // a write fails: every later one and the commit fail too
    auto f = ReplacingFile::Create("OUT.PRN", fs_);
    ASSERT_TRUE(f.ok());
    // Makes a write of the memory file system fail, so the first Append already fails.
    fs_.FailNthWrite(1);
    EXPECT_FALSE((*f)->Append("lost").ok());
    EXPECT_FALSE((*f)->Append("more").ok());
    EXPECT_FALSE((*f)->Commit().ok());
  }
  EXPECT_EQ(Content("OUT.PRN"), "old");
  EXPECT_EQ(Entries(), 1u);

  {  // another station holds the old file open
    // The share check spans stations, so Create itself fails with a sharing violation and no
    // temporary file is left.
    auto other = fs_.NewStation();
    auto held =
        other->Open("OUT.PRN", {Access::kReadOnly, Share::kShared, Disposition::kMustExist});
    ASSERT_TRUE(held.ok());
    auto f = ReplacingFile::Create("OUT.PRN", fs_);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.status().os_code(), base::dos::kSharingViolation) << f.status().ToString();
  }
  EXPECT_EQ(Content("OUT.PRN"), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST(ReplacingFilePosixTest, ReplacesOnDiskAndRefusesAMissingDirectory) {
  ScopedTempDir dir;
  dir.WriteFile("SETPRINT.MEM", "old");
  // The lowercase name replaces the existing uppercase file, and the directory listing shows no
  // temporary file left.
  ASSERT_TRUE(WriteFileReplacing(dir.Child("setprint.mem"), "new").ok());
  EXPECT_EQ(dir.ReadFile("SETPRINT.MEM"), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  // A missing directory makes Create fail with kNotFound before anything is written.
  auto f = ReplacingFile::Create(dir.Child("none/OUT.PRN"));
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.status().kind(), ErrorKind::kNotFound) << f.status().ToString();
}

}  // namespace
}  // namespace tavix::rt::os
