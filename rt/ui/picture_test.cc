/*
 * Checks the picture engine on its own, with no screen or keys: ParsePicture splitting a picture
 * into flags and template, and EditMask giving buffers, editable positions, accepted keys, values
 * read back, date checks, the unfocused display and the @S scroll window. Most tests are tables of
 * cases run in a loop, with SCOPED_TRACE naming the failing case. Each test starts from reset
 * settings with the date format dd-mm-yyyy and epoch 1930, so every date buffer below is laid out
 * as "99-99-9999".
 */
#include "rt/ui/picture.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/base/date.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"

namespace tavix::rt::ui {
namespace {

using base::Number;
using base::Value;

class PictureTest : public ::testing::Test {
 protected:
  // Settings are reset first so a format or epoch left by another test cannot change these
  // buffers; the epoch is fixed because ToValue and BadDate pass it to ParseDate.
  void SetUp() override {
    base::ResetSettings();
    base::settings().SetDateFormat("dd-mm-yyyy");
    base::settings().epoch = 1930;
  }
  void TearDown() override { base::ResetSettings(); }
};

TEST_F(PictureTest, ParsesFunctionsAndTemplate) {
  // The lower-case s is still @S, its digits stop at K, which is read as @K, and the template
  // starts after the first blank.
  Picture p = ParsePicture("@!s45K 999-XX");
  EXPECT_TRUE(p.upper);
  EXPECT_TRUE(p.clear_first);
  EXPECT_EQ(p.scroll, 45);
  EXPECT_EQ(p.tmpl, "999-XX");
  // With @R the literals "(", ")" and the inner blank stay in the template; only the trailing x is
  // raised.
  p = ParsePicture("@R (999) 99x");
  EXPECT_TRUE(p.insert_literals);
  EXPECT_EQ(p.tmpl, "(999) 99X");  // lower-case placeholders count as upper-case ones
  p = ParsePicture("@S39");
  EXPECT_EQ(p.scroll, 39);
  EXPECT_EQ(p.tmpl, "");
  p = ParsePicture("9999.99");
  EXPECT_FALSE(p.upper);
  EXPECT_EQ(p.tmpl, "9999.99");
}

// A value and a picture give a buffer, a set of editable positions and a shown width.
TEST_F(PictureTest, BuffersByTypeAndPicture) {
  struct Case {
    Value value;
    const char* picture;
    const char* buffer;
    const char* editable;  // 'e' editable, '.' literal
    int shown;
  };
  // The number cases show the default template: 123.45 sized 10,2 gives "9999999999.99", 13
  // positions with the point as a literal. "@Z 999" still shows "  5" since @Z is not applied
  // while editing, and a list has no positions at all.
  const std::vector<Case> cases = {
      {Value("abc  "), "", "abc  ", "eeeee", 5},
      {Value("abc"), "@!", "ABC", "eee", 3},
      {Value("ab12"), "@R XX-99", "ab-12", "ee.ee", 5},
      {Value("ab12"), "XX-99", "ab-2 ", "ee.ee", 5},  // without @R a literal covers a char
      {Value("0123456789"), "@S4", "0123456789", "eeeeeeeeee", 4},
      {Value("12"), "9999", "12  ", "eeee", 4},
      {Value("x"), "@9", "x", "e", 1},
      {Value(), "", "          ", "eeeeeeeeee", 10},  // NIL: ten blanks
      {Value(Number::SizedInt(123, 10)), "", "       123", "eeeeeeeeee", 10},
      {Value(Number::Sized(123.45, 10, 2)), "", "       123.45", "eeeeeeeeee.ee", 13},
      {Value(Number::Sized(123.45, 10, 2)), "9999.99", " 123.45", "eeee.ee", 7},
      {Value(Number::SizedInt(5, 10)), "@Z 999", "  5", "eee", 3},
      {Value(base::MakeDate(2024, 3, 5)), "", "05-03-2024", "ee.ee.eeee", 10},
      {Value(base::Date{}), "", "  -  -    ", "ee.ee.eeee", 10},
      {Value(true), "", "T", "e", 1},
      {Value(false), "Y", "N", "e", 1},
      {Value::NewList({Value(1)}), "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.value.TypeLetter()) + " '" + c.picture + "'");
    EditMask m(c.value, c.picture);
    EXPECT_EQ(m.ToBuffer(c.value), c.buffer);
    std::string editable;
    for (int p = 0; p < m.size(); ++p) {
      editable += m.Editable(p) ? 'e' : '.';
    }
    EXPECT_EQ(editable, c.editable);
    EXPECT_EQ(m.shown_width(), c.shown);
  }
}

// What each template position makes of a typed character (nullopt: refused).
TEST_F(PictureTest, AcceptsByTemplate) {
  struct Case {
    Value value;
    const char* picture;
    int pos;
    char typed;
    std::optional<char> stored;
  };
  // A ten-blank text so that an empty picture gives ten free 'X' positions.
  const Value text("          ");
  // The numeric cases use width 5, so the default template "99999" refuses a blank while "###"
  // takes it; position 2 of the date layout is the '-' separator and refuses a digit.
  const std::vector<Case> cases = {
      {text, "", 0, 'a', 'a'},
      {text, "@!", 0, 'a', 'A'},
      {text, "9999", 0, '5', '5'},
      {text, "9999", 0, 'a', std::nullopt},
      {text, "9999", 0, ' ', std::nullopt},
      {text, "9999", 0, '-', std::nullopt},
      {text, "####", 0, ' ', ' '},
      {text, "####", 0, '-', '-'},
      {text, "AAAA", 0, 'q', 'q'},
      {text, "AAAA", 0, '1', std::nullopt},
      {text, "NNNN", 0, '1', '1'},
      {text, "NNNN", 0, '%', std::nullopt},
      {text, "!!!!", 0, 'e', 'E'},
      {text, "LLLL", 0, 't', 'T'},
      {text, "LLLL", 0, 'x', std::nullopt},
      {text, "YYYY", 0, 'n', 'N'},
      {text, "YYYY", 0, 't', std::nullopt},
      {text, "XX-X", 2, 'a', std::nullopt},
      {Value(Number::SizedInt(0, 5)), "", 0, '7', '7'},
      {Value(Number::SizedInt(0, 5)), "", 0, '-', '-'},
      {Value(Number::SizedInt(0, 5)), "", 0, 'x', std::nullopt},
      {Value(Number::SizedInt(0, 5)), "", 0, ' ', std::nullopt},
      {Value(Number::SizedInt(0, 5)), "###", 0, ' ', ' '},
      {Value(base::Date{}), "", 0, '3', '3'},
      {Value(base::Date{}), "", 0, '/', std::nullopt},
      {Value(base::Date{}), "", 2, '3', std::nullopt},
      {Value(false), "", 0, 'y', 'T'},
      {Value(false), "", 0, 'f', 'F'},
      {Value(false), "Y", 0, 't', 'Y'},
      {Value(false), "", 0, 'x', std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " pos " + std::to_string(c.pos) + " '" + c.typed + "'");
    EXPECT_EQ(EditMask(c.value, c.picture).Accept(c.pos, static_cast<uint8_t>(c.typed)), c.stored);
  }
}

// A buffer read back into a value, shown in its default text form.
TEST_F(PictureTest, BufferToValue) {
  struct Case {
    Value original;
    const char* picture;
    const char* buffer;
    const char* value;  // ValueToText of the result
    char type;
  };
  // The number rows trace NumberValue: "5   .  " reads digits "5." and gives 5.00, "-5  .  " is
  // negative, "12-3      " gives -123, and an all-blank integer buffer gives 0 in width 10.
  const std::vector<Case> cases = {
      {Value("abcdef"), "XXX", "xyz", "xyzdef", 'C'},  // the tail beyond the template stays
      {Value("ab12"), "@R XX-99", "cd-34", "cd34", 'C'},
      {Value(), "", "abc       ", "abc", 'C'},  // NIL: trailing blanks dropped
      {Value(Number::Sized(123.45, 10, 2)), "9999.99", "1234.56", "      1234.56", 'N'},
      {Value(Number::Sized(123.45, 10, 2)), "9999.99", "5   .  ", "         5.00", 'N'},
      {Value(Number::Sized(123.45, 10, 2)), "9999.99", "  56.7 ", "        56.70", 'N'},
      {Value(Number::Sized(0, 10, 2)), "9999.99", "-5  .  ", "        -5.00", 'N'},
      {Value(Number::SizedInt(0, 10)), "", "12-3      ", "      -123", 'N'},
      {Value(Number::SizedInt(7, 10)), "", "          ", "         0", 'N'},
      {Value(base::Date{}), "", "05-03-2024", "05-03-2024", 'D'},
      {Value(base::Date{}), "", "  -  -    ", "  -  -    ", 'D'},
      {Value(false), "", "T", ".T.", 'L'},
      {Value(true), "Y", "N", ".F.", 'L'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " '" + c.buffer + "'");
    // The same original builds the mask and is passed to ToValue, as the text tail and the number
    // width come from it.
    const Value v = EditMask(c.original, c.picture).ToValue(c.buffer, c.original);
    EXPECT_EQ(v.TypeLetter(), c.type);
    EXPECT_EQ(base::ValueToText(v), c.value);
  }
}

TEST_F(PictureTest, BadDateOnlyWhenNotBlankAndInvalid) {
  EditMask m(Value(base::Date{}), "");
  EXPECT_FALSE(m.BadDate("  -  -    "));
  // 2024 is a leap year, so 29-02 is a valid date while 30-02 is not.
  EXPECT_FALSE(m.BadDate("29-02-2024"));
  EXPECT_TRUE(m.BadDate("30-02-2024"));
  EXPECT_TRUE(m.BadDate("45-13-2024"));
}

// The unfocused form: every display function applies, cut to the shown width.
TEST_F(PictureTest, DisplayWithoutFocus) {
  // Unlike the edit buffer, Display applies @Z, so a zero shows as four blanks.
  EXPECT_EQ(
      EditMask(Value(Number::SizedInt(0, 10)), "@Z 9999").Display(Value(Number::SizedInt(0, 10))),
      "    ");
  const Value long_text("abcdefghijklmnop");
  EXPECT_EQ(EditMask(long_text, "@S5").Display(long_text), "abcde");
  // A NIL value skips TRANSFORM and shows nil_width blanks.
  EXPECT_EQ(EditMask(Value(), "").Display(Value()), std::string(10, ' '));
  EXPECT_EQ(EditMask(Value(true), "Y").Display(Value(true)), "Y");
}

// The @S window follows the cursor: half the width ahead for narrow fields, four columns
// from the right edge for wider ones.
TEST_F(PictureTest, ScrollWindowFollowsCursor) {
  const Value v(std::string(20, 'x'));
  EditMask narrow(v, "@S6");
  EditMask wide(v, "@S10");
  // Cursor 4 at width 6 gives p 5 and 5 - 3 = 2, so index 1; cursor 19 gives 17, clamped to 15,
  // index 14.
  const std::vector<std::pair<int, int>> narrow_cases = {{0, 0}, {3, 0}, {4, 1}, {10, 7}, {19, 14}};
  for (auto [cursor, first] : narrow_cases) {
    EXPECT_EQ(narrow.FirstShown(cursor), first) << "cursor " << cursor;
  }
  const std::vector<std::pair<int, int>> wide_cases = {{0, 0}, {6, 0}, {7, 1}, {15, 9}, {19, 10}};
  for (auto [cursor, first] : wide_cases) {
    EXPECT_EQ(wide.FirstShown(cursor), first) << "cursor " << cursor;
  }
  // When the window is as wide as the buffer, the first shown position is always 0.
  EXPECT_EQ(EditMask(Value("abc"), "@S10").FirstShown(2), 0);
}

TEST_F(PictureTest, GroupsEndAtLiterals) {
  // "9999.99" has the editable runs 0-3 and 5-6 around the decimal point at index 4.
  EditMask m(Value(Number::Sized(0, 10, 2)), "9999.99");
  EXPECT_EQ(m.GroupEnd(1), 3);
  EXPECT_EQ(m.GroupEnd(5), 6);
  EXPECT_EQ(m.DecimalPoint(), 4);
  EXPECT_EQ(m.First(), 0);
  EXPECT_EQ(m.Last(), 6);
  // Next and Prev step over the decimal point between the two runs.
  EXPECT_EQ(m.Next(3), 5);
  EXPECT_EQ(m.Prev(5), 3);
  EXPECT_TRUE(m.ClearsOnFirstKey());
  EXPECT_FALSE(EditMask(Value("ab"), "").ClearsOnFirstKey());
  EXPECT_TRUE(EditMask(Value("ab"), "@K").ClearsOnFirstKey());
}

}  // namespace
}  // namespace tavix::rt::ui
