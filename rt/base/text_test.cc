/*
 * Checks the text functions of text.h by table-driven cases: relational comparison under EXACT on
 * and off, collation on cp437 and on the UTF8 page, text minus, substrings, padding of each value
 * type, trimming, search and replace, letter case, SOUNDEX and the default text form. Each test
 * starts and ends with the default settings, and the page is set back to "EN" afterwards, because
 * padding dates reads the date format and some tests switch pages.
 */
#include "rt/base/text.h"

#include <gtest/gtest.h>

#include "rt/base/codepage.h"
#include "rt/base/date.h"
#include "rt/base/settings.h"

namespace tavix::rt::base {
namespace {

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override {
    ResetSettings();
    // Tests that call SelectCodePage would otherwise leave later tests on another page.
    SelectCodePage("EN");
  }
};

TEST_F(TextTest, RelationalComparisonFollowsExact) {
  struct Case {
    const char* a;
    const char* b;
    bool exact;
    int want;
  };
  // The EXACT-off cases show left-longer counting as equal ("abc" vs "ab") while right-longer does
  // not; the EXACT-on cases show that only trailing blanks are ignored, and only down to the other
  // text's length.
  const Case cases[] = {
      {"abc", "ab", false, 0},   {"ab", "abc", false, -1}, {"abc", "", false, 0},
      {"", "abc", false, -1},    {"abd", "abc", false, 1}, {"Z", "a", false, -1},
      {"\xC8", "z", false, 1},   {"abc ", "abc", true, 0}, {"abc", "abc ", true, 0},
      {"abc", "ab", true, 1},    {"abc", "", true, 1},     {"   ", "", true, 0},
      {" abc", "abc", true, -1}, {"ab", "abc", true, -1},  {"ab  x", "ab", true, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareTextRelational(c.a, c.b, c.exact), c.want)
        << '"' << c.a << "\" vs \"" << c.b << "\" exact " << c.exact;
    // TextEquals must agree with the relational result on every case.
    EXPECT_EQ(TextEquals(c.a, c.b, c.exact), c.want == 0);
  }
  EXPECT_FALSE(TextEqualsExactly("abc ", "abc"));
  EXPECT_TRUE(TextEqualsExactly("abc", "abc"));
  EXPECT_EQ(CompareText("abc", "ab"), 1);  // plain byte order
  EXPECT_EQ(CompareText("ab", "abc"), -1);
  // Plain byte order puts a byte above 0x7F after 'z', unlike collation.
  EXPECT_EQ(CompareText("\xC8", "z"), 1);
}

TEST_F(TextTest, CollationSortsAccentedLettersWithTheirBaseLetter) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  // cp437 (octal): \202 é, \220 É, \205 à, \207 ç, \244 ñ; bytes order them after every
  // ASCII letter.
  const Case cases[] = {
      {"\220LLE", "F", -1},    {"\220LLE", "D", 1}, {"\202", "E", 1},        {"E", "\202", -1},
      {"CA", "\207A", -1},     {"\207B", "CA", 1},  {"PI\244A", "PINO", -1}, {"abc", "ABD", -1},
      {"ABC", "ABC", 0},       {"AB", "ABC", -1},   {"1", "A", -1},          {"\205", "\205", 0},
      {"ZEBRA", "\205RIA", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CollateText(c.a, c.b), c.want) << '"' << c.a << "\" vs \"" << c.b << '"';
    // Swapping the arguments must negate the result, so each case checks both directions.
    EXPECT_EQ(CollateText(c.b, c.a), -c.want) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
  // On the UTF8 page texts are decoded first: "É" is two bytes there.
  SelectCodePage("UTF8");
  // The decoded "É" weighs as 'E', so it sorts before "F"; against "ETAT" the primary pass ties
  // and the code point of É decides.
  EXPECT_EQ(CollateText("\xC3\x89TAT", "F"), -1);
  EXPECT_EQ(CollateText("\xC3\x89TAT", "ETAT"), 1);
}

TEST_F(TextTest, MinusMovesTrailingBlanks) {
  EXPECT_EQ(TextMinus("ab  ", "cd"), "abcd  ");
  EXPECT_EQ(TextMinus("ab  ", "cd  "), "abcd    ");
  // An all-blank left text moves all its blanks to the end.
  EXPECT_EQ(TextMinus("    ", "cd"), "cd    ");
}

TEST_F(TextTest, SubstrLeftRight) {
  struct Case {
    int64_t start;
    std::optional<int64_t> n;
    const char* want;
  };
  // Each case runs on "abcdef": zero and far-negative starts clamp to 1, a start past the end or
  // count <= 0 gives "".
  const Case cases[] = {
      {1, 2, "ab"}, {0, 2, "ab"}, {-2, {}, "ef"}, {-2, 1, "e"},  {-10, 2, "ab"},
      {7, {}, ""},  {3, 0, ""},   {3, -1, ""},    {5, 10, "ef"}, {6, {}, "f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SUBSTR("abcdef", c.start, c.n), c.want) << c.start;
  }
  EXPECT_EQ(LEFT("abc", 2), "ab");
  EXPECT_EQ(LEFT("abc", 0), "");
  EXPECT_EQ(LEFT("abc", 9), "abc");
  EXPECT_EQ(RIGHT("abc", 2), "bc");
  EXPECT_EQ(RIGHT("abc", -1), "");
  EXPECT_EQ(RIGHT("abc", 9), "abc");
}

TEST_F(TextTest, PadTakesTheDisplayFormOfEachType) {
  // Numbers lose their leading display blanks before padding, so Int(5) pads from "5".
  EXPECT_EQ(PADL(Value::Int(5), 5, '0'), "00005");
  EXPECT_EQ(PADR(Value::Int(5), 3), "5  ");
  EXPECT_EQ(PADC("ab", 5), " ab  ");
  EXPECT_EQ(PADC("ab", 6, '*'), "**ab**");
  EXPECT_EQ(PADR("abcdef", 3), "abc");
  EXPECT_EQ(PADL("abcdef", 3), "abc");
  EXPECT_EQ(PADR(Value(Number::Sized(1.5, 10, 2)), 6), "1.50  ");
  // ResetSettings in SetUp fixes the date format to the default "mm/dd/yy", which this expectation
  // relies on.
  EXPECT_EQ(PADR(Value(MakeDate(2024, 3, 5)), 10), "03/05/24  ");
  // Logical and NIL are not padded: PadSource returns nullopt for them.
  EXPECT_EQ(PADR(Value(true), 3), "");
  EXPECT_EQ(PADR(Value(), 3), "");
  EXPECT_EQ(PADR("abc", -1), "");
  EXPECT_EQ(PADR(Value(Memo{"m"}), 2), "m ");
}

TEST_F(TextTest, TrimsStripExactlyTheirCharacters) {
  // Only LTRIM strips TABs; the trailing TAB blocks RTRIM.
  EXPECT_EQ(ALLTRIM("\t a \t"), "a \t");
  EXPECT_EQ(LTRIM("\r\n\t x "), "x ");
  EXPECT_EQ(RTRIM(" x \t"), " x \t");
  EXPECT_EQ(TRIM(" x  "), " x");
  // NUL, vertical tab and form feed are not blanks to any trim.
  EXPECT_EQ(ALLTRIM(std::string("\0a\0", 3)), std::string("\0a\0", 3));
  EXPECT_EQ(ALLTRIM("\v\fa\v\f"), "\v\fa\v\f");
  EXPECT_EQ(ALLTRIM("   "), "");
}

TEST_F(TextTest, SearchAndReplace) {
  EXPECT_EQ(AT("b", "abcb"), 2);
  EXPECT_EQ(RAT("b", "abcb"), 4);
  EXPECT_EQ(AT("", "abc"), 0);
  EXPECT_EQ(RAT("x", "abc"), 0);
  // Matches do not overlap: after "aa" the search resumes at the third 'a'.
  EXPECT_EQ(STRTRAN("aaa", "aa", "b"), "ba");
  EXPECT_EQ(STRTRAN("a.b.c", "."), "abc");
  EXPECT_EQ(STRTRAN("abc", "", "x"), "abc");
  EXPECT_EQ(STRTRAN("xaxaxa", "x", "y", 2), "xayaya");
  // Start 2 with count 1 replaces only the second occurrence.
  EXPECT_EQ(STRTRAN("xaxaxa", "x", "y", 2, 1), "xayaxa");
  EXPECT_EQ(STRTRAN("xaxaxa", "x", "y", 1, 2), "yayaxa");
  EXPECT_EQ(STRTRAN("xaxa", "x", "y", 0), "");
  EXPECT_EQ(STUFF("abcdef", 2, 3, "XY"), "aXYef");
  EXPECT_EQ(STUFF("abcdef", 0, 1, "X"), "Xbcdef");
  EXPECT_EQ(STUFF("abc", 10, 2, "X"), "abcX");
  // A negative delete count cuts everything from the start position on.
  EXPECT_EQ(STUFF("abcdef", 3, -1, "X"), "abX");
  EXPECT_EQ(STUFF("abc", 2, 0, "X"), "aXbc");
  EXPECT_EQ(REPLICATE("ab", 3), "ababab");
  EXPECT_EQ(REPLICATE("ab", -1), "");
  EXPECT_EQ(SPACE(3), "   ");
  EXPECT_EQ(SPACE(0), "");
}

TEST_F(TextTest, LetterCaseFollowsTheActivePage) {
  // Under "EN" only ASCII letters change case; the cp437 bytes pass unchanged.
  EXPECT_EQ(UPPER("abc\x87\x80z"), "ABC\x87\x80Z");  // ç, Ç unchanged under "EN"
  EXPECT_EQ(LOWER("ABC\x80\x87Z"), "abc\x80\x87z");
  SelectCodePage("IT850");
  // The IT850 page maps cp850 accented letters too.
  EXPECT_EQ(UPPER("citt\x85"), "CITT\xB7");  // à -> À in cp850
}

TEST_F(TextTest, Soundex) {
  // "Bab" and "B-b" differ because a vowel between two same-coded letters lets the code count
  // again, while a non-letter does not; "\x82Lee" shows non-ASCII bytes are skipped.
  const std::pair<const char*, const char*> cases[] = {
      {"Robert", "R163"}, {"Pfister", "P236"}, {"Ashcraft", "A226"}, {"Bab", "B100"},
      {"Bhwb", "B100"},   {"B-b", "B000"},     {"  smith", "S530"},  {"123", "0000"},
      {"", "0000"},       {"Tymczak", "T522"}, {"\x82Lee", "L000"},
  };
  for (const auto& [text, code] : cases) {
    EXPECT_EQ(SOUNDEX(text), code) << text;
  }
}

TEST_F(TextTest, ValueToTextIsTheDefaultForm) {
  // The display form keeps the number's leading blanks, unlike PADx.
  EXPECT_EQ(ValueToText(Value::Int(5)), "         5");
  EXPECT_EQ(ValueToText(Value(true)), ".T.");
  EXPECT_EQ(ValueToText(Value(false)), ".F.");
  EXPECT_EQ(ValueToText(Value()), "NIL");
  EXPECT_EQ(ValueToText(Value("ab ")), "ab ");
  EXPECT_EQ(ValueToText(Value(Date{})), "  /  /  ");
  // Lists have no text form and give "".
  EXPECT_EQ(ValueToText(Value::NewList()), "");
}

}  // namespace
}  // namespace tavix::rt::base
