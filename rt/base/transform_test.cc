/*
 * Checks TRANSFORM against expected strings for numbers, texts, logicals and dates, and checks
 * that other types give no result. Each test passes a table of value, picture and wanted output to
 * ExpectAll. The fixture resets the settings around every test, and puts the EN code page back
 * afterwards, because some tests change the date format, the century or the code page.
 */
#include "rt/base/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rt/base/codepage.h"
#include "rt/base/date.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"

namespace tavix::rt::base {
namespace {

class TransformTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  // Settings are reset on both sides so that a changed date format or century cannot carry into
  // the next test. The code page is restored because TextPictures switches to IT850.
  void TearDown() override {
    ResetSettings();
    SelectCodePage("EN");
  }
};

struct Case {
  Value v;
  const char* picture;
  std::string want;
};

// ASSERT stops the test at the first picture that yields nullopt, since there is nothing to
// compare. A mismatch is only reported, and the loop goes on.
void ExpectAll(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::optional<std::string> got = TRANSFORM(c.v, c.picture);
    ASSERT_TRUE(got.has_value()) << c.picture;
    EXPECT_EQ(*got, c.want) << "picture \"" << c.picture << "\" value " << ValueToText(c.v);
  }
}

Value I(int64_t v) { return Value::Int(v); }
Value D(double v, int dec) { return Value::Dbl(v, dec); }

// Trace of "@( 999" on -123: the sign is dropped and 123 fills all three positions. Because the
// first position held a digit, every digit becomes "*" and "(" replaces the first one, giving
// "(**)". "@Z 9.99" on 0.001 is not blanked, because the value itself is not zero.
TEST_F(TransformTest, NumberPictures) {
  ExpectAll({
      {I(1234567), "999,999,999", "  1,234,567"},
      {I(-1234), "999,999,999", "     -1,234"},
      {I(1234567), "999,999", "*******"},
      {I(10000000000), "9,999,999,999", "*************"},
      {I(-10), "99", "**"},
      {D(1234.5, 1), "9999", "1235"},
      {D(12.5, 1), "$$$.99", "$12.50"},
      {D(12.5, 1), "***.99", "*12.50"},
      {D(1234.5, 1), "@E 9,999.99", "1.234,50"},
      {I(-5), "@( 999", "( 5)"},
      {I(-5), "@) 999", " (5)"},
      {I(-5), "@X 999", "  5 DB"},
      {I(-123), "@( 999", "(**)"},
      {I(5), "@C 999", "  5 CR"},
      {I(5), "@L 999", "005"},
      {I(-5), "@L 999", "-05"},
      {I(5), "@B 999", "5  "},
      {I(0), "@Z 999,999.99", "          "},
      {I(0), "999,999.99", "      0.00"},
      {D(0.001, 3), "@Z 9.99", "0.00"},
      {I(12), "999 units", " 12 units"},
      {D(0.5, 1), ".99", ".50"},
      {D(1.5, 1), ".99", ".**"},
      {D(-0.5, 1), ".99", ".**"},
      {I(-123), "9,999", " -123"},    // the sign moves right into the comma
      {I(12), "$$$,$$$", "$$$$$12"},  // the comma repeats the fill
      {I(12), ",999", ", 12"},        // a leading comma is copied
      {I(12), "999,", " 12,"},        // so is a comma after the last digit position
      {I(5), "@R 999", "  5"},        // @R changes nothing for numbers
      {I(5), "@c 999", "  5 CR"},     // function letters in any case
      {I(-5), "@(", "(        5)"},   // functions alone use the default form
  });
}

// Without @R, a text keeps only as many characters as the template has, so "9" leaves one. A
// number whose template has no digit positions uses the default width-10 form, which "@S3" cuts to
// three blanks.
TEST_F(TransformTest, PicturesTheProgramUses) {
  ExpectAll({
      {I(3), "999,999", "      3"},
      {I(123456789), "999,999,999", "123,456,789"},
      {I(1234567890), "9,999,999,999", "1,234,567,890"},
      {D(45.5, 9), "999", " 46"},
      {I(100), "999", "100"},
      {I(7), "99", " 7"},
      {I(100), "99", "**"},
      {I(5), "9", "5"},
      {I(0), "@Z", "          "},
      {I(5), "@Z", "         5"},
      {I(12), ".", "        12"},  // no digit positions: the default form
      {I(12), ",", "        12"},
      {I(12), "X", "        12"},
      {I(12345), "@S3", "   "},
      {"abc", ".", "."},
      {"abc", ",", ","},
      {"abc", "X", "a"},
      {"abc", "!", "A"},
      {"abc", "999", "abc"},  // no filtering of texts
      {"abc", "99", "ab"},
      {"abc", "9", "a"},
      {"hello world", "@S5", "hello"},
      {"hello", "@S45", "hello"},
      {"a name", "@!", "A NAME"},
      {"abcdef", "@!S3", "ABC"},
  });
}

// Without @R, the "-" in "XX-XX" overwrites "c", because text and template advance together. With
// @R it is inserted instead, and text that runs out leaves blanks.
TEST_F(TransformTest, TextPictures) {
  ExpectAll({
      {"abc", "@!", "ABC"},
      {"abc", "!!", "AB"},
      {"abc", "!!!!!", "ABC"},
      {"abcdef", "XX-XX", "ab-de"},
      {"abcdef", "@R XX-XX", "ab-cd"},
      {"ab", "@R XX-XX", "ab-  "},
      {"abcdef", "@S3", "abc"},
      {"  abc", "@B", "abc  "},
      {"abc", "@Z", "   "},
      {"abc", "", "abc"},
      {"tYx", "YYY", "YYN"},
      {"abc", "anx", "abc"},
      {Value(Memo{"memo"}), "@!", "MEMO"},
      {"citt\x85", "@!", "CITT\x85"},  // only ASCII letters under "EN"
      {"12345678", "@D", "12/45/78"},  // the date format as a template
  });
  // Under IT850, the code page table upper-cases the same byte that EN left unchanged.
  SelectCodePage("IT850");
  ExpectAll({{"citt\x85", "@!", "CITT\xB7"}});
}

// "[Y]" gives "[" because without @R only the first template character counts. With @R only the
// first Y and the first L are converted, so the later Y stays literal.
TEST_F(TransformTest, LogicalPictures) {
  ExpectAll({
      {true, "", "T"},
      {false, "", "F"},
      {true, "[Y]", "["},
      {true, "Y", "Y"},
      {false, "Y", "N"},
      {true, "L", "T"},
      {false, "#", "F"},
      {true, "@R [Y]", "[Y]"},
      {false, "@R Y/L/Y", "N/F/Y"},
      {true, "@Z", " "},
  });
}

TEST_F(TransformTest, DatePictures) {
  const Date d = MakeDate(2024, 3, 5);
  // With @R, the DTOC text "03/05/24" is laid in like a text: each 9 takes the next character,
  // slashes included, and the template's own slashes are inserted, giving "03//0/5/24".
  ExpectAll({
      {d, "", "03/05/24"},
      {d, "99/99/99", "03/05/24"},
      {d, "@D", "03/05/24"},
      {d, "@B", "03/05/24"},
      {d, "@E", "05/03/24"},
      {d, "@Z", "        "},
      {d, "@S2", "03"},
      {d, "@R 99/99/9999", "03//0/5/24"},
      {Date{}, "", "  /  /  "},
  });
  // Setting the century lengthens the DTOC year to four digits.
  settings().SetDateFormat("dd-mm-yy");
  settings().SetCentury(true);
  ExpectAll({{d, "", "05-03-2024"}, {d, "@E", "05-03-2024"}});
  // @E keeps the separators and year length of the current format but reorders it to
  // day-month-year.
  settings().SetDateFormat("yyyy.mm.dd");
  ExpectAll({{d, "@E", "05.03.2024"}});
}

TEST_F(TransformTest, UntransformableTypesGiveNothing) {
  EXPECT_FALSE(TRANSFORM(Value(), "").has_value());
  EXPECT_FALSE(TRANSFORM(Value::NewList(), "999").has_value());
  EXPECT_FALSE(
      TRANSFORM(Value(MakeBlock([](std::span<const Value>) { return Value(); })), "").has_value());
}

}  // namespace
}  // namespace tavix::rt::base
