#include "rt/ui/alert.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"
#include "rt/ui/ui_testutil.h"

namespace tavix::rt::ui {
namespace {

namespace key = term::key;

const std::vector<std::string> kNoSi = {"No", "Si"};

class AlertTest : public ::testing::Test {
 protected:
  void SetUp() override { term_ = &UseRecordingTerminal(); }
  // Fills the screen with a pattern of characters and colours, so that any cell the box
  // forgets to put back shows.
  void Paint() {
    for (int r = 0; r <= term::MAXROW(); ++r) {
      for (int c = 0; c <= term::MAXCOL(); ++c) {
        term::screen().Set(
            r, c,
            {static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>((r * 7 + c) & 0x7F)});
      }
    }
    term::Refresh();
  }
  RecordingTerminal* term_ = nullptr;
};

TEST_F(AlertTest, HelloWorldGeometryColoursAndRestore) {
  Paint();
  term::SETPOS(7, 9);
  term::SETCURSOR(3);
  const std::vector<term::Cell> before = term::screen().cells();
  term_->FeedKey(key::kEnter);
  EXPECT_EQ(HB_GTALERT("Hello world", {}, "W+/R", "W+/B"), 1);
  EXPECT_EQ(term::LASTKEY(), key::kEnter);

  ASSERT_FALSE(term_->frames.empty());
  const term::Screen& box = term_->frames.back();
  EXPECT_EQ(FrameText(box, 23, 55, 21), FrameText(term::screen(), 23, 55, 21));  // untouched
  EXPECT_EQ(FrameText(box, 24, 56, 19), "┌─────────────────┐");
  EXPECT_EQ(FrameText(box, 25, 56, 19), "│   Hello world   │");
  EXPECT_EQ(FrameText(box, 26, 56, 19), "│                 │");
  EXPECT_EQ(FrameText(box, 27, 56, 19), "│       Ok        │");
  EXPECT_EQ(FrameText(box, 28, 56, 19), "└─────────────────┘");
  EXPECT_EQ(box.at(25, 60).attr, 0x4F);  // W+/R
  EXPECT_EQ(box.at(27, 62).attr, 0x4F);
  EXPECT_EQ(box.at(27, 63).attr, 0x1F);  // " Ok " in W+/B at 63..66
  EXPECT_EQ(box.at(27, 66).attr, 0x1F);
  EXPECT_EQ(box.at(27, 67).attr, 0x4F);
  EXPECT_EQ(term_->cursor().shape, 3);  // shown again after the box
  EXPECT_EQ(term::screen().cells(), before);
  EXPECT_EQ(term::ROW(), 7);
  EXPECT_EQ(term::COL(), 9);
  EXPECT_EQ(term::SETCURSOR(), 3);
}

// Keys and clicks -> the result and LASTKEY.
TEST_F(AlertTest, KeysChooseMoveAndEscape) {
  struct Case {
    std::vector<int> keys;
    int result;
    int last_key;
  };
  const std::vector<Case> cases = {
      {{key::kEnter}, 1, key::kEnter},
      {{' '}, 1, ' '},
      {{key::kRight, key::kEnter}, 2, key::kEnter},
      {{key::kLeft, key::kEnter}, 2, key::kEnter},            // wraps to the last
      {{key::kTab, key::kTab, key::kEnter}, 1, key::kEnter},  // wraps to the first
      {{key::kShiftTab, ' '}, 2, ' '},
      {{'s'}, 2, 's'},
      {{'S'}, 2, 'S'},
      {{key::kRight, 'n'}, 1, 'n'},
      {{key::kEsc}, 0, key::kEsc},
      {{key::kUp, key::kDown, key::kHome, 'x', key::kAltC, key::kEnter}, 1, key::kEnter},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) {
      term_->FeedKey(k);
    }
    EXPECT_EQ(HB_GTALERT("Conferma ZAP FILE", kNoSi, "W+/R", "W+/B"), c.result);
    EXPECT_EQ(term::LASTKEY(), c.last_key);
  }
  // Two buttons with the same first letter: the first wins; blanks before it do not count.
  const std::vector<std::string> same = {"Si", " Sempre", "Mai"};
  term_->FeedKey('s');
  EXPECT_EQ(HB_GTALERT("x", same, "", ""), 1);
  term_->FeedKey('m');
  EXPECT_EQ(HB_GTALERT("x", same, "", ""), 3);
}

TEST_F(AlertTest, ClickOnAButtonText) {
  const AlertLayout layout = LayoutAlert("Domanda", kNoSi, 53, 132);
  const int row = layout.button_row;
  const int si = layout.button_cols[1];
  term_->FeedKey(key::kLeftDown, row, si);          // the blank before "Si"
  term_->FeedKey(key::kLeftDown, row + 1, si + 1);  // another row
  term_->FeedKey(key::kMouseMove, row, si + 1);
  term_->FeedKey(key::kLeftDown, row, si + 2);  // the "i"
  EXPECT_EQ(HB_GTALERT("Domanda", kNoSi, "W+/R", "W+/B"), 2);
  EXPECT_EQ(term::LASTKEY(), key::kLeftDown);
}

// A time limit chooses the highlighted button; every key starts the count again.
TEST_F(AlertTest, TimeLimitChoosesTheHighlightedButton) {
  term::Driver& driver = term::CurrentDriver();
  int64_t start = driver.NowMs();
  EXPECT_EQ(HB_GTALERT("Attendere", kNoSi, "", "", 2), 1);
  EXPECT_EQ(term::LASTKEY(), 0);
  EXPECT_EQ(driver.NowMs() - start, 2000);

  start = driver.NowMs();
  term_->FeedKey(key::kRight, -1, -1, 1500);
  EXPECT_EQ(HB_GTALERT("Attendere", kNoSi, "", "", 2), 2);
  EXPECT_EQ(term::LASTKEY(), 0);
  EXPECT_EQ(driver.NowMs() - start, 3500);

  term_->FeedKey('s', -1, -1, 1000);
  EXPECT_EQ(HB_GTALERT("Attendere", kNoSi, "", "", 2), 2);
  EXPECT_EQ(term::LASTKEY(), 's');
}

TEST_F(AlertTest, ColoursOfTheButtons) {
  term_->FeedKey(key::kRight);
  term_->FeedKey(key::kEsc);
  HB_GTALERT("x", kNoSi, "W/R,R/W", "N/W+");
  const AlertLayout l = LayoutAlert("x", kNoSi, 53, 132);
  ASSERT_GE(term_->frames.size(), 2u);
  const term::Screen& first = term_->frames[term_->frames.size() - 2];
  const term::Screen& moved = term_->frames.back();
  EXPECT_EQ(first.at(l.button_row, l.button_cols[0]).attr, 0x78);  // N/W+: high colour
  EXPECT_EQ(first.at(l.button_row, l.button_cols[1]).attr, 0x47);  // W/R: entry 0 only
  EXPECT_EQ(moved.at(l.button_row, l.button_cols[0]).attr, 0x47);
  EXPECT_EQ(moved.at(l.button_row, l.button_cols[1]).attr, 0x78);
}

// Message lines: line feeds, wrapping at blanks, hard cuts, the line limit; on 80 columns
// MaxW is 76 and DefW 57.
TEST_F(AlertTest, LayoutWrapsLines) {
  const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm";
  const std::string no_blank_early = std::string(60, 'x') + " yy";
  struct Case {
    std::string message;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"ALLARME\nRicostruzione ciclica indici", {"ALLARME", "Ricostruzione ciclica indici"}},
      {"abc\n", {"abc", ""}},
      {words, {words.substr(0, 54), words.substr(55)}},  // last blank at offset <= 57 is 54
      {no_blank_early, {std::string(60, 'x'), "yy"}},    // first blank after DefW
      {std::string(100, 'z'), {std::string(76, 'z'), std::string(24, 'z')}},
      {std::string(70, 'z'), {std::string(70, 'z')}},  // no blank, fits MaxW
  };
  const std::vector<std::string> ok = {"Ok"};
  for (const Case& c : cases) {
    EXPECT_EQ(LayoutAlert(c.message, ok, 25, 80).lines, c.lines) << c.message;
  }
  std::string tall;
  for (int i = 0; i < 30; ++i) {
    tall += "riga\n";
  }
  const AlertLayout l = LayoutAlert(tall, ok, 25, 80);
  EXPECT_EQ(l.lines.size(), 21u);
  EXPECT_EQ(l.box.top, 0);
  EXPECT_EQ(l.box.bottom, 24);
  // Many buttons: the box widens to them, up to the screen.
  const std::vector<std::string> many = {"Quit", "Retry", "Default"};
  const AlertLayout b = LayoutAlert("x", many, 25, 80);
  EXPECT_EQ(b.box.right - b.box.left - 3, 8 + 9 + 11);
  EXPECT_EQ(b.button_cols, std::vector<int>({b.box.left + 3, b.box.left + 11, b.box.left + 20}));
}

}  // namespace
}  // namespace tavix::rt::ui
