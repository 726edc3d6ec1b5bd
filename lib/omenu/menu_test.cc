// Building and drawing: records, hot letters, the bar row and the drop-down boxes.
#include "lib/omenu/menu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/omenu/activate.h"
#include "lib/omenu/omenu_testutil.h"
#include "rt/base/settings.h"
#include "rt/term/colour.h"
#include "rt/term/terminal.h"

namespace tavix::lib::omenu {
namespace {

namespace term = rt::term;

// The File title " File " has its hot letter at 2, and "dum~P ntx" keeps the lower-case letters
// with "P" at 6.
TEST_F(MenuTest, RecordsTakeTheTextsHotLettersAndKeys) {
  BuildSample();
  const MenuPopup& file = *MenuRecord(file_);
  EXPECT_EQ(file.titleText, " File ");
  EXPECT_EQ(file.hotPos, 2);
  EXPECT_EQ(file.hotLetter, "F");
  ASSERT_EQ(file.prompts.size(), 5u);
  EXPECT_EQ(file.prompts[1].text, "  dumP ntx");
  EXPECT_EQ(file.prompts[1].hotPos, 6);
  EXPECT_EQ(file.prompts[1].hotLetter, "P");
  EXPECT_FALSE(file.prompts[1].isEnabled);
  EXPECT_EQ(file.prompts[2].text, "\xC4");
  EXPECT_FALSE(file.prompts[2].id.has_value());
  EXPECT_FALSE(file.prompts[2].isEnabled);
  // Seven fixed keys plus one per entry that is not a separator.
  EXPECT_EQ(file.keys.size(), 7u + 4u);
  // keys[7] is the first entry's key. keys[10] is "E~xit", the fifth prompt: the separator adds no
  // key, and "x" is folded to 'X'.
  EXPECT_EQ(file.keys[7].key, 'D');
  EXPECT_EQ(file.keys[10].key, 'X');

  const MenuBar& bar = *BarRecord(bar_);
  std::vector<std::optional<int>> outer;
  for (const KeyBinding& b : bar.outerKeys) {
    outer.push_back(b.key);
  }
  // F10, the menus' Alt keys in bar order, then the quick keys.
  EXPECT_EQ(outer, (std::vector<std::optional<int>>{-9, 289, 274, 281, 281, 301}));
  // The five fixed inner keys are followed by one hot letter per title, so 'F' sits at index 5,
  // right after the default.
  ASSERT_EQ(bar.innerKeys.size(), 5u + 3u);
  EXPECT_FALSE(bar.innerKeys[4].key.has_value());  // the default entry
  EXPECT_EQ(bar.innerKeys[5].key, 'F');
  EXPECT_EQ(bar.choice, kNoChoice);
  EXPECT_EQ(bar.colours, (std::vector<std::string>{"N/BG", "R/BG", "W+/R", "W/BG", "W/R"}));
}

TEST_F(MenuTest, TitlesWithoutHotLetterAndColourChoices) {
  // With colour off, BARNEW takes the monochrome default list.
  term::SetIsColor(false);
  const int mono = BARNEW();
  EXPECT_EQ(BarRecord(mono)->colours,
            (std::vector<std::string>{"N/W", "U/W", "U/W", "N/W", "W/N"}));
  const int given = BARNEW("W/B,GR+/B");
  // Only two colours were given, so the three remaining positions are empty strings.
  EXPECT_EQ(BarRecord(given)->colours, (std::vector<std::string>{"W/B", "GR+/B", "", "", ""}));
  const int plain = MENUNEW("Language");
  EXPECT_EQ(MenuRecord(plain)->hotPos, 0);
  EXPECT_EQ(MenuRecord(plain)->hotLetter, "");
  MENUADD(given, plain);
  EXPECT_EQ(BarRecord(given)->outerKeys.back().key, 0);  // no key produces 0
  // Both cases of a letter map to an Alt code; a digit or an empty string gives 0.
  EXPECT_EQ(AltKeyOf("x"), 301);
  EXPECT_EQ(AltKeyOf("Q"), 272);
  EXPECT_EQ(AltKeyOf("1"), 0);
  EXPECT_EQ(AltKeyOf(""), 0);
}

TEST_F(MenuTest, EntryStateFindsTheFirstIdAndIgnoresUnknownOnes) {
  const int m = MENUNEW("~Menu");
  PROMPTADD(m, 7, "~Uno");
  // Two entries share id 7, so GRAY and CHECK reach only the first one and the second stays
  // enabled.
  PROMPTADD(m, 7, "~Due");
  PROMPTGRAY(m, 7);
  PROMPTCHECK(m, 7);
  EXPECT_FALSE(MenuRecord(m)->prompts[0].isEnabled);
  EXPECT_TRUE(MenuRecord(m)->prompts[1].isEnabled);
  EXPECT_TRUE(PROMPTISCHECKED(m, 7));
  PROMPTENABLE(m, 7);
  PROMPTUNCHECK(m, 7);
  EXPECT_TRUE(PROMPTISENABLED(m, 7));
  EXPECT_FALSE(PROMPTISCHECKED(m, 7));
  PROMPTGRAY(m, 99);
  // An unknown id or menu handle leaves every query false.
  EXPECT_FALSE(PROMPTISENABLED(m, 99));
  EXPECT_FALSE(PROMPTISCHECKED(99, 7));  // unknown menu handle
  const int bar = BARNEW();
  MENUADD(bar, m);
  const size_t before = BarRecord(bar)->outerKeys.size();
  PROMPTQUICKKEY(bar, m, 99, 300);  // no such entry: nothing added
  EXPECT_EQ(BarRecord(bar)->outerKeys.size(), before);
}

TEST_F(MenuTest, BarRowLaysTitlesOutOneAfterAnother) {
  BuildSample();
  term::SETPOS(30, 40);
  term::SETCOLOR("GR+/B");
  const std::string colour = term::SETCOLOR();
  BARDISPLAY(bar_);
  // Titles are drawn back to back from column 1: " File " takes 1-6, " Edit " starts at 7 and "
  // Print " at 13.
  EXPECT_EQ(term_->TextAt(0, 0, 22), "  File  Edit  Print   ");
  EXPECT_EQ(MenuRecord(edit_)->titleCol, 7);
  EXPECT_EQ(MenuRecord(print_)->titleCol, 13);
  // Each box's left edge is its title column minus one, and its top is the row just below the bar.
  EXPECT_EQ(MenuRecord(print_)->left, 12);
  EXPECT_EQ(MenuRecord(print_)->top, 1);
  EXPECT_EQ(term_->AttrAt(0, 0), 0x30);  // N/BG
  EXPECT_EQ(term_->AttrAt(0, 2), 0x34);  // the hot letter F in R/BG
  EXPECT_EQ(term_->AttrAt(0, 3), 0x30);
  EXPECT_EQ(term_->AttrAt(0, 131), 0x30);  // the whole row
  // After drawing the bar, the cursor position and the current colour are back to what they were
  // before.
  EXPECT_EQ(term::ROW(), 30);
  EXPECT_EQ(term::COL(), 40);
  EXPECT_EQ(term::SETCOLOR(), colour);
}

TEST_F(MenuTest, BoxIsTheLongestEntryPlusFrameWithGlyphsAndColours) {
  BuildSample();
  BARDISPLAY(bar_);
  MenuRecord(file_)->currentPrompt = 2;
  PROMPTCHECK(file_, 14);
  MENUDISPLAY(file_);
  const MenuPopup& file = *MenuRecord(file_);
  // Both "  Print  Alt-P" and "  Exit   Alt-X" are 14 long. Bottom 7 is top 1 plus five entries
  // plus the frame, and right 15 is left 0 plus 14 plus 1.
  EXPECT_EQ(file.width, 14);  // "  Print  Alt-P", the first of the longest
  EXPECT_EQ(file.bottom, 7);
  EXPECT_EQ(file.right, 15);
  EXPECT_EQ(term_->TextAt(1, 0, 16), "┌──────────────┐");
  EXPECT_EQ(term_->TextAt(2, 0, 16), "│  Dbf select  │");
  EXPECT_EQ(term_->TextAt(3, 0, 16), "│  dumP ntx    │");
  EXPECT_EQ(term_->TextAt(4, 0, 16), "├──────────────┤");
  EXPECT_EQ(term_->TextAt(5, 0, 16), "│√ Print  Alt-P│");
  EXPECT_EQ(term_->TextAt(7, 0, 16), "└──────────────┘");
  EXPECT_EQ(term_->AttrAt(2, 1), 0x30);  // normal
  EXPECT_EQ(term_->AttrAt(2, 3), 0x34);  // hot letter D
  // Highlighting the greyed entry paints the whole row in the greyed-highlight colour, with no
  // hot-letter colour.
  EXPECT_EQ(term_->AttrAt(3, 1), 0x47);  // current and greyed: W/R
  EXPECT_EQ(term_->AttrAt(3, 6), 0x47);
  MenuRecord(file_)->currentPrompt = 1;
  MENUDISPLAY(file_);
  EXPECT_EQ(term_->AttrAt(2, 1), 0x4F);  // current: W+/R
  EXPECT_EQ(term_->AttrAt(3, 1), 0x37);  // greyed: W/BG, no hot letter colour
  EXPECT_EQ(term_->AttrAt(3, 6), 0x37);
}

TEST_F(MenuTest, FrameStylesAndTheWidthOfTwelve) {
  const int bar = BARNEW();
  const int m = MENUNEW("~Uno");
  // "  Abcdefghij" is 12 characters, so the box is 12 plus two frame columns, 14 wide, in both
  // styles.
  PROMPTADD(m, 1, "~Abcdefghij");  // 12 with the two leading blanks
  PROMPTADDLINE(m);
  PROMPTADD(m, 2, "~Xyz");
  MENUADD(bar, m);
  BARDISPLAY(bar);
  for (int style : {2, 0}) {
    BarRecord(bar)->frameStyle = style;
    MENUDISPLAY(m);
    EXPECT_EQ(MenuRecord(m)->right - MenuRecord(m)->left + 1, 14);
    EXPECT_EQ(term_->TextAt(1, 0, 14), style == 2 ? "╔════════════╗" : "              ");
    // Without a frame, the top row is blank and the separator line runs the full 14 columns.
    EXPECT_EQ(term_->TextAt(3, 0, 14), style == 2 ? "╟────────────╢" : "──────────────");
  }
}

TEST_F(MenuTest, AcompKeepsTheFirstWinnerOnTiesAndHonoursTheRange) {
  const std::vector<int> v = {3, 9, 4, 9, 1};
  auto bigger = [](int x, int w) { return x > w; };
  // Ties keep the first winner: v[1] and v[3] are both 9, and v[1] wins.
  EXPECT_EQ(ACOMP(v, bigger), &v[1]);
  // With range 3..4 the winner starts at v[0]=3. Then 4 beats it (v[2]) and 9 beats that (v[3]).
  EXPECT_EQ(ACOMP(v, bigger, 3, 2), &v[3]);
  EXPECT_EQ(ACOMP(v, bigger, 5, 1), &v[0]);  // the first element starts as the winner
  EXPECT_EQ(ACOMP(std::vector<int>{}, bigger), nullptr);
}

}  // namespace
}  // namespace tavix::lib::omenu
