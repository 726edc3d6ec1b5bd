/*
 * Checks the names a set gives and that only claimed files go, whether by RemoveAll, by the set's
 * end or by a fatal signal. It also checks that a file appended to is cut back rather than
 * removed. The signal case needs a child process, since the signal ends it: registered commands
 * make and claim files there, then raise the signal. The child's session holds the set, so its
 * registry slot is still live when the signal comes.
 */
#include "rt/os/scratch_files.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/os/child_testutil.h"
#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::os {
namespace {

namespace fs = std::filesystem;

// In the child: "scratch DIR N..." makes files N of a "$$" set in DIR and claims them (the
// set lives on in the session); "signal NAME" raises SIGINT, SIGTERM or SIGHUP.
std::string ScratchCommand(ChildSession& session, const std::vector<std::string>& args) {
  auto set = std::make_shared<ScratchFiles>(args.at(0), "$$", 6, ".CHK");
  for (size_t i = 1; i < args.size(); ++i) {
    const int n = std::stoi(args[i]);
    std::FILE* f = std::fopen(set->Name(n).c_str(), "w");
    if (f == nullptr) {
      return "err create";
    }
    std::fclose(f);
    set->Claim(n);
  }
  // Kept in the session so the set outlives this command and is still registered when "signal"
  // arrives.
  session.slots["scratch"] = set;
  return "ok";
}

std::string SignalCommand(ChildSession&, const std::vector<std::string>& args) {
  const std::string& name = args.at(0);
  std::raise(name == "INT" ? SIGINT : (name == "HUP" ? SIGHUP : SIGTERM));
  // Reached only when the signal did not end the child.
  return "still alive";
}

const bool kRegistered = (RegisterChildCommand("scratch", ScratchCommand),
                          RegisterChildCommand("signal", SignalCommand), true);

TEST(ScratchFilesTest, NamesAndOnlyClaimedFilesAreRemoved) {
  ScopedTempDir dir;
  dir.WriteFile("$$000002.CHK", "not ours");
  {
    ScratchFiles set(dir.path(), "$$", 6, ".CHK");
    EXPECT_EQ(set.size(), 1000000);
    EXPECT_EQ(set.FileName(0), "$$000000.CHK");
    EXPECT_EQ(set.FileName(42), "$$000042.CHK");
    EXPECT_EQ(set.FileName(999999), "$$999999.CHK");
    EXPECT_EQ(set.Name(42), dir.Child("$$000042.CHK"));
    // 63 and 64 fall on either side of the first bitmap word's end, and 999999 is the last number.
    for (int n : {0, 1, 63, 64, 999999}) {
      dir.WriteFile(set.FileName(n), "x");
      set.Claim(n);
    }
    dir.WriteFile("$$000003.CHK", "made, then kept");
    set.Claim(3);
    set.Release(3);
    EXPECT_TRUE(set.Claimed(64));
    EXPECT_FALSE(set.Claimed(2));
    EXPECT_FALSE(set.Claimed(3));
    // The five are 0, 1, 63, 64 and 999999; the released 3 and the never-claimed 2 are not
    // counted.
    EXPECT_EQ(set.RemoveAll(), 5);
    EXPECT_FALSE(set.Claimed(64));
    dir.WriteFile("$$000005.CHK", "x");
    set.Claim(5);
  }  // the set's end removes what is still claimed
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    left.push_back(e.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  // 2 was never claimed and 3 was released, while 5 went at the set's end.
  EXPECT_EQ(left, (std::vector<std::string>{"$$000002.CHK", "$$000003.CHK"}));
  EXPECT_EQ(dir.ReadFile("$$000002.CHK"), "not ours");
}

TEST(ScratchFilesTest, AFileAppendedToIsCutBackToItsEarlierSize) {
  ScopedTempDir dir;
  ScratchFiles one(dir.path(), "TmpFile", 0, ".TEST");
  EXPECT_EQ(one.size(), 1);
  EXPECT_EQ(one.FileName(0), "TmpFile.TEST");
  dir.WriteFile("TmpFile.TEST",
                "kept part"
                "appended part");
  // 9 is the length of "kept part".
  one.ClaimAppend(0, 9);
  EXPECT_EQ(one.RemoveAll(), 1);
  EXPECT_EQ(dir.ReadFile("TmpFile.TEST"), "kept part");
  one.Claim(0);  // made by us this time: removed
  EXPECT_EQ(one.RemoveAll(), 1);
  EXPECT_FALSE(fs::exists(dir.Child("TmpFile.TEST")));
}

TEST(ScratchFilesTest, ASignalThatEndsTheProcessRemovesTheClaimedFilesFirst) {
  for (const char* sig : {"TERM", "INT", "HUP"}) {
    ScopedTempDir dir;
    dir.WriteFile("$$000002.CHK", "not ours");
    auto child = ChildProcess::Start();
    ASSERT_TRUE(child.ok()) << child.status().ToString();
    ASSERT_EQ((*child)->Ask("scratch " + dir.path() + " 0 1 7"), "ok");
    EXPECT_TRUE(fs::exists(dir.Child("$$000007.CHK")));
    const std::string answer = (*child)->Ask(std::string("signal ") + sig, 5000);
    // rfind at 0 tests for the prefix, showing the child ended without answering.
    EXPECT_EQ(answer.rfind("<no answer", 0), 0u) << sig << ": " << answer;
    for (const char* name : {"$$000000.CHK", "$$000001.CHK", "$$000007.CHK"}) {
      EXPECT_FALSE(fs::exists(dir.Child(name))) << sig << " " << name;
    }
    // The unclaimed file with a matching name survives the handler.
    EXPECT_EQ(dir.ReadFile("$$000002.CHK"), "not ours") << sig;
  }
}

}  // namespace
}  // namespace tavix::rt::os
