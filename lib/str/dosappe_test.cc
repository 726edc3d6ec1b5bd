/*
 * Tests DOSAPPE: trimming trailing Ctrl-Z marks, case-insensitive lookup and creation of the file,
 * failure when the file cannot be opened, and appends from several child processes at once. A
 * child command registered at load time lets the child processes call DOSAPPE repeatedly and
 * report back.
 */
#include "lib/str/dosappe.h"

#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "rt/os/child_testutil.h"
#include "rt/os/handles.h"
#include "rt/os/temp_dir_testutil.h"

namespace tavix::lib::str {
namespace {

// In a child: "dosappe <path> <tag> <count>" appends the lines "<tag> 1" .. "<tag> <count>".
const bool kRegistered =
    (rt::os::RegisterChildCommand("dosappe",
                                  [](rt::os::ChildSession&, const std::vector<std::string>& a) {
                                    for (int i = 1; i <= std::stoi(a[2]); ++i) {
                                      if (!DOSAPPE(a[0], a[1] + " " + std::to_string(i))) {
                                        return "err " + std::to_string(rt::os::FERROR());
                                      }
                                    }
                                    return std::string("ok");
                                  }),
     true);

TEST(Dosappe, WritesOverTrailingCtrlZMarks) {
  struct Case {
    std::string before;
    std::string after;
  };
  // Only marks at the very end are cut: in "a\x1Ab\x1A" the inner mark stays, and a run of 600
  // marks after 700 bytes is removed completely.
  const Case cases[] = {
      {"uno\r\n", "uno\r\nriga\r\n"},
      {"uno\r\n\x1A", "uno\r\nriga\r\n"},
      {"uno\r\n\x1A\x1A\x1A\x1A\x1A\x1A\x1A", "uno\r\nriga\r\n"},
      {"", "riga\r\n"},
      {"\x1A", "riga\r\n"},
      {"\x1A\x1A\x1A", "riga\r\n"},
      {"A\x1A", "Ariga\r\n"},
      {std::string("a\x1A") + "b\x1A",
       std::string("a\x1A") + "briga\r\n"},  // only trailing marks count
      {std::string(700, 'x') + std::string(600, '\x1A'), std::string(700, 'x') + "riga\r\n"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh directory, so no case sees another case's file.
    rt::os::ScopedTempDir dir;
    dir.WriteFile("log.txt", c.before);
    EXPECT_TRUE(DOSAPPE(dir.Child("log.txt"), "riga"));
    EXPECT_EQ(dir.ReadFile("log.txt"), c.after) << c.before.size();
  }
}

TEST(Dosappe, CreatesAMissingFileAndFindsNamesWithoutRegardToCase) {
  rt::os::ScopedTempDir dir;
  // The first call creates "Error"; the two calls below use other cases of the same name and must
  // append to that same file.
  EXPECT_TRUE(DOSAPPE(dir.Child("Error"), "prima"));
  EXPECT_EQ(dir.ReadFile("Error"), "prima\r\n");
  EXPECT_TRUE(DOSAPPE(dir.Child("ERROR"), ""));
  EXPECT_TRUE(DOSAPPE(dir.Child("error"), "terza"));
  EXPECT_EQ(dir.ReadFile("Error"), "prima\r\n\r\nterza\r\n");
  EXPECT_EQ(dir.ReadFile("ERROR"), "");  // no second file
}

TEST(Dosappe, FailsWhenTheFileCannotBeOpenedOrCreated) {
  rt::os::ScopedTempDir dir;
  // A file in a missing directory cannot be created, so the call fails and FERROR is set.
  EXPECT_FALSE(DOSAPPE(dir.Child("manca/log.txt"), "riga"));
  EXPECT_NE(rt::os::FERROR(), 0);
  // A file held exclusively elsewhere cannot be opened.
  dir.WriteFile("held.txt", "x");
  // This process holds the file exclusively, so DOSAPPE cannot open it and must leave it
  // untouched; once the handle is closed, the append succeeds.
  int h = rt::os::FOPEN(dir.Child("held.txt"), rt::os::fo::kReadWrite | rt::os::fo::kExclusive);
  ASSERT_GE(h, 0);
  EXPECT_FALSE(DOSAPPE(dir.Child("held.txt"), "riga"));
  rt::os::FCLOSE(h);
  EXPECT_EQ(dir.ReadFile("held.txt"), "x");
  EXPECT_TRUE(DOSAPPE(dir.Child("held.txt"), "riga"));
  EXPECT_EQ(dir.ReadFile("held.txt"), "xriga\r\n");
}

TEST(Dosappe, LinesOfSeveralProgramsNeverOverwriteEachOther) {
  rt::os::ScopedTempDir dir;
  // Starts with one line followed by two Ctrl-Z marks (9 bytes), which the first append must
  // replace.
  dir.WriteFile("Error", std::string("prima\r\n\x1A\x1A", 9));
  const std::string path = dir.Child("Error");
  std::vector<std::unique_ptr<rt::os::ChildProcess>> children;
  for (int c = 0; c < 3; ++c) {
    auto child = rt::os::ChildProcess::Start();
    ASSERT_TRUE(child.ok());
    children.push_back(std::move(*child));
  }
  // The three children append 2000 lines each at the same time.
  for (int c = 0; c < 3; ++c) {
    ASSERT_TRUE(
        children[c]->Send("dosappe " + path + " stazione" + std::to_string(c) + " 2000").ok());
  }
  for (auto& child : children) {
    EXPECT_EQ(child->Receive(), "ok");
  }
  std::istringstream text(dir.ReadFile("Error"));
  std::multiset<std::string> lines;
  std::string first;
  std::getline(text, first);
  // getline keeps the '\r' of CR LF; the original first line must still be intact.
  EXPECT_EQ(first, "prima\r");
  for (std::string line; std::getline(text, line);) {
    lines.insert(line);
  }
  // Exactly 6000 lines, each one present once, shows that no append was lost or written over
  // another.
  ASSERT_EQ(lines.size(), 6000u);
  for (int c = 0; c < 3; ++c) {
    for (int i = 1; i <= 2000; ++i) {
      EXPECT_EQ(lines.count("stazione" + std::to_string(c) + " " + std::to_string(i) + "\r"), 1u);
    }
  }
}

TEST(Dosappe, WaitsWhileAnotherProgramHoldsTheLog) {
  rt::os::ScopedTempDir dir;
  dir.WriteFile("log.txt", "");
  const std::string path = dir.Child("log.txt");
  auto holder = rt::os::ChildProcess::Start();
  auto writer = rt::os::ChildProcess::Start();
  ASSERT_TRUE(holder.ok() && writer.ok());
  // The holder child opens the log and locks a range far larger than the file.
  ASSERT_EQ((*holder)->Ask("open f " + path), "ok");
  ASSERT_EQ((*holder)->Ask("lock f 0 1000000000000"), "ok");
  ASSERT_TRUE((*writer)->Send("dosappe " + path + " riga 1").ok());
  // While the lock is held, the writer gives no "ok" within the short wait and the file stays
  // empty.
  EXPECT_NE((*writer)->Receive(300), "ok");  // still waiting
  EXPECT_EQ(dir.ReadFile("log.txt"), "");
  ASSERT_EQ((*holder)->Ask("unlock f 0 1000000000000"), "ok");
  // After the unlock, the waiting append completes.
  EXPECT_EQ((*writer)->Receive(), "ok");
  EXPECT_EQ(dir.ReadFile("log.txt"), "riga 1\r\n");
}

}  // namespace
}  // namespace tavix::lib::str
