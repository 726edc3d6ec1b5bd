// Test helpers for the shell: a fixture on the headless 132 x 53 screen with fresh menus,
// links, error block and error log (in a temporary directory), and the program's end turned
// into an exception.
#ifndef TAVIX_APP_APP_TESTUTIL_H_
#define TAVIX_APP_APP_TESTUTIL_H_

#include <initializer_list>
#include <string>

#include "app/error_handler.h"
#include "app/links.h"
#include "lib/omenu/menu.h"
#include "lib/win/screen_testutil.h"
#include "rt/base/error.h"
#include "rt/base/lifecycle.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/term/input.h"

namespace tavix::app {

// What the program's end throws in these tests.
struct QuitCalled {
  int code;
};

class AppTest : public lib::testutil::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    lib::omenu::ResetMenusForTesting();
    ResetLinks();
    rt::base::SetErrorBlock({});
    rt::base::SetErrorLevel(0);
    rt::base::SetNetErr(false);
    rt::base::SetQuitOverrideForTesting([](int code) { throw QuitCalled{code}; });
    previous_log_ = SetErrorLogName(dir_.Child("Error"));
  }
  void TearDown() override {
    SetErrorLogName(previous_log_);
    rt::base::SetQuitOverrideForTesting(nullptr);
    rt::base::SetErrorBlock({});
    rt::base::SetErrorLevel(0);
    lib::omenu::ResetMenusForTesting();
    ResetLinks();
    ScreenTest::TearDown();
  }

  void Feed(std::initializer_list<int> keys) {
    for (int k : keys) {
      term_->FeedKey(k);
    }
  }
  // True when every key fed has been read.
  bool AllKeysRead() const { return term_->pending_input() == 0 && rt::term::PendingEvents() == 0; }
  std::string ErrorLog() const { return dir_.ReadFile("Error"); }

  rt::os::ScopedTempDir dir_;
  std::string previous_log_;
};

// How many times `text` came onto the screen among the recorded frames (a frame showing it
// after one that did not).
inline int TimesShown(const lib::testutil::WaitRecorder& rec, const std::string& text) {
  int n = 0;
  bool before = false;
  for (const auto& f : rec.frames) {
    const bool now = f.Find(text) >= 0;
    n += now && !before ? 1 : 0;
    before = now;
  }
  return n;
}

}  // namespace tavix::app

#endif  // TAVIX_APP_APP_TESTUTIL_H_
