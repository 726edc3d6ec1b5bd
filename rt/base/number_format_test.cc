#include "rt/base/number_format.h"
#include "rt/base/number_format_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "rt/base/settings.h"

namespace tavix::rt::base {
namespace {

Number Dbl(double v, int dec = 0) { return Number::Double(v, dec); }
Number Int(int64_t v) { return Number::Int(v); }

struct StrCase {
  Number n;
  std::optional<int> width;
  std::optional<int> dec;
  std::string want;
};

TEST(NumberFormatTest, StrFollowsWidthAndDecimalRules) {
  const StrCase cases[] = {
      {Dbl(10.0 / 3, 9), {}, {}, "         3.333333333"},
      {Dbl(2.5), 1, {}, "3"},
      {Dbl(1.5), 3, {}, "  2"},
      {Dbl(123.456, 3), 8, 2, "  123.46"},
      {Dbl(123.456, 3), 5, 2, "*****"},
      {Dbl(9.99, 2), 4, 1, "10.0"},
      {Int(-5), 1, {}, "*"},
      {Dbl(-0.4, 1), 1, {}, "0"},
      {Dbl(-0.6, 1), 1, {}, "*"},
      {Dbl(-0.5, 1), 3, 1, "***"},
      {Dbl(-0.005, 3), 5, 2, "-0.01"},
      {Int(5), 0, {}, "         5"},  // width < 1 counts as 10
      {Int(5), -3, {}, "         5"},
      {Dbl(1.5, 1), 5, 0, "    2"},  // decimals <= 0: none
      {Dbl(1.5, 1), 5, -1, "    2"},
      {Int(5), 1, 2, "5"},           // width 1 ignores the decimals
      {Dbl(-0.5, 1), 4, 1, "-0.5"},  // the sign keeps the leading 0
      {Dbl(0.5, 1), 3, 2, ".50"},    // no room for an integer digit
      {Dbl(1.5, 1), 3, 2, "***"},
      {Dbl(-0.5, 1), 3, 2, "***"},
      {Dbl(0.5, 1), 2, 2, "**"},      // not even room for the point
      {Dbl(-0.0, 2), 5, 2, " 0.00"},  // negative zero shows no sign
      {Int(0), 4, 2, "0.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(STR(c.n, c.width, c.dec), c.want)
        << c.n.AsDouble() << " width " << c.width.value_or(-99) << " dec " << c.dec.value_or(-99);
  }
}

TEST(NumberFormatTest, DoublesRoundHalfUpInDecimalAtSixteenDigits) {
  const StrCase cases[] = {
      {Dbl(1.005, 3), 6, 2, "  1.01"},
      {Dbl(2.675, 3), 6, 2, "  2.68"},
      {Dbl(8.995, 3), 6, 2, "  9.00"},
      {Dbl(0.285, 3), 5, 2, " 0.29"},
      {Dbl(1.0049999999999, 13), 6, 2, "  1.00"},  // 4 then a digit below 9: no round-up
      {Dbl(10.0 / 3, 2), 30, 25, "   3.3333333333333330000000000"},
      {Dbl(std::pow(2.0, 62), 2), 20, {}, " 4611686018427388000"},
      {Dbl(0.1 + 0.2, 2), 25, 20, "   0.30000000000000000000"},
      // The 17th digit (8) rounds the 16th when the zeroed positions reach the integer part.
      {Dbl(12345678901234567.0), 17, {}, "12345678901234570"},
      {Dbl(1234567890123456.7, 1), 16, {}, "1234567890123457"},
      // ... and when they reach the first decimal.
      {Dbl(1234567890123456.7, 1), 18, 1, "1234567890123457.0"},
      {Dbl(999.5, 1), 3, {}, "***"},  // a carry with no room
      {Dbl(99.5, 1), 3, {}, "100"},   // a carry into a blank writes 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(STR(c.n, c.width, c.dec), c.want) << c.n.AsDouble();
  }
}

TEST(NumberFormatTest, DefaultTextFormUsesWidthAndDecimals) {
  EXPECT_EQ(STR(Number::SizedInt(1000000000, 11)), " 1000000000");
  EXPECT_EQ(STR(Number::Sized(1.5, 10, 2)), "         1.50");
  EXPECT_EQ(STR(Number::Sized(12.5, 5, 2)), "   12.50");  // field N(8,2)
  EXPECT_EQ(STR(Dbl(5, 2)), "         5.00");             // 10/2 on variables
  EXPECT_EQ(STR(Int(-1000000000)), "         -1000000000");
  EXPECT_EQ(STR(Dbl(1e21, 2)), std::string(23, '*'));
  EXPECT_EQ(STR(Dbl(-std::numeric_limits<double>::infinity(), 2)), std::string(23, '*'));
  EXPECT_EQ(STR(Dbl(std::nan(""), 2)), std::string(13, '*'));
  EXPECT_EQ(STR(Number::SizedInt(123456, 3)), "***");  // integer part wider than W
  EXPECT_EQ(STR(Int(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(STR(Int(std::numeric_limits<int64_t>::max())), " 9223372036854775807");
}

TEST(NumberFormatTest, StrZeroFillsAndMovesTheSign) {
  const StrCase cases[] = {
      {Int(5), 3, {}, "005"},          {Int(-5), 4, {}, "-005"},       {Int(-12), 3, {}, "-12"},
      {Int(5), {}, {}, "0000000005"},  {Dbl(1.5, 1), 5, 2, "01.50"},   {Int(12345), 3, {}, "***"},
      {Dbl(-0.001, 3), 5, 2, "00.00"}, {Dbl(-1.5, 1), 6, 1, "-001.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(STRZERO(c.n, c.width, c.dec), c.want) << c.n.AsDouble();
  }
}

TEST(NumberFormatTest, NumericFieldText) {
  struct Case {
    double v;
    int width;
    int dec;
    std::string want;
  };
  const Case cases[] = {
      {123.45, 8, 2, "  123.45"},
      {-1.5, 8, 2, "   -1.50"},
      {0.5, 8, 2, "    0.50"},
      {-0.001, 8, 2, "    0.00"},
      {5, 8, 2, "    5.00"},
      {1234567.8, 8, 2, "********"},
      {8.995, 8, 2, "    9.00"},
      {12345, 5, 0, "12345"},
      {-1234, 5, 0, "-1234"},
      {-12345, 5, 0, "*****"},
      {0, 1, 0, "0"},
      // A negative number whose sign has no room overflows instead of losing its sign.
      {-5.5, 3, 1, "***"},
      {-0.5, 4, 2, "****"},
      // N(3,2) has no room for an integer digit and never holds a value.
      {0.5, 3, 2, "***"},
      {0, 3, 2, "***"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatField(c.v, c.width, c.dec), c.want) << c.v;
  }
  EXPECT_EQ(FormatField(Int(5), 8, 2), "    5.00");
  EXPECT_EQ(FormatField(Int(int64_t{1} << 60), 20, 0), " 1152921504606846976");
}

TEST(NumberFormatTest, FixedSettingChangesOnlyTheDisplayForm) {
  ResetSettings();
  settings().fixed = true;
  settings().decimals = 4;
  EXPECT_EQ(DisplayNumberText(Number::Sized(1.5, 10, 1)), "         1.5000");
  EXPECT_EQ(STR(Number::Sized(1.5, 10, 1)), "         1.5");
  ResetSettings();
  EXPECT_EQ(DisplayNumberText(Number::Sized(1.5, 10, 1)), "         1.5");
}

// Numbers typed with at most 14 digits print back as typed, and a negative prints as its
// absolute value with a "-" in front. Finds errors in carries, sign placement and the digit
// stream's tolerance.
TEST(NumberFormatTest, TypedDecimalsPrintBackExactly) {
  std::mt19937_64 rng(20240305);
  for (int i = 0; i < 20000; ++i) {
    const int dec = static_cast<int>(rng() % 6);
    const int64_t k =
        static_cast<int64_t>(rng() % 100000000000000ULL) >> static_cast<int>(rng() % 40);
    double scale = std::pow(10.0, dec);
    const double v = static_cast<double>(k) / scale;
    std::string digits = std::to_string(k);
    if (dec > 0) {
      digits.insert(0, static_cast<size_t>(std::max(0, dec + 1 - static_cast<int>(digits.size()))),
                    '0');
      digits.insert(digits.size() - static_cast<size_t>(dec), ".");
    }
    const int width = static_cast<int>(digits.size()) + 2;
    std::string want = std::string(2, ' ') + digits;
    ASSERT_EQ(FormatNumber(Dbl(v, dec), width, dec), want) << k << " / 10^" << dec;
    if (k != 0) {
      want[1] = '-';
      ASSERT_EQ(FormatNumber(Dbl(-v, dec), width, dec), want) << -k << " / 10^" << dec;
    }
  }
}

// FormatNumber prints values that are near-exact decimals without walking the digit stream;
// the shortcut must give the digit stream's text for every value, not only the easy ones.
TEST(NumberFormatTest, ShortcutAgreesWithTheDigitStream) {
  std::mt19937_64 rng(20261213);
  auto check = [](double x, int size, int dec) {
    Number n;
    n.is_int = false;
    n.d = x;
    ASSERT_EQ(FormatNumber(n, size, dec), FormatDigitStream(x, size, dec))
        << "x=" << x << " size=" << size << " dec=" << dec;
  };
  std::uniform_int_distribution<int> dec_of(0, 9);
  std::uniform_int_distribution<int> digits_of(1, 16);
  for (int i = 0; i < 200000; ++i) {
    // A decimal typed with up to 16 digits, read the way VAL and the field reader read it.
    int typed_dec = dec_of(rng);
    int digits = digits_of(rng);
    int64_t mantissa = static_cast<int64_t>(rng() % static_cast<uint64_t>(std::pow(10.0, digits)));
    double x = static_cast<double>(mantissa) / std::pow(10.0, typed_dec);
    if (rng() & 1) {
      x = -x;
    }
    int dec = dec_of(rng);
    int size = 1 + static_cast<int>(rng() % 24);
    check(x, size, dec);
    // Half a unit away, and a hair either side of it: the cases where rounding decides.
    double unit = std::pow(10.0, -dec);
    double half = std::trunc(x / unit) * unit + unit / 2;
    check(half, 20, dec);
    check(std::nextafter(half, 0.0), 20, dec);
    check(std::nextafter(half, 1e300), 20, dec);
    // Arbitrary doubles over a wide range.
    double any = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80));
    check(any, 24, dec);
    check(x * 3.0 / 7.0, 24, dec);
  }
}

}  // namespace
}  // namespace tavix::rt::base
