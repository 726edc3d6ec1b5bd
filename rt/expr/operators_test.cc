// Operators through compiled texts: the value, kind, width and decimals of each result, the
// types each operator accepts, and the error each refused pair raises.
#include "rt/expr/operators.h"

#include "rt/base/settings.h"
#include "rt/expr/expr_testutil.h"
#include "rt/expr/memvar.h"

namespace tavix::rt::expr {
namespace {

using base::Number;
using base::Value;
using testing::Case;
using testing::Describe;
using testing::ExprTest;

class OperatorsTest : public ExprTest {
 protected:
  void SetUp() override {
    ExprTest::SetUp();
    // Variables keep the compiler from folding: "I10 / I2" is computed at run time.
    MemvarSet("I10", Value::Int(10));
    MemvarSet("I2", Value::Int(2));
    MemvarSet("I3", Value::Int(3));
    MemvarSet("NEG7", Value::Int(-7));
    // Both values are sized with width 10, one with 1 decimal and one with 2, so the cases can
    // show how result decimals combine.
    MemvarSet("D15", Number::Sized(1.5, 10, 1));
    MemvarSet("D225", Number::Sized(2.25, 10, 2));
    // INT64_MAX drives the overflow-to-double paths of +, ++ and the like.
    MemvarSet("BIG", Value::Int(INT64_MAX));
    // This is outside int32 range, so multiplication skips the exact 32-bit path.
    MemvarSet("WIDE", Value::Int(5000000000));
    MemvarSet("ZERO", Value::Int(0));
    // The two trailing blanks are what the text-minus cases move to the end.
    MemvarSet("S", Value("ab  "));
    MemvarSet("T", Value("cd"));
    MemvarSet("DT", base::Date{2460375});  // 2024-03-05
    // This is five days before DT, so DT - DT2 gives 5.
    MemvarSet("DT2", base::Date{2460370});
    MemvarSet("L", Value(true));
    // A and B have equal contents but are distinct lists, which separates == identity from
    // content.
    MemvarSet("A", Value::NewList({Value::Int(1)}));
    MemvarSet("B", Value::NewList({Value::Int(1)}));
  }
};

TEST_F(OperatorsTest, NumbersCarryKindWidthAndDecimals) {
  // Each expected string gives the value, the kind, and the width.decimals. Examples: D15 * D225
  // sums decimals to 3; I10 * D15 gives 0 + 1; WIDE * WIDE exceeds the int range and becomes a
  // double.
  Check({
      {"I10 + I2", "N12 i10.0"},
      {"I10 - I2", "N8 i10.0"},
      {"I10 * I2", "N20 i10.0"},
      {"I10 / I2", "N5 d10.9"},
      {"I10 % I3", "N1 d10.9"},
      {"NEG7 % I3", "N-1 d10.9"},
      {"I2 ** I3", "N8 d10.9"},
      {"I2 ^ I3", "N8 d10.9"},
      {"D15 + D225", "N3.75 d10.2"},
      {"D15 - I2", "N-0.5 d10.1"},
      {"D15 * D225", "N3.375 d10.3"},
      {"I10 * D15", "N15 d10.1"},
      {"WIDE * I2", "N10000000000 i20.0"},
      {"WIDE * WIDE", "N2.5e+19 d20.0"},
      {"BIG + I2", "N9.22337203685478e+18 d20.0"},
      {"-I10", "N-10 i10.0"},
      {"-D225", "N-2.25 d10.2"},
      {"-WIDE * I2", "N-10000000000 i20.0"},
      {"I10 * 100000000", "N1000000000 i10.0"},
  });
}

TEST_F(OperatorsTest, DecimalsComeFromTheSettingWhenTheValueIsMade) {
  // The setting is changed before running, and the result takes it at run time; SQRT follows the
  // same rule.
  base::settings().decimals = 2;
  EXPECT_EQ(Run("I10 / I3"), "N3.33333333333333 d10.2");
  EXPECT_EQ(Run("SQRT(I2)"), "N1.4142135623731 d10.2");
}

TEST_F(OperatorsTest, TextAndDateArithmetic) {
  // S - T joins "ab" and "cd" and then appends S's two trailing blanks. A left text of only blanks
  // gives "cd" followed by the four blanks. Fractional day counts are truncated.
  Check({
      {"S + T", "\"ab  cd\""},
      {"S - T", "\"abcd  \""},
      {"\"    \" - T", "\"cd    \""},
      {"T - S", "\"cdab  \""},
      {"DT + 1", "D2460376"},
      {"1 + DT", "D2460376"},
      {"DT + 1.7", "D2460376"},
      {"DT - 1.7", "D2460374"},
      {"DT - DT2", "N5 i10.0"},
      {"DT2 - DT", "N-5 i10.0"},
      {"CTOD(\"\") + 7 - CTOD(\"\")", "N7 i10.0"},
  });
}

TEST_F(OperatorsTest, RefusedOperandsRaiseTheirArgumentErrors) {
  // Argument errors and zero divisors carry different leading codes; the sub-code and operator
  // text follow the slash.
  Check({
      {"-T", "E1/1080 -"},          {"I10 + T", "E1/1081 +"},     {"NIL + 1", "E1/1081 +"},
      {"I10 - DT", "E1/1082 -"},    {"T - I10", "E1/1082 -"},     {"DT * 2", "E1/1083 *"},
      {"T / 2", "E1/1084 /"},       {"T % 2", "E1/1085 %"},       {"T ** 2", "E1/1088 ^"},
      {"I10 / ZERO", "E5/1340 /"},  {"I10 % ZERO", "E5/1341 %"},  {"I10 / 0.0", "E5/1340 /"},
      {"I10 == T", "E1/1070 =="},   {"I10 = T", "E1/1071 ="},     {"A = B", "E1/1071 ="},
      {"I10 != T", "E1/1072 <>"},   {"I10 < T", "E1/1073 <"},     {"I10 <= DT", "E1/1074 <="},
      {"L > 1", "E1/1075 >"},       {"NIL >= NIL", "E1/1076 >="}, {"1 $ T", "E1/1109 $"},
      {".NOT. 1", "E1/1077 .NOT."}, {"T++", "E1/1086 ++"},        {"--L", "E1/1087 --"},
  });
}

TEST_F(OperatorsTest, OperandErrorsCarryTheOperands) {
  // Exactly one error is raised, and its arguments hold both operands; the second one is T's text
  // "cd".
  EXPECT_EQ(Run("I10 + T"), "E1/1081 +");
  ASSERT_EQ(raised_.size(), 1u);
  const auto& e = *raised_[0];
  EXPECT_EQ(e.description, "Argument error");
  EXPECT_EQ(e.subsystem, "BASE");
  EXPECT_TRUE(e.can_substitute);
  EXPECT_FALSE(e.can_retry);
  EXPECT_FALSE(e.can_default);
  ASSERT_TRUE(e.args.IsList());
  ASSERT_EQ(e.args.list()->items.size(), 2u);
  EXPECT_EQ(testing::Describe(e.args.list()->items[1]), "\"cd\"");
}

TEST_F(OperatorsTest, TextEqualityFollowsExact) {
  std::vector<Case> exact_on = {
      {"\"abc \" = \"abc\"", ".T."},  {"\"abc\" = \"abc \"", ".T."},  {"\"abc\" = \"ab\"", ".F."},
      {"\"abc\" = \"\"", ".F."},      {"\"   \" = \"\"", ".T."},      {"\" abc\" = \"abc\"", ".F."},
      {"\"abc\" == \"abc \"", ".F."}, {"\"abc\" != \"abc \"", ".F."},
  };
  Check(exact_on);
  // From here on, exact is off. A left text matches when it starts with the right text but not the
  // other way round, and an empty right text matches anything. Ordering follows character codes,
  // which puts "Z" below "a" and CHR(200) above "z".
  base::settings().exact = false;
  std::vector<Case> exact_off = {
      {"\"abc\" = \"ab\"", ".T."},  {"\"ab\" = \"abc\"", ".F."},  {"\"abc\" = \"\"", ".T."},
      {"\"\" = \"abc\"", ".F."},    {"\"abc\" != \"ab\"", ".F."}, {"\"abc\" > \"ab\"", ".F."},
      {"\"abc\" >= \"ab\"", ".T."}, {"\"ab\" < \"abc\"", ".T."},  {"\"abc\" == \"ab\"", ".F."},
      {"\"Z\" < \"a\"", ".T."},     {"CHR(200) > \"z\"", ".T."},
  };
  Check(exact_off);
}

TEST_F(OperatorsTest, ComparisonsOfEachComparableType) {
  // NIL compares only under equality operators. == on lists is identity. $ is case-sensitive, and
  // an empty left text gives false.
  Check({
      {"I10 > I3", ".T."},
      {"I10 = 10.0", ".T."},
      {"D15 < I2", ".T."},
      {"DT > DT2", ".T."},
      {"CTOD(\"\") < DT2", ".T."},
      {".F. < .T.", ".T."},
      {"L = .T.", ".T."},
      {"NIL == NIL", ".T."},
      {"I10 == NIL", ".F."},
      {"NIL = I10", ".F."},
      {"I10 != NIL", ".T."},
      {"A == A", ".T."},
      {"A == B", ".F."},
      {"\"b\" $ \"abc\"", ".T."},
      {"\"\" $ \"abc\"", ".F."},
      {"\"B\" $ \"abc\"", ".F."},
  });
}

TEST_F(OperatorsTest, IncrementAndDecrementKeepKind) {
  // State carries from one case to the next: the postfix forms return the old value and store the
  // new one, which the following case reads. BIG++ returns the integer but stores the overflowed
  // double.
  Check({
      {"I10++", "N10 i10.0"},
      {"I10", "N11 i10.0"},
      {"++I10", "N12 i10.0"},
      {"--D225", "N1.25 d10.2"},
      {"DT++", "D2460375"},
      {"DT", "D2460376"},
      {"BIG++", "N9223372036854775807 i20.0"},
      {"BIG", "N9.22337203685478e+18 d20.0"},
  });
}

TEST_F(OperatorsTest, SubstituteBecomesTheResult) {
  // substitute_ answers each raised error, and that answer replaces the failed operation inside
  // the larger expression. Two errors are raised in all.
  substitute_ = Value::Int(0);
  EXPECT_EQ(Run("I10 / ZERO + 1"), "N1 i10.0");
  substitute_ = Value("x");
  EXPECT_EQ(Run("(I10 + T) + \"y\""), "\"xy\"");
  EXPECT_EQ(raised_.size(), 2u);
}

}  // namespace
}  // namespace tavix::rt::expr
