/*
 * Tests BY by replacing the runtime's quit with a throw of Ended carrying the exit code, so the
 * screen and the code can be checked after the call. TearDown removes the override and resets the
 * error level, so later tests quit and exit normally.
 */
#include "lib/str/by.h"

#include <string>

#include <gtest/gtest.h>

#include "lib/win/screen_testutil.h"
#include "rt/base/lifecycle.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"

namespace tavix::lib::str {
namespace {

namespace base = rt::base;
namespace term = rt::term;

struct Ended {
  int code;
};

class ByTest : public testutil::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    base::SetQuitOverrideForTesting([](int code) { throw Ended{code}; });
  }
  void TearDown() override {
    base::SetQuitOverrideForTesting(nullptr);
    base::SetErrorLevel(0);
    ScreenTest::TearDown();
  }
};

TEST_F(ByTest, ShowsTheMessageThenTheEndScreenAndQuits) {
  testutil::WaitRecorder& rec = RecordWaits();
  FillPattern();
  base::SetErrorLevel(3);
  // Queues Enter so the alert raised by the message can be dismissed.
  term_->FeedKey(term::key::kEnter);
  try {
    BY("Archivi chiusi");
    FAIL() << "BY returned";
  } catch (const Ended& e) {
    EXPECT_EQ(e.code, 3);
  }
  ASSERT_FALSE(rec.frames.empty());
  // The last recorded wait frame is the alert, which must show the message.
  EXPECT_GT(rec.frames.back().Find("Archivi chiusi"), 0);
  EXPECT_EQ(term_->RowText(0).substr(0, 22), "Elaborazione terminata");
  EXPECT_EQ(term_->TextAt(1, 0, 47), "Ricordarsi di effettuare le copie di sicurezza ");
  std::string line;
  // Each '\xC4' byte written by BY shows on the terminal as "─".
  for (int i = 0; i < 46; ++i) {
    line += "─";
  }
  EXPECT_EQ(term_->TextAt(2, 0, 47), line + " ");
  // Rows from 3 down must be blank: the fourth line is empty and the clear has removed the fill
  // pattern.
  for (int r = 3; r <= term::MAXROW(); ++r) {
    ASSERT_EQ(term_->TextAt(r, 0, 132), std::string(132, ' ')) << r;
  }
  EXPECT_EQ(term::ROW(), 4);
  EXPECT_EQ(term::COL(), 0);
}

TEST_F(ByTest, NoAlertWithoutAMessage) {
  for (const char* message : {"", "   "}) {
    // No key is queued: an alert would wait for one and fail the test.
    EXPECT_THROW(BY(message), Ended);
    EXPECT_EQ(term_->TextAt(0, 0, 22), "Elaborazione terminata");
  }
}

}  // namespace
}  // namespace tavix::lib::str
