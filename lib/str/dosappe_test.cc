#include "lib/str/dosappe.h"

#include <string>

#include <gtest/gtest.h>

#include "rt/os/handles.h"
#include "rt/os/temp_dir_testutil.h"

namespace tavix::lib::str {
namespace {

TEST(Dosappe, WritesOverTrailingCtrlZMarks) {
  struct Case {
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"uno\r\n", "uno\r\nriga\r\n"},
      {"uno\r\n\x1A", "uno\r\nriga\r\n"},
      {"uno\r\n\x1A\x1A\x1A\x1A\x1A\x1A\x1A", "uno\r\nriga\r\n\x1A"},  // marks beyond the line stay
      {"", "riga\r\n"},
      {"\x1A", "riga\r\n"},
      {"\x1A\x1A\x1A", "riga\r\n"},
      {"A\x1A", "Ariga\r\n"},
      {std::string("a\x1A") + "b\x1A",
       std::string("a\x1A") + "briga\r\n"},  // only trailing marks count
      {std::string(700, 'x') + std::string(600, '\x1A'),
       std::string(700, 'x') + "riga\r\n" + std::string(594, '\x1A')},
  };
  for (const Case& c : cases) {
    rt::os::ScopedTempDir dir;
    dir.WriteFile("log.txt", c.before);
    EXPECT_TRUE(DOSAPPE(dir.Child("log.txt"), "riga"));
    EXPECT_EQ(dir.ReadFile("log.txt"), c.after) << c.before.size();
  }
}

TEST(Dosappe, CreatesAMissingFileAndFindsNamesWithoutRegardToCase) {
  rt::os::ScopedTempDir dir;
  EXPECT_TRUE(DOSAPPE(dir.Child("Error"), "prima"));
  EXPECT_EQ(dir.ReadFile("Error"), "prima\r\n");
  EXPECT_TRUE(DOSAPPE(dir.Child("ERROR"), ""));
  EXPECT_TRUE(DOSAPPE(dir.Child("error"), "terza"));
  EXPECT_EQ(dir.ReadFile("Error"), "prima\r\n\r\nterza\r\n");
  EXPECT_EQ(dir.ReadFile("ERROR"), "");  // no second file
}

TEST(Dosappe, FailsWhenTheFileCannotBeOpenedOrCreated) {
  rt::os::ScopedTempDir dir;
  EXPECT_FALSE(DOSAPPE(dir.Child("manca/log.txt"), "riga"));
  EXPECT_NE(rt::os::FERROR(), 0);
  // A file held exclusively elsewhere cannot be opened.
  dir.WriteFile("held.txt", "x");
  int h = rt::os::FOPEN(dir.Child("held.txt"), rt::os::fo::kReadWrite | rt::os::fo::kExclusive);
  ASSERT_GE(h, 0);
  EXPECT_FALSE(DOSAPPE(dir.Child("held.txt"), "riga"));
  rt::os::FCLOSE(h);
  EXPECT_EQ(dir.ReadFile("held.txt"), "x");
  EXPECT_TRUE(DOSAPPE(dir.Child("held.txt"), "riga"));
  EXPECT_EQ(dir.ReadFile("held.txt"), "xriga\r\n");
}

}  // namespace
}  // namespace tavix::lib::str
