/*
 * Tests the display helpers on the screen fixture: VAR2STR for each value type, memo first-line
 * layout, STRBRK breaking, WINTITAR edge lines, comma lists and BEEP. The STRBRK cases share the
 * one program-wide break state, so each case starts by passing its text and width and then calls
 * without arguments. Memo results come back upper-cased and padded to 10.
 */
#include "lib/win/display.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/win/screen_testutil.h"
#include "lib/win/window.h"
#include "rt/base/date.h"
#include "rt/base/settings.h"
#include "rt/base/value.h"

namespace tavix::lib::win {
namespace {

namespace base = rt::base;

using DisplayTest = testutil::ScreenTest;

TEST_F(DisplayTest, Var2strGivesTheDisplayTextOfEveryType) {
  // The date cases depend on this format; an empty date shows its separators among blanks.
  base::settings().SetDateFormat("dd-mm-yyyy");
  // An empty hash supplies the "H" case, which VAR2STR has no branch for.
  base::HashRef hash = std::make_shared<base::Hash>();
  struct Case {
    base::Value value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {true, ".t."},
      {false, ".f."},
      {base::Value::Int(5), "         5"},  // default width 10, trailing blanks dropped
      {base::Value::Int(-42), "       -42"},
      {base::Value::Dbl(3.25, 2), "         3.25"},
      {base::Value(base::Number::SizedInt(7, 3)), "  7"},
      {base::MakeDate(2024, 3, 5), "05-03-2024"},
      {base::Date{}, "  -  -    "},
      {"  testo  ", "  testo  "},
      {base::Memo{"hello world, how are you"}, "HELLO     "},
      {base::Memo{"riga\r\nseconda"}, "RIGA      "},
      {base::Memo{"a\tb"}, "A   B     "},
      {base::Memo{"abcdefghijklmno"}, "ABCDEFGHIJ"},
      {base::Value::NewList({base::Value::Int(1), "x", true}), "<array[3]>"},
      {base::Value::NewList(), "<array[0]>"},
      {base::Value(), "<undefined U>"},
      {base::Value(base::MakeBlock([](auto) { return base::Value(); })), "<undefined B>"},
      {base::Value(hash), "<undefined H>"},
  };
  // The expected text is streamed so that a failure names its case.
  for (const Case& c : cases) {
    EXPECT_EQ(VAR2STR(c.value), c.text) << c.text;
  }
  EXPECT_EQ(VARTRIM(base::Value::Int(5)), "5");
  EXPECT_EQ(VARTRIMB(base::Value::Int(5)), "5 ");
  EXPECT_EQ(VARTRIMB(" x "), "x ");
}

TEST_F(DisplayTest, MemoFirstLineWrapsWordsAndExpandsTabs) {
  struct Case {
    std::string memo;
    int width;
    std::string line;
  };
  const Case cases[] = {
      {"", 5, "     "},
      {"ab cd ef", 5, "ab cd"},     // the blank after a full line is the break
      {"ab cdefg", 5, "ab   "},     // the word moves to the next line
      {"abcdefgh", 5, "abcde"},     // no blank: cut
      {"\tx", 6, "    x "},         // tab stop 4
      {"abc\tdefgh", 6, "abc   "},  // the tab runs to the end of the line
      {"ab\x8D\ncd", 5, "ab   "},   // soft line end
      {"ab\ncd", 5, "ab   "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemoFirstLine(c.memo, c.width, 4, true), c.line) << c.memo;
  }
  // Without wrap the line is cut at the width even in the middle of a word.
  EXPECT_EQ(MemoFirstLine("ab cdefg", 5, 4, false), "ab cd");
}

TEST_F(DisplayTest, StrbrkBreaksAtBlanksOrCutsHard) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> pieces;
  };
  // The "abc" case at width 0 gives "" and does not advance, so the next call also gives "".
  const Case cases[] = {
      {"abc   def", 4, {"abc  ", " def", "", ""}},  // a piece may end in its extra blank
      {"abcdefghij", 4, {"abcd", "efgh", "ij", ""}},
      {"uno due tre", 4, {"uno ", "due ", "tre", ""}},
      {"abcd", 4, {"abcd", ""}},
      {"", 4, {""}},
      {"abc", 0, {"", ""}},
  };
  for (const Case& c : cases) {
    // Only the first call passes the text and width; the rest continue the saved state until as
    // many pieces as expected have been collected.
    std::vector<std::string> got = {STRBRK(c.text, c.width)};
    while (got.size() < c.pieces.size()) {
      got.push_back(STRBRK());
    }
    EXPECT_EQ(got, c.pieces) << c.text;
  }
  // A width alone changes the width of the text in progress.
  EXPECT_EQ(STRBRK("aaaa bbbb cccc", 5), "aaaa ");
  // After "aaaa " the new width 20 lets the rest, "bbbb cccc", fit whole.
  EXPECT_EQ(STRBRK(std::nullopt, 20), "bbbb cccc");
}

// In the last case STRBRK at width 2 gives "ab " and then three blanks, and that all-blank piece
// ends the list.
TEST_F(DisplayTest, WintitarLaysOutEdgeLines) {
  EXPECT_EQ(WINTITAR("abc", 6, '-'), std::vector<std::string>{"-abc---"});
  EXPECT_EQ(WINTITAR("", 3), std::vector<std::string>{"    "});
  EXPECT_EQ(WINTITAR("abc   def", 4, '.'), (std::vector<std::string>{".abc ", ". def"}));
  EXPECT_EQ(WINTITAR("abcdefghij", 4), (std::vector<std::string>{" abcd", " efgh", " ij  "}));
  // Pieces stop at the first all-blank one.
  EXPECT_EQ(WINTITAR("ab      cd", 2), (std::vector<std::string>{" ab"}));
}

TEST_F(DisplayTest, CommaLists) {
  EXPECT_EQ(LIST2ARRAY("a,,b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(LIST2ARRAY(""), (std::vector<std::string>{""}));
  EXPECT_EQ(LIST2ARRAY("a,"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(LIST2ARRAY("x;y", ';'), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(ARRAY2LIST({"a,b", "c"}), "ab,c");
  EXPECT_EQ(ARRAY2LIST({}), "");
  EXPECT_EQ(ARRAY2LIST({"a", "", "b"}, ';'), "a;;b");
  // A round trip keeps empty pairs, because LIST2ARRAY returns them as empty parts and ARRAY2LIST
  // joins them back with their separators.
  EXPECT_EQ(ARRAY2LIST(LIST2ARRAY("N/W,,,W/N")), "N/W,,,W/N");
}

TEST_F(DisplayTest, BeepSoundsCountTones) {
  EXPECT_TRUE(BEEP());
  // The fake terminal counts tones cumulatively: 1, then 1 + 3.
  EXPECT_EQ(term_->tones(), 1);
  EXPECT_TRUE(BEEP(3));
  EXPECT_EQ(term_->tones(), 4);
}

}  // namespace
}  // namespace tavix::lib::win
