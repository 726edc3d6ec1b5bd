// Literals, precedence, constant folding and syntax errors of compiled texts.
#include "rt/expr/parser.h"

#include <string>

#include "rt/base/settings.h"
#include "rt/expr/compiler.h"
#include "rt/expr/expr_testutil.h"
#include "rt/expr/memvar.h"

namespace tavix::rt::expr {
namespace {

using base::Value;
using testing::Case;
using testing::Describe;
using testing::ExprTest;

// Adds nothing to ExprTest; it only gives these tests their own suite name.
class ParserTest : public ExprTest {};

// Each pair is a text and the Describe form of its compiled value; "007" and "0000000005" give the
// same kind of value with different widths, so the width follows the written digits rather than
// the value, "99999999999999999999" comes back in the d form, and the two date spellings give the
// same day number.
TEST_F(ParserTest, Literals) {
  Check({
      {"0", "N0 i10.0"},
      {"007", "N7 i10.0"},
      {"123456789", "N123456789 i10.0"},
      {"1000000000", "N1000000000 i11.0"},
      {"0000000005", "N5 i11.0"},
      {"99999999999999999999", "N1e+20 d21.0"},
      {"1.50", "N1.5 d10.2"},
      {".5", "N0.5 d10.1"},
      {"12345678901.5", "N12345678901.5 d11.1"},
      {"0x1F", "N31 i10.0"},
      {"0XfF", "N255 i10.0"},
      {"'a\"b'", "\"a\"b\""},
      {"\"it's\"", "\"it's\""},
      {"[a'b\"c]", "\"a'b\"c\""},
      {"e\"a\\tb\\x41\\101\\\"\"", "\"a\tbAA\"\""},
      {"E\"\\n\"", "\"\n\""},
      {".T.", ".T."},
      {".f.", ".F."},
      {".y.", ".T."},
      {".N.", ".F."},
      {"NIL", "NIL"},
      {"nil", "NIL"},
      {"{}", "{}"},
      {"{1, , 'a'}", "{N1 i10.0, NIL, \"a\"}"},
      {"{,}", "{NIL, NIL}"},
      {"{{1, 2}, {}}", "{{N1 i10.0, N2 i10.0}, {}}"},
      {"0d20240305", "D2460375"},
      {"d\"2024-03-05\"", "D2460375"},
      {"0d00000000", "D0"},
      {"\t1\t", "N1 i10.0"},
  });
}

// "2 ** 3 ** 2" is 64, so ** groups left to right as (2**3)**2 rather than 2**9 = 512; "-2 ** 2"
// is 4, so unary minus binds tighter than **; "(1, 2)" takes its last value; and a fractional
// index such as 1.9 picks element 1.
TEST_F(ParserTest, Precedence) {
  Check({
      {"2 + 3 * 4", "N14 i10.0"},
      {"(2 + 3) * 4", "N20 i10.0"},
      {"2 ** 3 ** 2", "N64 d10.9"},
      {"-2 ** 2", "N4 d10.9"},
      {"2 ** -1", "N0.5 d10.9"},
      {"2 * 3 ** 2", "N18 d10.9"},
      {"1 < 2 = .T.", ".T."},
      {".NOT. 1 = 2", ".T."},
      {"! .T. .OR. .T.", ".T."},
      {"\"b\" $ \"a\" + \"bc\"", ".T."},
      {"10 - 2 - 3", "N5 i10.0"},
      {"100 / 10 / 2", "N5 i10.0"},
      {"- -5", "N5 i10.0"},
      {"+\"x\"", "\"x\""},
      {"(1, 2)", "N2 i10.0"},
      {"{1, 2, 3}[2]", "N2 i10.0"},
      {"{{1, 2}, {3, 4}}[2, 1]", "N3 i10.0"},
      {"{{1, 2}, {3, 4}}[2][2]", "N4 i10.0"},
      {"{1, 2}[1.9]", "N1 i10.0"},
  });
}

// Literal operands fold and keep an integer width when the quotient or remainder is whole (10/2 is
// i10.0), while the same division through the variables TEN and TWO runs at evaluation and gives
// the d form; a division by zero inside a folded expression ends as an error rather than a value.
TEST_F(ParserTest, ConstantFoldingChangesWidths) {
  MemvarSet("TEN", Value::Int(10));
  MemvarSet("TWO", Value::Int(2));
  Check({
      {"10/2", "N5 i10.0"},
      {"6/3", "N2 i10.0"},
      {"TEN/TWO", "N5 d10.9"},
      {"7/2", "N3.5 d10.9"},
      {"10%3", "N1 i10.0"},
      {"-7%3", "N-1 i10.0"},
      {"TEN%3", "N1 d10.9"},
      {"999999999+1", "N1000000000 i11.0"},
      {"1000000000*1", "N1000000000 i11.0"},
      {"999999999+TEN-9", "N1000000000 i10.0"},
      {"-1000000000", "N-1000000000 i20.0"},
      {"-999999999", "N-999999999 i10.0"},
      {"-1.5", "N-1.5 d10.1"},
      {"1.5 + 2.25", "N3.75 d10.2"},
      {"INT(12345678901.5)", "N12345678901 i12.0"},
      {"LEN(\"abc\")", "N3 i10.0"},
      {"\"ab\" + \"cd\"", "\"abcd\""},
      {"10/0 + 1", "E5/1340 /"},
  });
}

// IIF with a constant condition keeps only the chosen branch, so the other one may name anything.
TEST_F(ParserTest, LogicalFoldingSkipsOrPassesTheOtherOperand) {
  // NOSUCH is never evaluated where the fold decides without it, and is passed unchecked
  // where a constant cannot change the result.
  Check({
      {"NOSUCH .AND. .F.", ".F."},
      {"NOSUCH .OR. .T.", ".T."},
      {"5 .AND. .T.", "N5 i10.0"},
      {".T. .AND. 5", "N5 i10.0"},
      {".F. .OR. \"x\"", "\"x\""},
      {"\"x\" .OR. .F.", "\"x\""},
      {"IIF(.T., 1, NOSUCH)", "N1 i10.0"},
      {"IIF(.F., NOSUCH, 2)", "N2 i10.0"},
  });
}

// The left operand is evaluated first and the right only when needed, so NOSUCH is never looked
// up; a non-logical left operand or IIF condition raises the conditional error, while a
// non-logical right operand passes through as the result (T .AND. N is 5), and IF behaves as IIF.
TEST_F(ParserTest, RunTimeLogicShortCircuits) {
  MemvarSet("T", Value(true));
  MemvarSet("F", Value(false));
  MemvarSet("N", Value::Int(5));
  Check({
      {"F .AND. NOSUCH", ".F."},
      {"T .OR. NOSUCH", ".T."},
      {"T .AND. N", "N5 i10.0"},
      {"F .OR. N", "N5 i10.0"},
      {"N .AND. T", "E1/1066 conditional"},
      {"N .OR. T", "E1/1066 conditional"},
      {"IIF(N, 1, 2)", "E1/1066 conditional"},
      {"IIF(T, 1, NOSUCH)", "N1 i10.0"},
      {"IF(F, NOSUCH, 2)", "N2 i10.0"},
  });
  // The last error raised above comes from the non-logical conditions, and it offers no substitute
  // value.
  EXPECT_FALSE(raised_.back()->can_substitute);
}

// One expected syntax error: the text, the 1-based column reported, and a fragment the description
// must contain.
struct SyntaxCase {
  const char* text;
  size_t column;
  const char* message;  // a part of the description
};

// Columns count from 1 and the end of the text is one past its length, so "1 +" and "   " both
// report column 4; "'a''b'" shows that a doubled quote does not escape, leaving two strings side
// by side.
TEST_F(ParserTest, SyntaxErrorsSayWhere) {
  const SyntaxCase cases[] = {
      {"1e3", 2, "unexpected character in a number"},
      {"1.5e3", 4, "unexpected character in a number"},
      {"1.e2", 2, "digits expected after the decimal point"},
      {"1.", 2, "digits expected after the decimal point"},
      {"5.5.5", 4, "only one decimal point"},
      {"1..2", 2, "digits expected after the decimal point"},
      {"1_000", 2, "unexpected character in a number"},
      {"0x", 3, "hexadecimal digits expected"},
      {"\"abc", 1, "unclosed quote"},
      {"'a''b'", 4, "expected an operator between two operands"},
      {"1 2", 3, "expected an operator between two operands"},
      {"", 1, "empty expression"},
      {"   ", 4, "empty expression"},
      {"1,2", 2, "a list of expressions needs parentheses"},
      {"1;2", 2, "';' is not allowed"},
      {"1\n+2", 2, "line break"},
      {"\"a\rb\"", 3, "line break inside the text"},
      {"1 +", 4, "expected an operand, found the end of the text"},
      {"(1", 3, "expected ')'"},
      {"()", 1, "empty parentheses"},
      {"F(1", 4, "expected ')'"},
      {"{1, 2", 6, "expected '}'"},
      {"{|| }", 5, "empty block"},
      {"{|a b| a}", 5, "expected '|'"},
      {"A := 1 + B := 2", 12, "left side of an assignment"},
      {"1 := 2", 3, "left side of an assignment"},
      {"F() := 2", 5, "left side of an assignment"},
      {"IIF(5, 1, 2)", 1, "not logical"},
      {"IIF(NIL, 1, 2)", 1, "not logical"},
      {"IIF(.T., 1)", 1, "three arguments"},
      {"{1, 2}[3]", 8, "out of the list's bounds"},
      {"{1, 2}[0]", 8, "out of the list's bounds"},
      {"A[]", 3, "expected an index"},
      {"1 ++", 3, "++ and -- need"},
      {"++1", 3, "++ and -- need"},
      {"A->", 4, "expected a field name"},
      {"A->B->C", 5, "only one alias"},
      {"X:", 3, "expected a message name"},
      {"&5", 2, "expected a name or '('"},
      {"0d2024030", 1, "eight digits"},
      {"0d20240230", 1, "invalid date"},
      {"d\"2024-3-05\"", 1, "yyyy-mm-dd"},
      {"@X", 1, "unexpected '@'"},
      {"A . B", 3, "unexpected '.'"},
      {"\x01", 1, "unexpected byte 0x01"},
  };
  // Compile must fail, its message must begin with exactly "Syntax error at column N: ", and the
  // fragment must appear somewhere in it.
  for (const SyntaxCase& c : cases) {
    auto r = Compile(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    const std::string& d = r.status().message();
    std::string where = "Syntax error at column " + std::to_string(c.column) + ": ";
    EXPECT_EQ(d.substr(0, where.size()), where) << c.text << " -> " << d;
    EXPECT_NE(d.find(c.message), std::string::npos) << c.text << " -> " << d;
  }
}

// Through Run, a syntax error is raised with the text as the only element of its args list; it
// allows a substitute, and once substitute_ is set that value becomes the result of running the
// same text.
TEST_F(ParserTest, SyntaxErrorIsRaisedAsBase1449WithTheText) {
  EXPECT_EQ(Run("1 +"), "E7/1449 &");
  const auto& e = *raised_.back();
  EXPECT_EQ(e.description,
            "Syntax error at column 4: expected an operand, found the end of the text");
  ASSERT_TRUE(e.args.IsList());
  EXPECT_EQ(testing::Describe(e.args), "{\"1 +\"}");
  EXPECT_TRUE(e.can_substitute);
  substitute_ = Value("instead");
  EXPECT_EQ(Run("1 +"), "\"instead\"");
}

// 5000 nested parentheses pass kMaxNesting (100) and a chain of 2001 X operands builds a tree far
// taller than kMaxHeight (300); both fail with "too complex" instead of crashing, while 201
// operands stay under the limit and sum to 201 with X = 1.
TEST_F(ParserTest, DeepNestingIsAComplexityErrorNotACrash) {
  std::string deep(5000, '(');
  deep += "1" + std::string(5000, ')');
  auto r = Compile(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.status().message().find("too complex"), std::string::npos);

  std::string chain = "X";
  for (int i = 0; i < 2000; ++i) {
    chain += "+X";
  }
  r = Compile(chain);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.status().message().find("too complex"), std::string::npos);

  std::string ok = "X";
  for (int i = 0; i < 200; ++i) {
    ok += "+X";
  }
  MemvarSet("X", Value::Int(1));
  EXPECT_EQ(Describe(EvalText(ok)), "N201 i10.0");
}

// Names match in any letter case and keep every character, so an eleven-letter name and its
// ten-letter prefix are two variables; function names such as len match in any case too.
TEST_F(ParserTest, NamesAreCaseInsensitiveAndSignificantBeyondTenCharacters) {
  MemvarSet("abcdefghijk", Value::Int(1));
  MemvarSet("ABCDEFGHIJ", Value::Int(2));
  EXPECT_EQ(Run("AbCdEfGhIjK"), "N1 i10.0");
  EXPECT_EQ(Run("abcdefghij"), "N2 i10.0");
  EXPECT_EQ(Run("len(\"ab\")"), "N2 i10.0");
}

}  // namespace
}  // namespace tavix::rt::expr
