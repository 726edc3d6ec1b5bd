// Type functions and the program's conversions: VALTYPE EMPTY EVAL IIF LTOC
// LTON XTOC XTONTX DESCEND.
#include "rt/expr/expr_testutil.h"
#include "rt/expr/memvar.h"

namespace tavix::rt::expr {
namespace {

using base::Value;
using testing::Case;
using testing::ExprTest;

// Plain ExprTest. The memo field is added per test.
class TypeFunctionsTest : public ExprTest {};

TEST_F(TypeFunctionsTest, ValtypeAndEmpty) {
  // NOTES is a memo field, so VALTYPE gives M for it and C once it has been concatenated with
  // text.
  tables_.AddArea("T", {{"NOTES", base::Memo{"memo text"}}});
  // EMPTY counts blanks, tab, CR and LF as empty but not CHR(0). An empty list and an empty date
  // are empty, but a list holding NIL, a block and an empty date plus 7 are not.
  Check({
      {"VALTYPE(\"a\") + VALTYPE(1) + VALTYPE(DATE()) + VALTYPE(.T.) + "
       "VALTYPE(NIL)",
       "\"CNDLU\""},
      {"VALTYPE({}) + VALTYPE({|| 1}) + VALTYPE()", "\"ABU\""},
      {"VALTYPE(NOTES) + VALTYPE(NOTES + \"x\")", "\"MC\""},
      {"EMPTY(\" \" + CHR(9) + CHR(13) + CHR(10))", ".T."},
      {"EMPTY(CHR(0))", ".F."},
      {"EMPTY(0) .AND. EMPTY(-0.0) .AND. EMPTY(CTOD(\"\")) .AND. EMPTY(.F.)", ".T."},
      {"EMPTY(NIL) .AND. EMPTY({}) .AND. EMPTY()", ".T."},
      {"EMPTY({NIL}) .OR. EMPTY({|| 1}) .OR. EMPTY(CTOD(\"\") + 7)", ".F."},
  });
}

TEST_F(TypeFunctionsTest, EvalAndIif) {
  // Text is not a block, so EVAL("x") fails. A macro naming IIF is expected to fail with 14/1003,
  // while IIF written in the expression takes the branch given by C, set by :=.
  Check({
      {"EVAL({|a, b| a * b}, 6, 7)", "N42 i10.0"},
      {"EVAL(\"x\")", "E13/1004 EVAL"},
      {"&(\"IIF\")", "E14/1003 IIF"},
      {"(C := .T., IIF(C, \"y\", \"n\"))", "\"y\""},
  });
}

TEST_F(TypeFunctionsTest, ProgramConversions) {
  // XTOC(1.5) is the 8 bytes of the double 0x3FF8000000000000, little-endian, so its last byte is
  // 0x3F, which is 63. DESCEND("a") gives 256 - 97 = 159. A later date gives a smaller DESCEND
  // number.
  Check({
      {"LTOC(.T.) + LTOC(.F.) + LTOC(1)", "\"TF\""},
      {"LTON(.T.) + LTON(.F.) + LTON(\"x\")", "N1 i10.0"},
      {"XTOC(\"ab\")", "\"ab\""},
      {"XTOC(0d20240305)", "\"20240305\""},
      {"XTOC(.T.) + XTOC(.F.)", "\"TF\""},
      {"LEN(XTOC(1.5))", "N8 i10.0"},
      {"ASC(SUBSTR(XTOC(1.5), 8))", "N63 i10.0"},
      {"XTONTX(0d20240305)", "\"20240305\""},
      {"XTONTX(5)", "\"         5\""},
      {"XTONTX(\"ab \")", "\"ab \""},
      {"XTONTX(.T.)", "\".t.\""},
      {"XTONTX({1, 2, 3})", "\"<array[3]>\""},
      {"XTONTX(NIL)", "\"<undefined U>\""},
      {"ASC(DESCEND(\"a\"))", "N159 i10.0"},
      {"ASC(SUBSTR(DESCEND(\"a\" + CHR(0)), 2))", "N0 i10.0"},
      {"DESCEND(5)", "N-5 d10.9"},
      {"DESCEND(.T.)", ".F."},
      {"DESCEND(0d20240305) > DESCEND(0d20240306)", ".T."},
  });
}

}  // namespace
}  // namespace tavix::rt::expr
