// Text functions with their edge cases (negative lengths, positions past the
// end, empty texts, NIL arguments) and the argument errors of each.
#include "rt/base/settings.h"
#include "rt/expr/expr_testutil.h"

namespace tavix::rt::expr {
namespace {

using testing::Case;
using testing::ExprTest;

// Plain ExprTest, with no memvars or tables of its own.
class TextFunctionsTest : public ExprTest {};

TEST_F(TextFunctionsTest, CaseAndTrimming) {
  // Case mapping leaves bytes above 127 alone. RTRIM drops only trailing blanks, keeping "a\t".
  // LTRIM drops blanks, tabs and line feeds. ALLTRIM removes the leading tab and blank but stops
  // at the trailing tab. CHR(0) is never trimmed.
  Check({
      {"UPPER(\"abc\" + CHR(135))", "\"ABC\x87\""},
      {"LOWER(\"ABC\" + CHR(128))", "\"abc\x80\""},
      {"UPPER(5)", "E1/1102 UPPER"},
      {"LOWER(NIL)", "E1/1103 LOWER"},
      {"TRIM(\"  a  \")", "\"  a\""},
      {"RTRIM(\"a\" + CHR(9) + \" \")", "\"a\t\""},
      {"RTRIM(5)", "E1/1100 TRIM"},
      {"LTRIM(\" \" + CHR(9) + CHR(10) + \"a \")", "\"a \""},
      {"LTRIM(5)", "E1/1101 LTRIM"},
      {"ALLTRIM(CHR(9) + \" a \" + CHR(9))", "\"a \t\""},
      {"LEN(ALLTRIM(CHR(0) + \"a\" + CHR(0)))", "N3 i10.0"},
      {"ALLTRIM(NIL)", "E1/2022 ALLTRIM"},
  });
}

TEST_F(TextFunctionsTest, SubstringsAndPadding) {
  // Start 0 acts as 1 and a negative start counts from the end. A start before the text clamps to
  // its beginning, and fractions are cut toward zero. PADC puts the odd fill on the right, so "ab"
  // in 5 gives "*ab**".
  Check({
      {"SUBSTR(\"abcdef\", 2, 3)", "\"bcd\""},
      {"SUBSTR(\"abcdef\", 0, 2)", "\"ab\""},
      {"SUBSTR(\"abcdef\", -2)", "\"ef\""},
      {"SUBSTR(\"abc\", -5, 2)", "\"ab\""},
      {"SUBSTR(\"abc\", 5)", "\"\""},
      {"SUBSTR(\"abc\", 2, -1)", "\"\""},
      {"SUBSTR(\"abc\", 1.9, 2.9)", "\"ab\""},
      {"SUBSTR(\"\", 1, 1)", "\"\""},
      {"SUBSTR(\"abc\")", "E1/1110 SUBSTR"},
      {"SUBSTR(\"abc\", NIL)", "E1/1110 SUBSTR"},
      {"SUBSTR(\"abc\", 1, NIL)", "E1/1110 SUBSTR"},
      {"LEFT(\"abc\", 2)", "\"ab\""},
      {"LEFT(\"abc\", -1)", "\"\""},
      {"LEFT(\"abc\", 10)", "\"abc\""},
      {"LEFT(5, 1)", "E1/1124 LEFT"},
      {"RIGHT(\"abc\", 2)", "\"bc\""},
      {"RIGHT(\"abc\", 0)", "\"\""},
      {"RIGHT(5, 1)", "\"\""},
      {"RIGHT(\"abc\")", "\"\""},
      {"PADR(\"ab\", 4)", "\"ab  \""},
      {"PADR(\"abc\", 2)", "\"ab\""},
      {"PADL(5, 5, \"0\")", "\"00005\""},
      {"PADC(\"ab\", 5, \"*\")", "\"*ab**\""},
      {"PADR(\"abc\", -1)", "\"\""},
      {"PADR(NIL, 3)", "\"\""},
      {"PADR(\"a\", \"x\")", "\"\""},
      {"PADR(\"a\", 1000000000)", "\"\""},
      {"STUFF(\"abcdef\", 2, 3, \"XY\")", "\"aXYef\""},
      {"STUFF(\"abc\", 0, 1, \"X\")", "\"Xbc\""},
      {"STUFF(\"abc\", 10, 1, \"X\")", "\"abcX\""},
      {"STUFF(\"abc\", 2, -1, \"X\")", "\"aX\""},
      {"STUFF(1, 2, 3, \"x\")", "\"\""},
  });
}

TEST_F(TextFunctionsTest, SearchAndRepeat) {
  // Replacement runs left to right without overlap, so "aaa" with "aa" gives "ba". A fourth
  // argument counts hits: 2 starts at the second "b", and 1, 1 replaces only the first. An empty
  // search text leaves the input as it is.
  Check({
      {"AT(\"b\", \"abcb\")", "N2 i10.0"},
      {"AT(\"\", \"abc\")", "N0 i10.0"},
      {"AT(\"z\", \"abc\")", "N0 i10.0"},
      {"AT(1, \"a\")", "E1/1108 AT"},
      {"RAT(\"b\", \"abcb\")", "N4 i10.0"},
      {"RAT(1, \"a\")", "N0 i10.0"},
      {"STRTRAN(\"aaa\", \"aa\", \"b\")", "\"ba\""},
      {"STRTRAN(\"abcabc\", \"b\")", "\"acac\""},
      {"STRTRAN(\"abcabc\", \"b\", 5)", "\"acac\""},
      {"STRTRAN(\"abcabc\", \"b\", \"X\", 2)", "\"abcaXc\""},
      {"STRTRAN(\"abcabc\", \"b\", \"X\", 1, 1)", "\"aXcabc\""},
      {"STRTRAN(\"abc\", \"\", \"X\")", "\"abc\""},
      {"STRTRAN(1, \"a\")", "E1/1126 STRTRAN"},
      {"SPACE(3)", "\"   \""},
      {"SPACE(-1)", "\"\""},
      {"SPACE(\"3\")", "E1/1105 SPACE"},
      {"REPLICATE(\"ab\", 2.9)", "\"abab\""},
      {"REPLICATE(\"x\", 0)", "\"\""},
      {"REPLICATE(1, 2)", "E1/1106 REPLICATE"},
      {"REPLICATE(\"ab\", 99999999)", "E3/1234 REPLICATE"},
      {"LEN(\"abc\")", "N3 i10.0"},
      {"LEN({1, 2})", "N2 i10.0"},
      {"LEN(5)", "E1/1111 LEN"},
      {"CHR(65)", "\"A\""},
      {"CHR(321)", "\"A\""},
      {"CHR(\"x\")", "E1/1104 CHR"},
      {"ASC(\"A\")", "N65 i10.0"},
      {"ASC(\"\")", "N0 i10.0"},
      {"ASC(5)", "E1/1107 ASC"},
  });
}

TEST_F(TextFunctionsTest, ClassesSoundexAndTransform) {
  // The classes look only at the first byte. SOUNDEX skips leading blanks, and a non-text argument
  // gives "0000". A NIL picture formats .T. as "T".
  Check({
      {"ISALPHA(\"a1\")", ".T."},
      {"ISALPHA(\"1a\")", ".F."},
      {"ISALPHA(CHR(135))", ".F."},
      {"ISALPHA(5)", ".F."},
      {"ISDIGIT(\"1\")", ".T."},
      {"ISDIGIT(\"\")", ".F."},
      {"ISUPPER(\"Ab\")", ".T."},
      {"ISLOWER(\"Ab\")", ".F."},
      {"SOUNDEX(\"Robert\")", "\"R163\""},
      {"SOUNDEX(\"Pfister\")", "\"P236\""},
      {"SOUNDEX(\"  smith\")", "\"S530\""},
      {"SOUNDEX(5)", "\"0000\""},
      {"TRANSFORM(1234567, \"999,999,999\")", "\"  1,234,567\""},
      {"TRANSFORM(\"abc\", \"@!\")", "\"ABC\""},
      {"TRANSFORM(.T., NIL)", "\"T\""},
      {"TRANSFORM(NIL, \"\")", "E1/1122 TRANSFORM"},
      {"TRANSFORM(5, 5)", "E1/1122 TRANSFORM"},
  });
}

}  // namespace
}  // namespace tavix::rt::expr
