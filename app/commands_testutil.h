// Test helpers for the table commands: the library's table fixture (a temporary current
// directory, a tone-recording headless screen) with the shell's error handler state reset, the
// program's end turned into an exception, the selection forgotten, and the reference files.
#ifndef TAVIX_APP_COMMANDS_TESTUTIL_H_
#define TAVIX_APP_COMMANDS_TESTUTIL_H_

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/app_testutil.h"
#include "app/dbf_select.h"
#include "app/error_handler.h"
#include "app/links.h"
#include "app/ntx_select.h"
#include "lib/db/db_testutil.h"
#include "rt/base/error.h"
#include "rt/base/lifecycle.h"
#include "rt/term/input.h"

namespace tavix::app {

class CommandTest : public lib::testutil::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    ResetLinks();
    NTXSEL();
    DBFSEL("");
    rt::base::SetErrorLevel(0);
    rt::base::SetQuitOverrideForTesting([](int code) { throw QuitCalled{code}; });
    previous_log_ = SetErrorLogName(dir_.Child("Error"));
  }
  void TearDown() override {
    SetErrorLogName(previous_log_);
    rt::base::SetQuitOverrideForTesting(nullptr);
    rt::base::SetErrorLevel(0);
    NTXSEL();
    DBFSEL("");
    ResetLinks();
    TableTest::TearDown();
  }

  // A reference file of the source tree, and a copy of it in the test's directory.
  static std::string Reference(std::string_view name) {
    return std::string(TAVIX_SOURCE_DIR) + "/testdata/reference/" + std::string(name);
  }
  void CopyReference(std::string_view name, std::string_view as = {}) {
    std::filesystem::copy_file(Reference(name), dir_.Child(as.empty() ? name : as));
  }
  // True when every key typed has been read.
  bool AllKeysRead() const { return term_->pending_input() == 0 && rt::term::PendingEvents() == 0; }
  // Whether some screen the operator was shown holds `text`.
  bool WasShown(std::string_view text) const {
    for (const auto& f : tones_->frames) {
      if (f.Find(text) >= 0) {
        return true;
      }
    }
    return false;
  }

  std::string previous_log_;
};

}  // namespace tavix::app

#endif  // TAVIX_APP_COMMANDS_TESTUTIL_H_
