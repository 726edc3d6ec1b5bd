#include "rt/term/terminal.h"

#include <string>

#include <gtest/gtest.h>

#include "rt/base/codepage.h"
#include "rt/base/settings.h"
#include "rt/term/colour.h"
#include "rt/term/driver_headless.h"

namespace tavix::rt::term {
namespace {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::ResetSettings();
    ResetColors();
    term_ = &UseHeadlessDriver(53, 132);
  }
  void TearDown() override { ResetColors(); }

  // Fills the screen with a pattern that differs in every cell nearby.
  void Pattern() {
    for (int r = 0; r <= MAXROW(); ++r) {
      for (int c = 0; c <= MAXCOL(); ++c) {
        screen().Set(r, c,
                     {static_cast<uint8_t>('A' + (r * 7 + c) % 26),
                      static_cast<uint8_t>((r * 31 + c * 3) & 0xFF)});
      }
    }
    Refresh();
  }

  HeadlessDriver* term_ = nullptr;
};

TEST_F(TerminalTest, WriteClipsAndMovesTheCursor) {
  SETCOLOR("W+/B");
  DISPOUTAT(0, 128, "abcdefgh");
  EXPECT_EQ(term_->TextAt(0, 128, 132 - 128), "abcd");
  EXPECT_EQ(ROW(), 0);
  EXPECT_EQ(COL(), 136);  // kept past the edge
  DISPOUT("zz");          // continues off screen: nothing drawn
  EXPECT_EQ(COL(), 138);
  DISPOUTAT(1, -2, "xyz", "GR+/R");
  EXPECT_EQ(term_->TextAt(1, 0, 2), "z ");
  EXPECT_EQ(term_->AttrAt(1, 0), 0x4E);
  EXPECT_EQ(term_->AttrAt(0, 128), 0x1F);
  DISPOUTAT(60, 0, "off");  // a row off the screen draws nothing
  DISPOUTAT(2, 0, "citt\x85 \xB0\xB1\xB2 \x10\x1E");
  EXPECT_EQ(term_->TextAt(2, 0, 12), "città ░▒▓ ►▲");
  SETPOS(99, -4);
  EXPECT_EQ(ROW(), 99);
  EXPECT_EQ(COL(), -4);
}

TEST_F(TerminalTest, TextKeepsTheGlyphsOfTheCodePageItWasWrittenUnder) {
  DISPOUTAT(0, 0, "\xB0\xE0");    // cp437: ░α
  base::SelectCodePage("ITISO");  // Latin-1: °à
  DISPOUTAT(1, 0, "\xB0\xE0");
  base::SelectCodePage("UTF8");  // bytes above 127 alone are no characters
  DISPOUTAT(2, 0, "a\xB0\xE0");
  DISPBOX(3, 0, 4, 1, kBoxSingle);
  base::SelectCodePage("EN");
  EXPECT_EQ(term_->TextAt(0, 0, 2), "░α");
  EXPECT_EQ(term_->TextAt(1, 0, 2), "°à");
  EXPECT_EQ(term_->TextAt(2, 0, 3), "a\uFFFD\uFFFD");
  EXPECT_EQ(term_->TextAt(3, 0, 2), "\uFFFD\uFFFD");
  EXPECT_EQ(term_->CharAt(1, 0), 0xB0);
  // Scrolled cells keep their page; restored ones are cp437.
  SCROLL(0, 0, 1, 1, 1);
  EXPECT_EQ(term_->TextAt(0, 0, 2), "°à");
  const std::string saved = SAVESCREEN(0, 0, 0, 1);
  RESTSCREEN(0, 0, 0, 1, saved);
  EXPECT_EQ(term_->TextAt(0, 0, 2), "░α");
}

TEST_F(TerminalTest, Boxes) {
  DISPBOX(1, 2, 4, 7, kBoxSingle, "W+/B");
  EXPECT_EQ(term_->TextAt(1, 2, 6), "┌────┐");
  EXPECT_EQ(term_->TextAt(2, 2, 6), "│    │");
  EXPECT_EQ(term_->TextAt(4, 2, 6), "└────┘");
  EXPECT_EQ(term_->AttrAt(1, 2), 0x1F);
  EXPECT_EQ(term_->AttrAt(2, 3), 0x07);  // interior untouched by 8 glyphs
  EXPECT_EQ(ROW(), 2);
  EXPECT_EQ(COL(), 3);

  DISPBOX(4, 7, 1, 2, 2);  // reversed corners, double frame
  EXPECT_EQ(term_->TextAt(1, 2, 6), "╔════╗");
  EXPECT_EQ(term_->TextAt(3, 2, 6), "║    ║");
  DISPBOX(1, 2, 4, 7, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3\xB0");  // ninth glyph fills
  EXPECT_EQ(term_->TextAt(2, 2, 6), "│░░░░│");
  DISPBOX(1, 2, 4, 7, "*");  // one glyph: padded with itself
  EXPECT_EQ(term_->TextAt(1, 2, 6), "******");
  EXPECT_EQ(term_->TextAt(2, 2, 6), "*░░░░*");
  DISPBOX(1, 2, 4, 7, "");  // erases the area
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(term_->TextAt(r, 2, 6), "      ") << r;
  }
  DISPBOX(6, 0, 6, 4, "ab");  // one row: the top glyph
  EXPECT_EQ(term_->TextAt(6, 0, 6), "bbbbb ");
  DISPBOX(7, 9, 9, 9, kBoxSingle);  // one column: the right glyph
  EXPECT_EQ(term_->TextAt(8, 9, 1), "│");
  DISPBOX(50, 128, 55, 140, kBoxSingle);  // clipped at the edges
  EXPECT_EQ(term_->TextAt(50, 128, 132 - 128), "┌───");
  EXPECT_EQ(term_->TextAt(52, 128, 132 - 128), "│   ");
}

TEST_F(TerminalTest, ScrollMovesAndBlanksInTheCurrentColour) {
  for (int r = 0; r < 5; ++r) {
    DISPOUTAT(r, 0, std::string(1, static_cast<char>('0' + r)) + "abc");
  }
  SETCOLOR("W/B");
  SCROLL(0, 0, 4, 3, 2);  // up by two
  EXPECT_EQ(term_->TextAt(0, 0, 4), "2abc");
  EXPECT_EQ(term_->TextAt(2, 0, 4), "4abc");
  EXPECT_EQ(term_->TextAt(3, 0, 4), "    ");
  EXPECT_EQ(term_->AttrAt(4, 0), 0x17);
  EXPECT_EQ(term_->AttrAt(2, 0), 0x07);
  SCROLL(0, 0, 4, 3, -1);  // down by one
  EXPECT_EQ(term_->TextAt(0, 0, 4), "    ");
  EXPECT_EQ(term_->TextAt(1, 0, 4), "2abc");
  SCROLL(0, 0, 4, 3, 0, 1);  // left by one column
  EXPECT_EQ(term_->TextAt(1, 0, 4), "abc ");
  SCROLL(0, 0, 4, 3, 0, -2);  // right by two
  EXPECT_EQ(term_->TextAt(1, 0, 4), "  ab");
  SCROLL(1, 1, 1, 2);  // 0,0 clears
  EXPECT_EQ(term_->TextAt(1, 0, 4), "   b");
  SCROLL(0, 0, 4, 3, 5);  // a count reaching the height clears
  EXPECT_EQ(term_->TextAt(1, 0, 4), "    ");
  SCROLL(-5, -5, 999, 999, 0);  // clamped to the screen
  EXPECT_EQ(term_->AttrAt(52, 131), 0x17);
}

TEST_F(TerminalTest, SaveRestoreIsExactAndReflows) {
  Pattern();
  std::string whole = SAVESCREEN();
  std::string saved = SAVESCREEN(10, 20, 30, 80);
  EXPECT_EQ(saved.size(), 21u * 61u * 2u);
  DISPBOX(10, 20, 30, 80, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ", "W+/R");
  DISPOUTAT(15, 25, "inside the window", "N/W");
  RESTSCREEN(10, 20, 30, 80, saved);
  EXPECT_EQ(SAVESCREEN(), whole);

  // Reversed and overhanging corners are ordered and clamped like the save.
  std::string corner = SAVESCREEN(60, 140, 50, 120);
  EXPECT_EQ(corner, SAVESCREEN(50, 120, 52, 131));
  // A differently shaped rectangle takes the same cells row-major.
  std::string two_by_three = SAVESCREEN(0, 0, 1, 2);
  RESTSCREEN(5, 5, 7, 6, two_by_three);
  EXPECT_EQ(SAVESCREEN(5, 5, 7, 6), two_by_three);
  // Too short: the rest is NUL on black.
  RESTSCREEN(0, 0, 0, 3, std::string("ab\x1F", 3));
  EXPECT_EQ(SAVESCREEN(0, 0, 0, 3), std::string("ab\x1F\0\0\0\0\0", 8));
  EXPECT_EQ(SAVESCREEN(60, 0, 70, 5), "");
}

TEST_F(TerminalTest, ShadowStripsComeBackExactly) {
  Pattern();
  std::string before = SAVESCREEN();
  // The window library's shadow: bottom strip, then the right strip over it, recoloured.
  std::string bottom = SAVESCREEN(21, 12, 21, 52);
  RESTSCREEN(21, 12, 21, 52, WithAttribute(bottom, 0x08));
  std::string right = SAVESCREEN(11, 51, 21, 52);
  RESTSCREEN(11, 51, 21, 52, WithAttribute(right, 0x08));
  for (int c = 12; c <= 52; ++c) {
    EXPECT_EQ(term_->AttrAt(21, c), 0x08) << c;
    EXPECT_EQ(term_->CharAt(21, c), before[(21 * 132 + c) * 2]) << c;
  }
  EXPECT_EQ(term_->AttrAt(11, 52), 0x08);
  EXPECT_EQ(term_->AttrAt(11, 53), before[(11 * 132 + 53) * 2 + 1] & 0xFF);
  // Closing: right strip first, then bottom.
  RESTSCREEN(11, 51, 21, 52, right);
  RESTSCREEN(21, 12, 21, 52, bottom);
  EXPECT_EQ(SAVESCREEN(), before);
}

TEST_F(TerminalTest, DispBeginHoldsOutputUntilTheOutermostEnd) {
  DISPOUTAT(0, 0, "old");
  int presents = term_->presents();
  DISPBEGIN();
  DISPBEGIN();
  DISPOUTAT(0, 0, "new");
  DISPBOX(2, 2, 5, 10);
  EXPECT_EQ(DISPCOUNT(), 2);
  DISPEND();
  EXPECT_EQ(term_->TextAt(0, 0, 3), "old");
  DISPEND();
  EXPECT_EQ(term_->TextAt(0, 0, 3), "new");
  EXPECT_EQ(term_->TextAt(2, 2, 2), "┌─");
  EXPECT_EQ(term_->presents(), presents + 1);
  DISPEND();  // unbalanced: ignored
  EXPECT_EQ(DISPCOUNT(), 0);
  {
    DispBatch batch;
    DISPOUTAT(0, 0, "raii");
    EXPECT_EQ(term_->TextAt(0, 0, 3), "new");
  }
  EXPECT_EQ(term_->TextAt(0, 0, 4), "raii");
}

TEST_F(TerminalTest, ModeCursorAndResize) {
  EXPECT_EQ(MAXROW(), 52);
  EXPECT_EQ(MAXCOL(), 131);
  term_->set_size_limit({40, 100});
  EXPECT_FALSE(SETMODE(53, 132));  // the terminal could not grow that far
  EXPECT_EQ(MAXROW(), 39);
  EXPECT_EQ(MAXCOL(), 99);
  EXPECT_TRUE(SETMODE(25, 80));
  EXPECT_EQ(MAXROW(), 24);

  // The screen keeps its size when the terminal changes: a larger terminal shows it as it was,
  // a smaller one only the size message, also for what is drawn meanwhile, until it is large
  // enough again and shows the whole screen.
  DISPOUTAT(0, 0, "kept");
  DISPOUTAT(24, 75, "end");
  term_->SimulateResize(30, 90);
  CheckResize();
  EXPECT_EQ(MAXROW(), 24);
  EXPECT_EQ(MAXCOL(), 79);
  EXPECT_EQ(term_->TextAt(0, 0, 4), "kept");
  term_->SimulateResize(20, 70);
  CheckResize();
  EXPECT_EQ(MAXROW(), 24);
  const std::string message = "Terminale troppo piccolo: servono 80 x 25 caratteri, ora 70 x 20";
  EXPECT_NE(term_->RowText(10).find(message), std::string::npos) << term_->RowText(10);
  EXPECT_EQ(term_->TextAt(0, 0, 4), "    ");
  EXPECT_EQ(term_->cursor().shape, 0);
  DISPOUTAT(1, 0, "drawn");
  EXPECT_EQ(term_->TextAt(1, 0, 5), "     ");
  term_->SimulateResize(25, 80);
  CheckResize();
  EXPECT_EQ(term_->TextAt(0, 0, 4), "kept");
  EXPECT_EQ(term_->TextAt(1, 0, 5), "drawn");
  EXPECT_EQ(term_->TextAt(24, 75, 3), "end");

  EXPECT_EQ(SETCURSOR(), 1);
  EXPECT_EQ(SETCURSOR(3), 1);
  EXPECT_EQ(SETCURSOR(0), 3);
  EXPECT_EQ(term_->cursor().shape, 0);
  EXPECT_EQ(SETCURSOR(9), 0);  // out of range becomes 1
  EXPECT_EQ(SETCURSOR(), 1);
  SETPOS(3, 4);
  EXPECT_EQ(term_->cursor().row, 3);
  EXPECT_EQ(term_->cursor().col, 4);

  SETCOLOR("W/B");
  CLS();
  EXPECT_EQ(term_->TextAt(0, 0, 4), "    ");
  EXPECT_EQ(term_->AttrAt(24, 79), 0x17);
  EXPECT_EQ(ROW(), 0);
  EXPECT_EQ(COL(), 0);
}

TEST_F(TerminalTest, TonesRingUnlessSilent) {
  TONE(2000, 1);
  TONE(4800, 0);
  EXPECT_EQ(term_->tones(), 2);
  EXPECT_FALSE(SetSilent(true));
  TONE(2000, 1);
  EXPECT_EQ(term_->tones(), 2);
  EXPECT_TRUE(SetSilent(false));
}

}  // namespace
}  // namespace tavix::rt::term
