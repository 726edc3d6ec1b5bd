// The disk stress test on a stand-in disk (TAVIX_TEST_DISK) that its files use up, and the file
// of a chosen size.
#include "app/stress.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/diag_testutil.h"
#include "app/dispatch.h"
#include "rt/base/settings.h"
#include "rt/term/keys.h"

namespace tavix::app {
namespace {

namespace fs = std::filesystem;
namespace key = rt::term::key;

constexpr uint64_t kFileBytes = 4 * 4800 + 2;  // "ciao" x 4800 and CR LF

TEST(StressReserveTest, ATenthOfTheDiskAndNeverBelow100MB) {
  struct Case {
    uint64_t total;
    uint64_t reserve;
  };
  const Case cases[] = {{0, 100000000},
                        {500000000, 100000000},
                        {1000000000, 100000000},
                        {4000000000, 400000000},
                        {2000000000000, 200000000000}};
  for (const Case& c : cases) {
    EXPECT_EQ(StressReserve({.total = c.total, .free = c.total / 2}), c.reserve) << c.total;
  }
}

class StressTest : public DiagTest {
 protected:
  void TearDown() override {
    ::unsetenv("TAVIX_TEST_DISK");
    DiagTest::TearDown();
  }
  // A stand-in disk of `total` bytes with `free` bytes free before the directory's files.
  static void Disk(uint64_t total, uint64_t free) {
    ::setenv("TAVIX_TEST_DISK", (std::to_string(total) + ":" + std::to_string(free)).c_str(), 1);
  }
  // The $$nnnnnn.CHK files in the directory.
  std::set<std::string> CheckFiles() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      const std::string name = e.path().filename().string();
      if (name.size() == 12 && name.rfind("$$", 0) == 0 && name.substr(8) == ".CHK") {
        names.insert(name);
      }
    }
    return names;
  }
};

TEST_F(StressTest, StopsCreatingAtTheThresholdAndRemovesOnlyItsFilesOnEsc) {
  // A 1 GB disk keeps 100 MB free; room for five files above that. A sixth file would go
  // below: the loop turns to deleting instead.
  Disk(1000000000, 100000000 + 5 * kFileBytes + 100);
  dir_.WriteFile("$$000003.CHK", "di un altro");
  size_t most = 0;
  int polls = 0;
  script_->on_poll = [&] {
    std::set<std::string> ours = CheckFiles();
    ours.erase("$$000003.CHK");
    most = std::max(most, ours.size());
    if (++polls == 60) {
      term_->FeedKey(key::kEsc);
    }
  };
  script_->steps = {
      {"ATTENZIONE: esegue un test di scritture ripetute", {'S'}},
      {"disco fisso locale", {key::kEnter}},
      {"Path temporanea:", {key::kEnter, key::kEnter, '.', key::kEnter}},
      {"ci sono gia' 1 file $$??????.CHK", {key::kEnter}},
      {"INTERRUZIONE", {key::kEnter}},
  };
  Dispatch(kStress);
  EXPECT_EQ(script_->next, script_->steps.size());
  EXPECT_EQ(term_->pending_input(), 0u);
  EXPECT_EQ(most, 5u);
  EXPECT_TRUE(WasShown("100000000"));               // the threshold in the form
  EXPECT_TRUE(WasShown("Salta: .\\$$000003.CHK"));  // the other's file is passed over
  EXPECT_TRUE(WasShown("Cancella: .\\$$000006.CHK"));
  EXPECT_TRUE(WasShown("Crea: .\\$$000000.CHK"));  // a new cycle after the counter reached 0
  EXPECT_EQ(CheckFiles(), std::set<std::string>{"$$000003.CHK"});
  EXPECT_EQ(dir_.ReadFile("$$000003.CHK"), "di un altro");
}

TEST_F(StressTest, NoOrABlankPathDoesNothing) {
  Disk(1000000000, 500000000);
  script_->steps = {{"ATTENZIONE: esegue un test di scritture ripetute", {key::kEnter}}};  // No
  Dispatch(kStress);
  EXPECT_EQ(script_->next, 1u);
  EXPECT_FALSE(WasShown("Parametri riempimento"));

  script_->next = 0;
  script_->steps = {
      {"ATTENZIONE: esegue un test di scritture ripetute", {'S'}},
      {"disco fisso locale", {key::kEnter}},
      {"Path temporanea:", {key::kEnter, key::kEnter, key::kEnter}},
  };
  rt::base::settings().scoreboard = false;  // as the program's start-up leaves it
  FillPattern();
  const auto before = Shown();
  Dispatch(kStress);
  EXPECT_EQ(script_->next, script_->steps.size());
  EXPECT_TRUE(CheckFiles().empty());
  EXPECT_EQ(Differences(Shown(), before), 0);  // every window closed, nothing drawn outside
}

TEST_F(StressTest, CreafileAppendsToItsOwnFileAndLeavesOthersAlone) {
  std::string line;
  for (int i = 0; i < 480; ++i) {
    line += "1234567890";
  }
  line += "\r\n";
  script_->steps = {{"File Size", {key::kEnter}},
                    {"Creato file:TmpFile.TEST", {key::kEnter}},
                    {"File Size", {key::kEnter}},
                    {"Creato file:TmpFile.TEST", {key::kEnter}}};
  Dispatch(kCreaFile);
  EXPECT_EQ(dir_.ReadFile("TmpFile.TEST"), line);
  Dispatch(kCreaFile);  // the same program again: twice as long
  EXPECT_EQ(script_->next, script_->steps.size());
  EXPECT_EQ(dir_.ReadFile("TmpFile.TEST"), line + line);

  // A TmpFile.TEST that this program did not leave so is someone else's.
  dir_.WriteFile("TmpFile.TEST", "altro");
  script_->next = 0;
  script_->steps = {{"File Size", {key::kEnter}},
                    {"TmpFile.TEST non e' un file di test", {key::kEnter}}};
  Dispatch(kCreaFile);
  EXPECT_EQ(script_->next, script_->steps.size());
  EXPECT_EQ(dir_.ReadFile("TmpFile.TEST"), "altro");
}

TEST_F(StressTest, CreafileWritesNothingAfterEscOrWithoutRoom) {
  script_->steps = {{"File Size", {key::kEsc}}};
  Dispatch(kCreaFile);
  EXPECT_EQ(script_->next, 1u);
  EXPECT_FALSE(fs::exists(dir_.Child("TmpFile.TEST")));

  Disk(1000000000, 1000);  // 4800 bytes asked, 1000 free
  script_->next = 0;
  script_->steps = {{"File Size", {key::kEnter}}};
  Dispatch(kCreaFile);
  EXPECT_EQ(script_->next, 1u);
  EXPECT_EQ(term_->pending_input(), 0u);
  EXPECT_FALSE(fs::exists(dir_.Child("TmpFile.TEST")));
  EXPECT_FALSE(WasShown("Creato file"));
}

}  // namespace
}  // namespace tavix::app
