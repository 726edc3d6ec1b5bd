/*
 * Checks the message boxes (WINDISP, WINDOW, FLASH, WINMONITOR) on the fixture's headless 53 x 132
 * screen, where the last row is 52 and the last column 131. Each test reads back the cells a box
 * draws: its place, frame and text, attributes, shadow, tone and key wait. It also checks that
 * closing or dismissing a box puts back what was under it.
 */
#include "lib/win/message_box.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/win/screen_testutil.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/terminal.h"

namespace tavix::lib::win {
namespace {

namespace term = rt::term;

using MessageBoxTest = testutil::ScreenTest;

TEST_F(MessageBoxTest, WindispCentresAListInAShadowedBox) {
  // The box is two columns wider and two rows taller than the frame: for items of width 6, right =
  // 62 + 6 + 3 = 71, and for 2 items, bottom = 25 + 2 + 1 = 28.
  WindowRecord w = WINDISP(std::vector<std::string>{"abc", "abcdef"});
  // w = 6, n = 2: rows (52 - 2) / 2 = 25 .. 28, columns (131 - 6) / 2 = 62 .. 71.
  EXPECT_EQ(w.top, 25);
  EXPECT_EQ(w.bottom, 28);
  EXPECT_EQ(w.left, 62);
  EXPECT_EQ(w.right, 71);
  EXPECT_EQ(term_->TextAt(25, 62, 10), "┌────────┐");
  // The shorter item is centred in the 8-cell interior, with two blanks before it and three after.
  EXPECT_EQ(term_->TextAt(26, 62, 10), "│  abc   │");
  EXPECT_EQ(term_->TextAt(27, 62, 10), "│ abcdef │");
  EXPECT_EQ(term_->TextAt(28, 62, 10), "└────────┘");
  EXPECT_EQ(term_->AttrAt(25, 62), 0x7E);  // GR+/W
  EXPECT_EQ(term_->AttrAt(26, 65), 0x70);  // N/W
  // The shadow cell checked is one row below the bottom edge and two columns right of the left
  // edge.
  EXPECT_EQ(term_->AttrAt(29, 64), 0x08);  // shadow
  ASSERT_TRUE(w.rightShadowCells);
  // The fresh screen under the box was blank, so after WINCLOSE the box's rows read as blanks.
  WINCLOSE(w);
  EXPECT_EQ(term_->TextAt(26, 62, 10), std::string(10, ' '));
}

TEST_F(MessageBoxTest, WindispOfATextAtAGivenCornerInMonochrome) {
  // With colours off, the box takes the mono strings, which the attributes checked below reflect.
  term::SetIsColor(false);
  // A one-row text of 12 characters at top 3, left 4 gives bottom 3 + 2 = 5 and right 4 + 12 + 3.
  WindowRecord w = WINDISP("  Attendere ", 3, 4);
  EXPECT_EQ(w.bottom, 5);
  EXPECT_EQ(w.right, 4 + 12 + 3);
  EXPECT_EQ(term_->TextAt(4, 4, 16), "│   Attendere  │");  // written as it is, not centred
  EXPECT_EQ(term_->AttrAt(3, 4), 0x0F);                    // W+/N
  EXPECT_EQ(term_->AttrAt(4, 6), 0x70);                    // N/W
  EXPECT_EQ(term_->AttrAt(6, 7), 0x00);                    // the shadow is black on black
}

TEST_F(MessageBoxTest, WindowSoundsAToneAndLeavesTheBoxOpen) {
  WindowRecord w = WINDOW("Operazione in corso");
  // WINDOW does not close the box, so the returned record still describes cells on the screen.
  EXPECT_EQ(term_->tones(), 1);
  EXPECT_EQ(term_->TextAt(w.top + 1, w.left + 2, 19), "Operazione in corso");
  // For height 1 and width 19: top = 51 / 2 = 25, left = 112 / 2 = 56.
  EXPECT_EQ(w.top, (52 - 1) / 2);
  EXPECT_EQ(w.left, (131 - 19) / 2);
}

TEST_F(MessageBoxTest, FlashWaitsForAKeyAndRestoresTheScreen) {
  FillPattern();
  std::vector<term::Cell> before = Shown();
  // The key queued before FLASH is the one that ends its wait, and LASTKEY holds it afterwards.
  term_->FeedKey('k');
  FLASH("Archivio copiato con successo");
  EXPECT_EQ(term_->tones(), 1);
  EXPECT_EQ(term::LASTKEY(), 'k');
  EXPECT_EQ(Differences(Shown(), before), 0);

  // While it waits: the footer on the bottom row.
  EXPECT_THROW(FLASH("Archivio copiato con successo"), term::HeadlessDriver::InputExhausted);
  // A 29-character message gives a 33-column box at (131 - 29) / 2 = 51 and rows 25..27; the
  // footer is drawn into the bottom edge.
  EXPECT_EQ(term_->TextAt(27, 51, 33), "└─■■ Premi un tasto ■■──────────┘");
}

TEST_F(MessageBoxTest, FlashWidensAShortMessageToItsFooter) {
  FillPattern();
  std::vector<term::Cell> before = Shown();
  // "Fatto" is five characters wide but the box is sized to the 19-column footer, so the text is
  // left-aligned with blanks after it.
  EXPECT_THROW(FLASH("Fatto"), term::HeadlessDriver::InputExhausted);
  // w = 19: columns (131 - 19) / 2 = 56 .. 78, rows 25 .. 27.
  EXPECT_EQ(term_->TextAt(25, 56, 23), "┌─────────────────────┐");
  EXPECT_EQ(term_->TextAt(26, 56, 23), "│ Fatto               │");
  EXPECT_EQ(term_->TextAt(27, 56, 23), "└─■■ Premi un tasto ■■┘");
  // Row 24, just above the box, must still hold the pattern; Shown() is row by row over 132
  // columns, hence the 24 * 132 + c index.
  for (int c = 0; c <= term::MAXCOL(); ++c) {
    ASSERT_EQ(term_->CharAt(24, c), before[24 * 132 + c].ch) << c;
  }
}

TEST_F(MessageBoxTest, WinmonitorSizesAndFrame) {
  struct Case {
    int height;
    int width;
    int bottom;
    int right;
    bool frame;
  };
  // The cases show that asking for exactly the full height or width drops the frame, while asking
  // for more is cut to the maximum and keeps it.
  const Case cases[] = {
      {24, 80, 26, 82, true},
      {24, 200, 26, 130, true},   // cut to MYMAXCOL() - 3 columns, frame kept
      {24, 131, 26, 130, false},  // the full width asked: no frame
      {52, 80, 51, 82, false},
      {60, 80, 51, 82, true},
  };
  term::SETCOLOR("W/B");
  for (const Case& c : cases) {
    WindowRecord w = WINMONITOR("Test", "Attendere", c.height, c.width);
    EXPECT_EQ(w.top, 2);
    EXPECT_EQ(w.left, 2);
    EXPECT_EQ(w.bottom, c.bottom) << c.width;
    EXPECT_EQ(w.right, c.right) << c.width;
    // WINBORDO gives eight blanks for a window without a frame.
    EXPECT_EQ(WINBORDO(w) != "        ", c.frame) << c.width << "," << c.height;
    EXPECT_FALSE(w.bottomShadowCells);
    WINCLOSE(w);
  }
  // With no arguments, the body colour is the current colour as SETCOLOR reports it, set to W/B
  // above, and the default height gives bottom row 26.
  WindowRecord w = WINMONITOR();
  EXPECT_EQ(w.frameColour, "N/G,G/N");
  EXPECT_EQ(w.bodyColour, "W/B,N/W,N/N,N/N,N/W");
  EXPECT_EQ(w.footer, "Attendere");
  EXPECT_EQ(term_->TextAt(26, 2, 12), "└─Attendere─");
  EXPECT_EQ(term_->AttrAt(2, 2), 0x20);
  WINCLOSE(w);
  // A colour argument builds the frame pair from it, as the expected "N/BG,BG/N" shows.
  w = WINMONITOR("", "Attendere", 10, 40, "BG");
  EXPECT_EQ(w.frameColour, "N/BG,BG/N");
  EXPECT_EQ(term_->AttrAt(2, 2), 0x30);
}

}  // namespace
}  // namespace tavix::lib::win
