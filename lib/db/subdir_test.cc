#include "lib/db/subdir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "rt/os/path.h"
#include "rt/os/temp_dir_testutil.h"

namespace tavix::lib::db {
namespace {

namespace fs = std::filesystem;

// Drive C: stands for a temporary directory, and the current directory is another one.
class SubdirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVIX_DRIVE_C", drive_.path().c_str(), 1);
    saved_ = fs::current_path();
    fs::current_path(cwd_.path());
  }
  void TearDown() override {
    ::unsetenv("TAVIX_DRIVE_C");
    fs::current_path(saved_);
  }
  rt::os::ScopedTempDir drive_;
  rt::os::ScopedTempDir cwd_;
  fs::path saved_;
};

TEST_F(SubdirTest, CreatesEveryMissingLevelFromEachRoot) {
  fs::create_directories(cwd_.Child("sub"));
  struct Case {
    std::string path;
    std::string made;  // host path that must be a directory afterwards
  };
  const std::vector<Case> cases = {
      {"C:\\A\\B", drive_.Child("A/B")},
      {"c:\\a\\B\\c\\", drive_.Child("A/B/c")},  // the existing levels found in any case
      {"X\\Y", cwd_.Child("X/Y")},
      {".\\P\\Q", cwd_.Child("P/Q")},
      {"..\\" + fs::path(cwd_.path()).filename().string() + "\\R", cwd_.Child("R")},
      {"sub\\\\S", cwd_.Child("sub/S")},  // an empty name between two backslashes
      {rt::os::ToDosPath(drive_.path()) + "\\ROOT\\ED", drive_.Child("ROOT/ED")},  // root "\\"
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(MAKESUBDIR(c.path)) << c.path;
    EXPECT_TRUE(fs::is_directory(c.made)) << c.path;
  }
  EXPECT_TRUE(MAKESUBDIR(""));
  EXPECT_FALSE(fs::exists(drive_.Child("a")));  // "c:\a" found A
}

TEST_F(SubdirTest, ALevelThatCannotBeMadeGivesFalse) {
  drive_.WriteFile("FILE", "x");  // a file where a directory should be: left alone
  EXPECT_FALSE(MAKESUBDIR("C:\\FILE\\DEEPER\\DEEPEST"));
  EXPECT_FALSE(fs::exists(drive_.Child("FILE/DEEPER")));
  EXPECT_EQ(drive_.ReadFile("FILE"), "x");
}

}  // namespace
}  // namespace tavix::lib::db
