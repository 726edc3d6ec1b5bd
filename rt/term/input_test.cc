#include "rt/term/input.h"

#include <vector>

#include <gtest/gtest.h>

#include "rt/base/settings.h"
#include "rt/term/driver_headless.h"
#include "rt/term/keys.h"
#include "rt/term/mouse.h"

namespace tavix::rt::term {
namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::ResetSettings();
    ResetMouse();
    term_ = &UseHeadlessDriver();
  }
  // Reads keys without waiting until none is left.
  std::vector<int> Drain() {
    std::vector<int> out;
    for (int k = INKEY(); k != 0; k = INKEY()) {
      out.push_back(k);
    }
    return out;
  }
  HeadlessDriver* term_ = nullptr;
};

TEST_F(InputTest, WaitsAndLastKey) {
  EXPECT_EQ(INKEY(), 0);
  EXPECT_EQ(LASTKEY(), 0);
  term_->FeedKey('a');
  EXPECT_EQ(INKEY(0), 'a');
  EXPECT_EQ(LASTKEY(), 'a');
  EXPECT_EQ(INKEY(), 0);  // nothing waiting: LASTKEY unchanged
  EXPECT_EQ(LASTKEY(), 'a');
  int64_t t0 = term_->NowMs();
  EXPECT_EQ(INKEY(0.5), 0);  // a timed wait that runs out sets LASTKEY to 0
  EXPECT_EQ(LASTKEY(), 0);
  EXPECT_GE(term_->NowMs() - t0, 500);
  EXPECT_THROW(INKEY(0), HeadlessDriver::InputExhausted);
  term_->FeedKey(key::kF10);
  EXPECT_EQ(INKEY(20), key::kF10);
  EXPECT_EQ(SetLastKey(key::kEsc), key::kF10);
  EXPECT_EQ(LASTKEY(), key::kEsc);
}

TEST_F(InputTest, RawBytesAreDecoded) {
  term_->FeedBytes("\x1b[A\xc3\xa9");
  term_->FeedBytes("\x1b");  // Esc alone: known only when its time-out has passed
  term_->FeedBytes("\x1b[1;5H", 100);
  EXPECT_EQ(INKEY(0), key::kUp);
  EXPECT_EQ(INKEY(0), 130);
  EXPECT_EQ(INKEY(0), key::kEsc);
  EXPECT_EQ(INKEY(0), key::kCtrlHome);
}

TEST_F(InputTest, KeyboardAppendPutBackClear) {
  AppendKey(key::kDown);
  KEYBOARD("ab");  // replaces what waits
  AppendKeys("c");
  PutBackKey(key::kDel);
  term_->FeedKey('z');  // typed at the terminal: read after the buffer
  EXPECT_EQ(NEXTKEY(), key::kDel);
  EXPECT_EQ(NEXTKEY(), key::kDel);  // peeking does not consume
  EXPECT_EQ(Drain(), std::vector<int>({key::kDel, 'a', 'b', 'c', 'z'}));
  KEYBOARD(std::string_view("\x17\0x", 3));  // Ctrl-W; NUL skipped
  EXPECT_EQ(PendingEvents(), 2);
  const int codes[] = {key::kCtrlW, key::kEnter};
  KeyboardCodes(codes);
  EXPECT_EQ(Drain(), std::vector<int>({key::kCtrlW, key::kEnter}));
  AppendKeys("xyz");
  ClearTypeahead();
  EXPECT_EQ(INKEY(), 0);
}

TEST_F(InputTest, EventMaskDiscardsMouseEvents) {
  term_->FeedKey(key::kMouseMove, 4, 9);
  term_->FeedKey(key::kLeftDown, 4, 9);
  term_->FeedKey('k');
  EXPECT_EQ(INKEY(0), 'k');  // default mask 128: the mouse events are dropped
  EXPECT_EQ(MROW(), 4);
  EXPECT_EQ(MCOL(), 9);
  EXPECT_EQ(PendingEvents(), 0);

  base::settings().event_mask = event::kAll;
  term_->FeedBytes("\x1b[<0;3;2M\x1b[<0;3;2m");
  EXPECT_EQ(INKEY(0), key::kMouseMove);
  EXPECT_EQ(INKEY(0), key::kLeftDown);
  EXPECT_EQ(MROW(), 1);
  EXPECT_EQ(MCOL(), 2);
  EXPECT_EQ(INKEY(0, event::kLeftUp), key::kLeftUp);

  term_->FeedKey(key::kWheelUp, 0, 0);
  term_->FeedKey(key::kRightDown, 7, 8);
  EXPECT_EQ(NEXTKEY(event::kRightDown), key::kRightDown);  // the wheel went away
  EXPECT_EQ(INKEY(0), key::kRightDown);
  EXPECT_EQ(MROW(), 7);
}

}  // namespace
}  // namespace tavix::rt::term
