// Test helpers for the diagnostics: the command fixture with a terminal that follows a script.
// Each time the program waits for a key without time limit, the next step whose text is on
// the screen runs its check and types its keys; each time it only looks for a key (a loop's
// Esc poll), the poll hook runs. So a test acts at a chosen moment: Esc after some passes of a
// loop, a look from another process while an alert holds a lock.
#ifndef TAVIX_APP_DIAG_TESTUTIL_H_
#define TAVIX_APP_DIAG_TESTUTIL_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/commands_testutil.h"
#include "rt/term/terminal.h"

namespace tavix::app {

struct ScriptStep {
  std::string shown;              // the step waits until this text is on the screen
  std::vector<int> keys;          // then these keys are typed
  std::function<void()> check{};  // after the check, if any
};

class ScriptedTerminal : public lib::testutil::ToneRecorder {
 public:
  bool Read(int64_t deadline_ms, rt::term::InputChunk& out) override {
    if (deadline_ms != kForever) {
      if (on_poll) {
        on_poll();
      }
    } else if (pending_input() == 0 && next < steps.size()) {
      const ScriptStep& step = steps[next];
      if (Shows(step.shown)) {
        ++next;
        if (step.check) {
          step.check();
        }
        for (int k : step.keys) {
          FeedKey(k);
        }
      }
    }
    return ToneRecorder::Read(deadline_ms, out);
  }
  // Whether some row shows `text` now.
  bool Shows(std::string_view text) const {
    for (int r = 0; r < Size().rows; ++r) {
      if (RowText(r).find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  std::vector<ScriptStep> steps;
  size_t next = 0;  // the step waited for
  std::function<void()> on_poll;
};

class DiagTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    auto driver = std::make_unique<ScriptedTerminal>();
    script_ = driver.get();
    rt::term::SetDriver(std::move(driver));
    tones_ = script_;
    term_ = script_;
  }
  // Keys of typed text.
  static std::vector<int> Keys(std::string_view text) {
    std::vector<int> keys;
    for (char c : text) {
      keys.push_back(static_cast<unsigned char>(c));
    }
    return keys;
  }
  ScriptedTerminal* script_ = nullptr;
};

}  // namespace tavix::app

#endif  // TAVIX_APP_DIAG_TESTUTIL_H_
