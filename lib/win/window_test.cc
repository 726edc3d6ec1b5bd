/*
 * Checks the window primitives on the simulated screen of testutil::ScreenTest, reading back
 * characters, attributes and whole-screen snapshots through term_, Shown and Differences. Most
 * tests fill the screen with FillPattern, take a snapshot, open a window, check the rows, colours
 * and record fields it drew, then close it and expect no difference from the snapshot.
 * Table-driven cases run the same steps several times, each closing its window so that the next
 * one starts from the same screen. The shadow tests also check that overlapping windows come off
 * correctly only when closed last-opened-first.
 */
#include "lib/win/window.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/win/screen_testutil.h"
#include "rt/term/colour.h"
#include "rt/term/terminal.h"

namespace tavix::lib::win {
namespace {

namespace term = rt::term;

class WindowTest : public testutil::ScreenTest {
 protected:
  // Checks that outside the window every cell is as in `before`, except the shadow strips,
  // which keep their characters and show `attr`.
  void ExpectShadowed(const WindowRecord& w, const std::vector<term::Cell>& before, int attr) {
    for (int r = 0; r <= term::MAXROW(); ++r) {
      for (int c = 0; c <= term::MAXCOL(); ++c) {
        // Cells inside the window are skipped; only the surroundings and the two strips are
        // compared.
        if (r >= w.top && r <= w.bottom && c >= w.left && c <= w.right) {
          continue;
        }
        const term::Cell& was = before[r * (term::MAXCOL() + 1) + c];
        bool bottom_strip = r == w.bottom + 1 && c >= w.left + 2 && c <= w.right + 2;
        bool right_strip =
            r >= w.top + 1 && r <= w.bottom + 1 && c >= w.right + 1 && c <= w.right + 2;
        ASSERT_EQ(term_->CharAt(r, c), was.ch) << r << "," << c;
        ASSERT_EQ(term_->AttrAt(r, c), bottom_strip || right_strip ? attr : was.attr)
            << r << "," << c;
      }
    }
  }
};

TEST_F(WindowTest, OpensFramedWindowWithTitleFooterAndColours) {
  term::SETCOLOR("W/B,N/W");
  term::SETPOS(3, 4);
  // Columns 20..37 give an edge width of 15, so the title line is a fill glyph, "COLORI" and nine
  // more fill glyphs, drawn from column 21 through 36.
  WindowRecord w = WINOPEN(5, 20, 10, 37, {.title = "COLORI", .footer = "Esc=Esce"});
  EXPECT_EQ(term_->TextAt(5, 20, 18), "┌─COLORI─────────┐");
  EXPECT_EQ(term_->TextAt(7, 20, 18), "│                │");
  EXPECT_EQ(term_->TextAt(10, 20, 18), "└─Esc=Esce───────┘");
  EXPECT_EQ(term_->AttrAt(5, 20), 0x71);  // frame: B/W, the inverse of the current colour
  EXPECT_EQ(term_->AttrAt(5, 23), 0x71);  // title
  EXPECT_EQ(term_->AttrAt(7, 21), 0x17);  // interior: W/B
  EXPECT_EQ(term_->AttrAt(10, 36), 0x71);
  // Colour and cursor are the caller's again.
  EXPECT_EQ(term::SETCOLOR(), "W/B,N/W,N/N,N/N,N/W");
  EXPECT_EQ(term::ROW(), 3);
  EXPECT_EQ(term::COL(), 4);

  EXPECT_EQ(w.title, "COLORI");
  EXPECT_EQ(w.footer, "Esc=Esce");
  EXPECT_EQ(w.frameColour, "B/W,W/N,N/N,N/N,W/N");
  EXPECT_EQ(w.bodyColour, "W/B,N/W,N/N,N/N,N/W");
  EXPECT_EQ(WINBORDO(w), kDefaultFrame);
  EXPECT_EQ(w.pushedLines, 0);
  EXPECT_FALSE(w.hasShadow);
  // 8 even without a shadow: the attribute is chosen on a colour screen whether or not a shadow is
  // cast.
  EXPECT_EQ(w.shadowAttribute, 8);
  EXPECT_FALSE(w.bottomShadowCells);
  EXPECT_FALSE(w.twoLineFooter);
  EXPECT_EQ(WINLENIST(w), 1);
  EXPECT_EQ(WINTOP(w), 5);
  EXPECT_EQ(WINLEFT(w), 20);
  EXPECT_EQ(WINBOTTOM(w), 10);
  EXPECT_EQ(WINRIGHT(w), 37);
  EXPECT_EQ(WINFTOP(w), 6);
  EXPECT_EQ(WINFLEFT(w), 21);
  // 9 = bottom 10 minus the single footer row.
  EXPECT_EQ(WINFBOTTOM(w), 9);
  EXPECT_EQ(WINFRIGHT(w), 36);
}

TEST_F(WindowTest, EachMissingColourDefaultsOnItsOwn) {
  struct Case {
    std::optional<std::string> frame;
    std::optional<std::string> body;
    int frame_attr;
    int body_attr;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 0x71, 0x17},
      {std::nullopt, "GR+/R", 0x71, 0x4E},  // the frame inverts the current colour, not the body
      {"W+/G", std::nullopt, 0x2F, 0x17},
      {"W+/G", "GR+/R", 0x2F, 0x4E},
  };
  for (const Case& c : cases) {
    term::SETCOLOR("W/B,N/W");
    WindowRecord w =
        WINOPEN(5, 5, 9, 20, {.title = "T", .frame_colour = c.frame, .body_colour = c.body});
    EXPECT_EQ(term_->AttrAt(5, 5), c.frame_attr);
    EXPECT_EQ(term_->AttrAt(7, 7), c.body_attr);
    WINCLOSE(w);
  }
}

TEST_F(WindowTest, FrameGlyphsAndFill) {
  struct Case {
    std::string glyphs;
    std::string top_row;
    std::string inner_row;
  };
  const Case cases[] = {
      {"", "        ", "        "},                                      // no frame at all
      {"\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3\xDB", "┌─T────┐", "│      │"},  // "█" fills with blanks
      {"\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3\xB0", "┌─T────┐", "│░░░░░░│"},
      {"ab", "abTbbbb ", "        "},  // padded with blanks to eight
  };
  for (const Case& c : cases) {
    FillPattern();
    // Columns 3..10 give an edge width of 5; WINFBOTTOM is 5 in every case, because the footer row
    // counts whether or not a frame is drawn.
    WindowRecord w = WINOPEN(2, 3, 6, 10, {.title = "T", .footer = "F", .frame_glyphs = c.glyphs});
    EXPECT_EQ(term_->TextAt(2, 3, 8), c.top_row) << c.top_row;
    EXPECT_EQ(term_->TextAt(4, 3, 8), c.inner_row) << c.top_row;
    EXPECT_EQ(WINFTOP(w), 3);
    EXPECT_EQ(WINFBOTTOM(w), 5);
    WINCLOSE(w);
  }
}

TEST_F(WindowTest, WindowWithoutFrameIgnoresEdgeTexts) {
  // A present but empty glyph string means no frame, unlike an absent one, which gives the default
  // frame.
  WindowRecord w = WINOPEN(2, 3, 6, 10, {.title = "Titolo", .footer = "Piede", .frame_glyphs = ""});
  EXPECT_EQ(WINBORDO(w), "        ");
  EXPECT_EQ(term_->TextAt(2, 3, 8), "        ");
  EXPECT_EQ(term_->TextAt(6, 3, 8), "        ");
  // Without a frame WINTIT returns nullopt, draws nothing and leaves both slots alone.
  EXPECT_EQ(WINTIT(w, 0, "Nuovo"), std::nullopt);
  EXPECT_EQ(WINTIT(w, 1, "Nuovo"), std::nullopt);
  EXPECT_EQ(w.title, "Titolo");  // slots unchanged
  EXPECT_EQ(w.footer, "Piede");
  EXPECT_EQ(term_->TextAt(2, 3, 8), "        ");
}

TEST_F(WindowTest, FooterRowsFollowTheWrappedFooter) {
  // Columns 10..29: edge width 17.
  struct Case {
    std::string footer;
    bool two_lines;
    bool forced;
    int rows;
  };
  const Case cases[] = {
      {"", false, false, 1},
      {std::string(17, 'x'), false, false, 1},
      {std::string(18, 'x'), false, true, 2},  // one more: forced flag, hard cut into two
      {"abc", true, true, 2},                  // the flag alone reserves two rows
      {"aaaa bbbb cccc dddd eeee ffff gggg hhhh", false, true, 3},
  };
  for (const Case& c : cases) {
    WindowRecord w = WINOPEN(5, 10, 20, 29, {.footer = c.footer, .two_line_footer = c.two_lines});
    EXPECT_EQ(w.twoLineFooter, c.forced) << c.footer;
    EXPECT_EQ(WINLENIST(w), c.rows) << c.footer;
    EXPECT_EQ(WINFBOTTOM(w), 20 - c.rows) << c.footer;
    WINCLOSE(w);
  }
}

TEST_F(WindowTest, LongFooterWrapsUpwardsIntoTheWindow) {
  // Twenty-four characters at width 17 wrap into two lines: the first covers the interior of row
  // 14 (the left frame glyph stays), the second lies on the bottom frame row 15.
  WindowRecord w = WINOPEN(5, 10, 15, 29, {.footer = "aaaa bbbb cccc dddd eeee"});
  EXPECT_EQ(term_->TextAt(14, 10, 20), "│─aaaa bbbb cccc ──│");
  EXPECT_EQ(term_->TextAt(15, 10, 20), "└─dddd eeee────────┘");
  EXPECT_EQ(WINLENIST(w), 2);
}

TEST_F(WindowTest, FooterNeverClimbsOutOfTheWindow) {
  FillPattern();
  std::vector<term::Cell> before = Shown();
  // Rows 5..7 with a footer of four lines would need rows 4..7; rows 4 and 5 lie on or above the
  // title row and are skipped.
  WindowRecord w = WINOPEN(5, 10, 7, 29, {.title = "Titolo"});
  // Four lines at width 17: only the rows below the title row are written.
  WINTIT(w, 1, "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk");
  EXPECT_EQ(term_->TextAt(5, 10, 20), "┌─Titolo───────────┐");
  EXPECT_EQ(term_->TextAt(6, 11, 18), "─gggg hhhh iiii ──");
  EXPECT_EQ(term_->TextAt(7, 11, 18), "─jjjj kkkk────────");
  for (int c = 0; c <= term::MAXCOL(); ++c) {
    // 132 is the row length of the snapshot, MAXCOL() + 1, so row 4 just above the window keeps
    // its characters.
    ASSERT_EQ(term_->CharAt(4, c), before[4 * 132 + c].ch) << c;
  }
  WINCLOSE(w);
  EXPECT_EQ(Differences(Shown(), before), 0);
}

TEST_F(WindowTest, WintitReturnsThePreviousTextSoItCanBePutBack) {
  WindowRecord w = WINOPEN(5, 20, 10, 37, {.title = "COLORI", .footer = "Esc=Esce"});
  std::string bottom_row = term_->TextAt(10, 20, 18);
  std::optional<std::string> old = WINTIT(w, 1, "Premi un Tasto");
  EXPECT_EQ(old, "Esc=Esce");
  EXPECT_EQ(term_->TextAt(10, 20, 18), "└─Premi un Tasto─┘");
  // Passing the returned text back puts the old bottom row back cell for cell.
  EXPECT_EQ(WINTIT(w, 1, *old), "Premi un Tasto");
  EXPECT_EQ(term_->TextAt(10, 20, 18), bottom_row);
  EXPECT_EQ(w.footer, "Esc=Esce");

  // A title wider than the edge shows its first piece; the record keeps the whole text.
  EXPECT_EQ(WINTIT(w, 0, "Descrizione molto lunga", "W+/R"), "COLORI");
  EXPECT_EQ(term_->TextAt(5, 20, 18), "┌─Descrizione ───┐");
  EXPECT_EQ(term_->AttrAt(5, 22), 0x4F);
  EXPECT_EQ(w.title, "Descrizione molto lunga");
  EXPECT_EQ(term::ROW(), 5);  // the cursor stays after the text
  // 37 = start column 21 plus the 16 characters of the title line.
  EXPECT_EQ(term::COL(), 37);
}

TEST_F(WindowTest, ClosingAShadowedWindowRestoresEveryCell) {
  // Runs once per screen type, since the default shadow attribute is 8 on colour and 0 on
  // monochrome.
  for (bool colour : {true, false}) {
    term::SetIsColor(colour);
    FillPattern();
    std::vector<term::Cell> before = Shown();
    WindowRecord w = WINOPEN(10, 20, 20, 60, {.title = "T", .shadow = true});
    ExpectShadowed(w, before, colour ? 8 : 0);
    EXPECT_EQ(w.shadowAttribute, colour ? 8 : 0);
    ASSERT_TRUE(w.bottomShadowCells && w.rightShadowCells);
    // Columns 22..62 are 41 cells at two characters each; the right strip is rows 11..21, eleven
    // rows of two columns.
    EXPECT_EQ(w.bottomShadowCells->size(), 41u * 2);
    EXPECT_EQ(w.rightShadowCells->size(), 11u * 2 * 2);
    WINCLOSE(w);
    EXPECT_EQ(Differences(Shown(), before), 0);
  }
}

TEST_F(WindowTest, OverlappingShadowedWindowsComeOffOnlyLastFirst) {
  FillPattern();
  std::vector<term::Cell> before = Shown();
  WindowRecord a = WINOPEN(10, 20, 20, 60, {.title = "A", .shadow = true});
  std::vector<term::Cell> with_a = Shown();
  // B's shadow falls on A's shadow and on A itself; its own crossing cells lie on A's strip.
  WindowRecord b =
      WINOPEN(15, 40, 21, 59, {.title = "B", .shadow = true, .shadow_attribute = 0x4F});
  // (22, 60) lies in B's bottom strip below A's shadow row, so it takes 0x4F and keeps the
  // character from before.
  EXPECT_EQ(term_->AttrAt(22, 60), 0x4F);
  EXPECT_EQ(term_->CharAt(22, 60), before[22 * 132 + 60].ch);
  WINCLOSE(b);
  EXPECT_EQ(Differences(Shown(), with_a), 0);
  WINCLOSE(a);
  EXPECT_EQ(Differences(Shown(), before), 0);

  // First-opened first: stale cells of A stay on the screen.
  a = WINOPEN(10, 20, 20, 60, {.title = "A", .shadow = true});
  b = WINOPEN(15, 40, 21, 59, {.title = "B", .shadow = true});
  WINCLOSE(a);
  WINCLOSE(b);
  EXPECT_GT(Differences(Shown(), before), 0);
}

TEST_F(WindowTest, NoShadowWhenItDoesNotFit) {
  struct Case {
    int bottom;
    int right;
    bool shadow;
  };
  // The expected results fix MAXROW() at 52 and MAXCOL() at 131: bottom 51 needs row 52, bottom 52
  // would need 53; right 129 needs column 131, right 130 would need 132.
  const Case cases[] = {{51, 129, true}, {52, 100, false}, {45, 130, false}, {45, 131, false}};
  for (const Case& c : cases) {
    FillPattern();
    std::vector<term::Cell> before = Shown();
    WindowRecord w = WINOPEN(40, 90, c.bottom, c.right, {.shadow = true});
    // hasShadow records the request even when nothing could be cast.
    EXPECT_TRUE(w.hasShadow);
    EXPECT_EQ(w.bottomShadowCells.has_value(), c.shadow) << c.bottom << "," << c.right;
    EXPECT_EQ(w.rightShadowCells.has_value(), c.shadow) << c.bottom << "," << c.right;
    WINCLOSE(w);
    EXPECT_EQ(Differences(Shown(), before), 0);
  }
}

TEST_F(WindowTest, ShadowCastTwiceStillRestoresTheFirstContents) {
  FillPattern();
  std::vector<term::Cell> before = Shown();
  WindowRecord w = WINOPEN(10, 20, 20, 60, {.shadow = true});
  // Casting again with another attribute first puts the old shadow back, so the strips still hold
  // the pattern cells.
  WINSHADOW(w, 0x4F);
  ExpectShadowed(w, before, 0x4F);
  WINCLOSE(w);
  EXPECT_EQ(Differences(Shown(), before), 0);
}

TEST_F(WindowTest, SavedAreaAndEmptyRecords) {
  FillPattern();
  std::vector<term::Cell> before = Shown();
  // A default-constructed record has no savedCells.
  WINCLOSE(WindowRecord{});  // an empty record does nothing
  EXPECT_EQ(Differences(Shown(), before), 0);

  WindowRecord s = WINSAVE(3, 4, 8, 30);
  EXPECT_EQ(Differences(Shown(), before), 0);  // saving draws nothing
  EXPECT_EQ(s.pushedLines, 0);
  // The saved-area record has no glyphs, so it shows no frame and WINTIT refuses it.
  EXPECT_EQ(WINBORDO(s), "");
  EXPECT_EQ(WINTIT(s, 0, "x"), std::nullopt);
  term::DISPBOX(3, 4, 8, 30, "*********", "W+/R");
  WINCLOSE(s);
  EXPECT_EQ(Differences(Shown(), before), 0);
  term::DISPOUTAT(5, 5, "again");
  WINCLOSE(s);  // closing twice writes the same cells again
  EXPECT_EQ(Differences(Shown(), before), 0);
}

TEST_F(WindowTest, ScrollMovesOnlyTheInterior) {
  // Rows 5..12 and columns 10..30 with a one-line footer leave an interior of rows 6..11 and
  // columns 11..29, 19 columns wide.
  WindowRecord w = WINOPEN(5, 10, 12, 30, {.title = "S", .footer = "F", .body_colour = "W/B"});
  for (int r = WINFTOP(w); r <= WINFBOTTOM(w); ++r) {
    term::DISPOUTAT(r, WINFLEFT(w), "L" + std::to_string(r), "GR+/B");
  }
  std::string frame_top = term_->TextAt(5, 10, 21);
  std::string frame_bottom = term_->TextAt(12, 10, 21);
  term::SETCOLOR("W+/R");
  // One line up: L7 moves to row 6 and L11 to row 10, and row 11 is left blank in the body colour,
  // not in the W+/R set just before.
  EXPECT_TRUE(WINSCROLL(w));
  EXPECT_EQ(term_->TextAt(6, 11, 3), "L7 ");
  EXPECT_EQ(term_->TextAt(10, 11, 3), "L11");
  EXPECT_EQ(term_->TextAt(11, 11, 19), std::string(19, ' '));
  EXPECT_EQ(term_->AttrAt(11, 11), 0x17);  // blanks in the body colour
  EXPECT_EQ(term::SETCOLOR(), "W+/R,N/W,N/N,N/N,N/W");
  // Two lines down: the blank row 6 moves to 8 and L7 from row 6 moves to row 8, leaving rows 6
  // and 7 blank.
  WINSCROLL(w, -2);
  EXPECT_EQ(term_->TextAt(6, 11, 3), "   ");
  EXPECT_EQ(term_->TextAt(8, 11, 3), "L7 ");
  // Zero clears the whole interior while both frame rows stay as they were.
  WINSCROLL(w, 0);
  for (int r = 6; r <= 11; ++r) {
    EXPECT_EQ(term_->TextAt(r, 10, 21), "│" + std::string(19, ' ') + "│") << r;
  }
  EXPECT_EQ(term_->TextAt(5, 10, 21), frame_top);
  EXPECT_EQ(term_->TextAt(12, 10, 21), frame_bottom);
}

}  // namespace
}  // namespace tavix::lib::win
