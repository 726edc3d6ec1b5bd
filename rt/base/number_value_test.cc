/*
 * Checks VAL, ROUND and INT on each result's value, integer-or-double kind, width and decimals.
 * For VAL it also checks the STR text, since width and decimals decide how a result prints. Table
 * cases run in loops that tag each failure with its input, and extreme inputs get separate
 * assertions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rt/base/number_format.h"

namespace tavix::rt::base {
namespace {

TEST(ValTest, WidthAndDecimalsFollowTheText) {
  struct Case {
    std::string text;
    double value;
    bool is_int;
    int width;
    int dec;
    std::string str;
  };
  const Case cases[] = {
      {"123", 123, true, 3, 0, "123"},
      {"  123", 123, true, 5, 0, "  123"},
      {"123  ", 123, true, 5, 0, "  123"},
      {"12.50", 12.5, false, 2, 2, "12.50"},
      {"  12.50  ", 12.5, false, 4, 4, "  12.5000"},
      {".5", 0.5, false, 1, 1, "0.5"},
      {"-.5", -0.5, false, 2, 1, "-0.5"},
      {"5.", 5, false, 2, 0, " 5"},
      {"1,234.5", 1, false, 5, 1, "    1.0"},
      {"12abc", 12, true, 5, 0, "   12"},
      {"abc", 0, true, 3, 0, "  0"},
      {"", 0, true, 10, 0, "         0"},
      {"12345678901", 12345678901.0, true, 20, 0, "         12345678901"},
      {"\t-7", -7, true, 3, 0, " -7"},
      {"+7", 7, true, 2, 0, " 7"},
      {"1e3", 1, true, 3, 0, "  1"},  // no exponents
      {"0x1F", 0, true, 4, 0, "   0"},
      {"99999999999999999999", 1e20, false, 20, 0, std::string(20, '*')},
  };
  for (const auto& c : cases) {
    Number n = VAL(c.text);
    EXPECT_EQ(n.AsDouble(), c.value) << '"' << c.text << '"';
    EXPECT_EQ(n.is_int, c.is_int) << '"' << c.text << '"';
    EXPECT_EQ(n.width, c.width) << '"' << c.text << '"';
    EXPECT_EQ(n.dec, c.dec) << '"' << c.text << '"';
    EXPECT_EQ(STR(n), c.str) << '"' << c.text << '"';
  }
}

// A negative value may reach 2^63 but a positive one may not, so the second text falls back to a
// double. Past the double range, a non-zero integer part gives infinity and a zero one gives 0.
TEST(ValTest, ExtremeTextsStayFinite) {
  EXPECT_EQ(VAL("-9223372036854775808").i, std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(VAL("9223372036854775808").is_int);
  EXPECT_TRUE(std::isinf(VAL(std::string(400, '9') + ".5").d));
  EXPECT_EQ(VAL("0." + std::string(400, '0') + "1").d, 0.0);
  EXPECT_EQ(VAL(std::string(70000, ' ') + "1").width, 10);  // I > 10: standard width
  // The 70000 decimals clamp to the 16-bit maximum, 65535.
  EXPECT_EQ(VAL("1" + std::string(70000, 'x')).width, 10);
  EXPECT_EQ(VAL("1." + std::string(70000, '5')).dec, 65535);
}

TEST(RoundTest, HalfAwayFromZeroWithCompensation) {
  struct Case {
    Number x;
    int places;
    double want;
    bool is_int;
    int width;
    int dec;
  };
  // 1234567.891 at -3: 1234567.891/1000*10 = 12345.67891, plus 5, divided by 10, truncated to
  // 1235, times 1000 = 1235000. At 400 places the power of ten overflows, so the value comes back
  // unchanged.
  const Case cases[] = {
      {Number::Double(2.5, 1), 0, 3, true, 10, 0},
      {Number::Double(-2.5, 1), 0, -3, true, 10, 0},
      {Number::Double(1.005, 3), 2, 1.01, false, 10, 2},
      {Number::Double(-1.005, 3), 2, -1.01, false, 10, 2},
      {Number::Int(15), -1, 20, true, 10, 0},
      {Number::Int(-15), -1, -20, true, 10, 0},
      {Number::Double(1234567.891, 3), -3, 1235000, true, 10, 0},
      {Number::Sized(7, 3, 0), 0, 7, true, 10, 0},  // an integer stays an integer
      {Number::Int(7), 2, 7, false, 10, 2},
      {Number::Double(12345678901.4, 1), 0, 12345678901.0, true, 20, 0},
      {Number::Double(2.675, 3), 2, 2.68, false, 10, 2},
      {Number::Double(1.5, 1), 400, 1.5, false, 10, 400},
  };
  for (const auto& c : cases) {
    Number r = ROUND(c.x, c.places);
    EXPECT_EQ(r.AsDouble(), c.want) << c.x.AsDouble() << " at " << c.places;
    EXPECT_EQ(r.is_int, c.is_int) << c.x.AsDouble() << " at " << c.places;
    EXPECT_EQ(r.width, c.width) << c.x.AsDouble() << " at " << c.places;
    EXPECT_EQ(r.dec, c.dec) << c.x.AsDouble() << " at " << c.places;
  }
  // 10^400 is not finite, and with negative places RoundDouble returns 0.
  EXPECT_EQ(ROUND(Number::Double(1e300, 0), -400).AsDouble(), 0.0);
  EXPECT_TRUE(std::isinf(ROUND(Number::Double(INFINITY, 0), 0).d));
}

TEST(IntTest, TruncatesWithCompensationAndKeepsWidth) {
  Number r = INT(Number::Double(-3.7, 1));
  EXPECT_TRUE(r.is_int);
  EXPECT_EQ(r.i, -3);
  EXPECT_EQ(r.width, 10);
  // Multiplying by the compensation factor lifts the double just below 3 to 3 before truncation.
  EXPECT_EQ(INT(Number::Double(2.9999999999999996, 16)).i, 3);
  r = INT(Number::Sized(12345678901.5, 11, 1));
  EXPECT_EQ(r.i, 12345678901);
  EXPECT_EQ(r.width, 11);
  EXPECT_EQ(r.dec, 0);
  r = INT(Number::SizedInt(42, 4));
  EXPECT_EQ(r.i, 42);
  EXPECT_EQ(r.width, 4);
  // 1e30 is beyond 64 bits, so it stays a double.
  r = INT(Number::Double(1e30, 0));
  EXPECT_FALSE(r.is_int);
  EXPECT_DOUBLE_EQ(r.d, 1e30);
}

}  // namespace
}  // namespace tavix::rt::base
