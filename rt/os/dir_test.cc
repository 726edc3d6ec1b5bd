/*
 * Tests ListDirectory on a real temporary directory and on a MemoryFileSystem. The fixture creates
 * six five-byte files spelled in mixed case, one a dotfile, plus two subdirectories, one of them
 * dotted. It turns the temporary path into a DOS path so masks are written with backslashes. The
 * tests check trailing question marks in masks, the filtering of hidden entries and directories,
 * byte-order sorting, the code for a missing directory, and an entry's size, local date and time,
 * and attribute letters.
 */
#include "rt/os/dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>

#include "rt/os/memory_fs.h"
#include "rt/os/os_error.h"
#include "rt/os/path.h"
#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::os {
namespace {

using base::Result;

// Joins each name with its attribute letters, as in "CLIENTI.NTX:A", so one comparison checks
// both. A failed listing gives an empty vector.
std::vector<std::string> Names(const Result<std::vector<DirectoryEntry>>& entries) {
  std::vector<std::string> names;
  if (entries.ok()) {
    for (const DirectoryEntry& e : *entries) {
      names.push_back(e.name + ":" + e.attributes);
    }
  }
  return names;
}

class DirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"CLIENTI.NTX", "clienti1.ntx", "CLIENTI12.NTX", "CLIENTI123.NTX",
                             "CLIENTI.DBF", ".hidden.ntx"}) {
      dir_.WriteFile(name, "12345");
    }
    std::filesystem::create_directory(dir_.Child("SUB.NTX"));
    std::filesystem::create_directory(dir_.Child(".git"));
    dos_dir_ = ToDosPath(dir_.path());
  }
  ScopedTempDir dir_;
  std::string dos_dir_;
};

TEST_F(DirTest, QuestionMarksMayMatchNothingAtTheEndOfTheName) {
  // "CLIENTI123.NTX" is left out because it has three characters where the mask has two question
  // marks, while "CLIENTI.NTX" matches with both left unused.
  EXPECT_EQ(Names(ListDirectory(dos_dir_ + "\\clienti??.NTX", {.hidden = true})),
            (std::vector<std::string>{"CLIENTI.NTX:A", "CLIENTI12.NTX:A", "clienti1.ntx:A"}));
}

TEST_F(DirTest, HiddenFilesAndDirectoriesOnlyWhenAsked) {
  std::string mask = dos_dir_ + "\\*.ntx";
  EXPECT_EQ(Names(ListDirectory(mask)),
            (std::vector<std::string>{"CLIENTI.NTX:A", "CLIENTI12.NTX:A", "CLIENTI123.NTX:A",
                                      "clienti1.ntx:A"}));
  // The dotfile comes first because '.' sorts before every letter in byte order.
  EXPECT_EQ(Names(ListDirectory(mask, {.hidden = true})).front(), ".hidden.ntx:HA");
  EXPECT_EQ(Names(ListDirectory(mask, {.hidden = true})).size(), 5u);
  EXPECT_EQ(Names(ListDirectory(mask, {.directories = true})),
            (std::vector<std::string>{"CLIENTI.NTX:A", "CLIENTI12.NTX:A", "CLIENTI123.NTX:A",
                                      "SUB.NTX:D", "clienti1.ntx:A"}));
  // Eight entries: the six files and the two directories, since "." and ".." are not listed.
  EXPECT_EQ(Names(ListDirectory(dos_dir_ + "\\", {.hidden = true, .directories = true})).size(),
            8u);
  EXPECT_EQ(Names(ListDirectory(dos_dir_ + "\\*.*", {.hidden = true, .directories = true})).front(),
            ".git:HD");
  Result<std::vector<DirectoryEntry>> missing = ListDirectory(dos_dir_ + "\\none\\*.*");
  ASSERT_FALSE(missing.ok());
  // Code 3 is the one dir.h gives for a directory that cannot be read.
  EXPECT_EQ(missing.status().os_code(), 3);
  EXPECT_EQ(LastFileError(), 3);
}

TEST_F(DirTest, EntriesCarrySizeLocalDateTimeAndReadOnly) {
  const char* old_tz = getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2024-02-29 13:45:07 UTC.
  ASSERT_TRUE(DefaultFileSystem()
                  .SetModifiedTime(dir_.Child("CLIENTI.DBF"), 1'709'214'307'500'000'000)
                  .ok());
  // Taking away every write permission makes the entry read-only, so its attributes become "RA".
  std::filesystem::permissions(dir_.Child("CLIENTI.DBF"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read);
  // Listed while TZ is UTC, so the local time equals the UTC instant set above. The half second is
  // dropped by the hh:mm:ss form.
  Result<std::vector<DirectoryEntry>> entries = ListDirectory(dos_dir_ + "\\*.DBF");
  old_tz ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 1u);
  const DirectoryEntry& e = entries->front();
  EXPECT_EQ(e.name, "CLIENTI.DBF");
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(e.date, (CivilDate{2024, 2, 29}));
  EXPECT_EQ(e.time, "13:45:07");
  EXPECT_EQ(e.attributes, "RA");
}

TEST(DirMemoryTest, ListsThroughAnyFileSystem) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.MakeDir("\\BACKUP").ok());
  ASSERT_TRUE(fs.PutFile("\\BACKUP\\Anaarc.DBF", "x").ok());
  ASSERT_TRUE(fs.PutFile("\\BACKUP\\backup.log", "xy").ok());
  // Drive C maps to the memory root, so "c:\backup\*.dbf" finds "\BACKUP" and "Anaarc.DBF" without
  // regard to case.
  fs.SetDriveDirectory('C', "/");
  Result<std::vector<DirectoryEntry>> entries = ListDirectory("c:\\backup\\*.dbf", {}, fs);
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->front().name, "Anaarc.DBF");
  ASSERT_TRUE(fs.SetCurrentDirectory("\\backup").ok());
  // An empty mask lists every entry of the current directory set just above.
  EXPECT_EQ(Names(ListDirectory("", {}, fs)),
            (std::vector<std::string>{"Anaarc.DBF:A", "backup.log:A"}));
}

}  // namespace
}  // namespace tavix::rt::os
