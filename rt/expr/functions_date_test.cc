// Date functions with the program's date settings (dd-mm-yyyy, epoch 1930).
#include "rt/expr/expr_testutil.h"

namespace tavix::rt::expr {
namespace {

using testing::ExprTest;

// Mirrors testing::Case; the loop at the end does what ExprTest::Check does.
struct Case {
  const char* text;
  const char* expected;
};

using DateFunctionsTest = ExprTest;

TEST_F(DateFunctionsTest, FormsPartsAndErrors) {
  // Results follow Describe(): "D<n>" is a day number and "E<gen>/<sub> <op>" a raise. With epoch
  // 1930, "30" reads as 1930 while "29" falls after it, so "01-01-29" compares later than
  // "31-12-30". An empty date shows as spaces in DTOS and DTOC, but adding 7 to it gives
  // "00000000".
  const Case cases[] = {
      {"DTOS(0d20240305)", "\"20240305\""},
      {"DTOS(CTOD(\"\"))", "\"        \""},
      {"DTOS(CTOD(\"\") + 7)", "\"00000000\""},
      {"DTOS(\"x\")", "E1/1120 DTOS"},
      {"DTOC(0d20240305)", "\"05-03-2024\""},
      {"DTOC(CTOD(\"\"))", "\"  -  -    \""},
      {"DTOC(5)", "E1/1118 DTOC"},
      {"CTOD(\"5-3-24\")", "D2460375"},
      {"CTOD(\"05/03/24\")", "D2460375"},
      {"CTOD(\"01-01-29\") > CTOD(\"31-12-30\")", ".T."},
      {"YEAR(CTOD(\"01-01-30\"))", "N1930 i5.0"},
      {"CTOD(\"050324\")", "D0"},
      {"CTOD(\"31-02-2024\")", "D0"},
      {"CTOD(5)", "E1/1119 CTOD"},
      {"STOD(\"20240305\")", "D2460375"},
      {"STOD(\"20230229\")", "D0"},
      {"STOD(5)", "D0"},
      {"YEAR(0d20240305)", "N2024 i5.0"},
      {"MONTH(0d20240305)", "N3 i3.0"},
      {"DAY(0d20240305)", "N5 i3.0"},
      {"DOW(0d20240305)", "N3 i3.0"},
      {"CMONTH(0d20240305)", "\"March\""},
      {"CDOW(0d20240305)", "\"Tuesday\""},
      {"YEAR(CTOD(\"\"))", "N0 i5.0"},
      {"CDOW(CTOD(\"\"))", "\"\""},
      {"YEAR(\"x\")", "E1/1112 YEAR"},
      {"MONTH(1)", "E1/1113 MONTH"},
      {"DAY(NIL)", "E1/1114 DAY"},
      {"DOW(.T.)", "E1/1115 DOW"},
      {"CMONTH(\"x\")", "E1/1116 CMONTH"},
      {"CDOW(\"x\")", "E1/1117 CDOW"},
      {"VALTYPE(DATE()) + STR(LEN(TIME())) + VALTYPE(SECONDS())", "\"D         8N\""},
  };
  // The expression is streamed into the failure message, so each mismatch names its own case.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tavix::rt::expr
