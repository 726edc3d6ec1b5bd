// Number functions: values, widths and decimals of their results (through STR
// as well as directly), edge cases and argument errors.
#include <cmath>

#include "rt/base/settings.h"
#include "rt/expr/expr_testutil.h"
#include "rt/expr/memvar.h"

namespace tavix::rt::expr {
namespace {

using base::Value;
using testing::Case;
using testing::ExprTest;

// X and BIG carry explicit widths and decimals, BIG with eleven integer digits, so results can be
// checked for keeping them. TEN and TWO are plain integer memvars, so TEN/TWO divides two
// variables rather than two literals.
class NumberFunctionsTest : public ExprTest {
 protected:
  void SetUp() override {
    ExprTest::SetUp();
    MemvarSet("X", base::Number::Sized(-3.7, 10, 1));
    MemvarSet("BIG", base::Number::Sized(12345678901.5, 11, 1));
    MemvarSet("TEN", Value::Int(10));
    MemvarSet("TWO", Value::Int(2));
  }
};

// Each expectation reads as the value, then i or d for an integer or double, then width.decimals.
// ROUND(1.005, 2) must give 1.01 even though the binary double nearest 1.005 lies just below it.
TEST_F(NumberFunctionsTest, ResultsKeepTheirWidthAndDecimals) {
  Check({
      {"ABS(-5)", "N5 i10.0"},
      {"ABS(1000000000)", "N1000000000 i11.0"},
      {"ABS(-1.5)", "N1.5 d10.1"},
      {"INT(X)", "N-3 i10.0"},
      {"INT(BIG)", "N12345678901 i11.0"},
      {"ROUND(2.5, 0)", "N3 i10.0"},
      {"ROUND(-2.5, 0)", "N-3 i10.0"},
      {"ROUND(1.005, 2)", "N1.01 d10.2"},
      {"ROUND(15, -1)", "N20 i10.0"},
      {"ROUND(1234567.891, -3)", "N1235000 i10.0"},
      {"MIN(1, 2)", "N1 i10.0"},
      {"MAX(1.5, 2)", "N2 i10.0"},
      {"MAX(2, 2.0)", "N2 i10.0"},
      {"MAX(1.50, 1.5)", "N1.5 d10.2"},
      {"MIN(.T., .F.)", ".F."},
      {"MOD(-7, 3)", "N2 d10.9"},
      {"MOD(7, -3)", "N-2 d10.9"},
      {"SQRT(16)", "N4 d10.9"},
      {"SQRT(-4)", "N0 d10.9"},
      {"LOG(0)", "N-inf d20.9"},
      {"EXP(0)", "N1 d10.9"},
      {"EXP(1000)", "N0 d10.9"},
      {"VAL(\"12.50\")", "N12.5 d2.2"},
      {"VAL(\"  12.50  \")", "N12.5 d4.4"},
      {"VAL(\"abc\")", "N0 i3.0"},
  });
}

// A width too small for the number fills the text with asterisks. STR(123.456, 5, 2) needs six
// characters for 123.46, so it gives five stars, and STR(-5, 1) gives one. STRZERO pads with zeros
// after the sign.
TEST_F(NumberFunctionsTest, StrShowsWidthAndDecimals) {
  Check({
      {"STR(10/2)", "\"         5\""},
      {"STR(TEN/TWO)", "\"         5.000000000\""},
      {"STR(1000000000)", "\" 1000000000\""},
      {"STR(-1000000000)", "\"         -1000000000\""},
      {"STR(123.456, 8, 2)", "\"  123.46\""},
      {"STR(123.456, 5, 2)", "\"*****\""},
      {"STR(2.5, 1)", "\"3\""},
      {"STR(-5, 1)", "\"*\""},
      {"STR(1.005, 6, 2)", "\"  1.01\""},
      {"STRZERO(5, 3)", "\"005\""},
      {"STRZERO(-5, 4)", "\"-005\""},
      {"STRZERO(5)", "\"0000000005\""},
      {"STR(INT(12345678901.5))", "\" 12345678901\""},
  });
}

// Errors are expected as E, the general code, a slash, the sub code and the name the error
// reports. MOD reports "%" and its zero divisor a different general code.
TEST_F(NumberFunctionsTest, ArgumentErrors) {
  Check({
      {"ABS(\"x\")", "E1/1089 ABS"},
      {"INT(NIL)", "E1/1090 INT"},
      {"MIN(1, \"a\")", "E1/1092 MIN"},
      {"MAX(\"a\", \"b\")", "E1/1093 MAX"},
      {"ROUND(5)", "E1/1094 ROUND"},
      {"ROUND(\"5\", 1)", "E1/1094 ROUND"},
      {"LOG(\"x\")", "E1/1095 LOG"},
      {"EXP(NIL)", "E1/1096 EXP"},
      {"SQRT(.T.)", "E1/1097 SQRT"},
      {"VAL(5)", "E1/1098 VAL"},
      {"STR(\"5\")", "E1/1099 STR"},
      {"STR(5, NIL)", "E1/1099 STR"},
      {"STR(1.5, , 2)", "E1/1099 STR"},
      {"STRZERO(\"x\")", "E1/6003 STRZERO"},
      {"MOD(\"a\", 2)", "E1/1085 %"},
      {"MOD(7, 0)", "E5/1341 %"},
  });
}

TEST_F(NumberFunctionsTest, ModByZeroReturnsTheDividendWhateverTheHandlerSays) {
  // substitute_ is the value the error handler answers with. The % operator takes it, while MOD
  // drops it and returns the dividend.
  substitute_ = Value::Int(99);
  EXPECT_EQ(Run("MOD(7, 0)"), "N7 i10.0");
  EXPECT_EQ(Run("7 % 0"), "N99 i10.0");
}

// Where an integer is wanted, a number no integer holds (beyond 64 bits, infinite, not a
// number) counts as an argument of the wrong type: the argument error of the function, or
// what it gives for one when it never raises.
TEST_F(NumberFunctionsTest, NumbersNoIntegerHoldsAreWrongTypes) {
  // INF and NAN are doubles with no decimals, and 10^30 lies beyond int64. None of them is an
  // integer, and each case expects either the function's argument error or its quiet fallback. The
  // last case is a valid int64 that exceeds the text limit, so it gives the overflow error 3/1234
  // instead.
  MemvarSet("INF", base::Number::Double(HUGE_VAL, 0));
  MemvarSet("NAN", base::Number::Double(NAN, 0));
  Check({
      {"SPACE(10^30)", "E1/1105 SPACE"},
      {"REPLICATE('x', INF)", "E1/1106 REPLICATE"},
      {"SUBSTR('abc', 1, NAN)", "E1/1110 SUBSTR"},
      {"LEFT('abc', -INF)", "E1/1124 LEFT"},
      {"CHR(NAN)", "E1/1104 CHR"},
      {"ROUND(1.5, INF)", "E1/1094 ROUND"},
      {"STR(1, 10^30)", "E1/1099 STR"},
      {"ARRAY(INF)", "E1/1131 ARRAY"},
      {"{1, 2}[10^30]", "E1/1068 array access"},
      {"RIGHT('abc', NAN)", "\"\""},
      {"PADR('abc', INF)", "\"\""},
      {"ADEL({1, 2}, NAN)", "{N1 i10.0, N2 i10.0}"},
      {"AFILL({1, 2}, 0, NAN)", "{N0 i10.0, N0 i10.0}"},
      {"FIELDGET(10^30)", "NIL"},
      {"SPACE(9223372036854775807)", "E3/1234 SPACE"},
  });
}

}  // namespace
}  // namespace tavix::rt::expr
