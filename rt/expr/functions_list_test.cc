// List functions: sizes, sharing, deep copies (cycles included), scans under
// EXACT, sorts with and without a block, and blocks that change the list under
// iteration.
#include "rt/base/settings.h"
#include "rt/expr/eval_limits.h"
#include "rt/expr/expr_testutil.h"
#include "rt/expr/memvar.h"

namespace tavix::rt::expr {
namespace {

using base::Value;
using testing::Case;
using testing::ExprTest;

class ListFunctionsTest : public ExprTest {};

TEST_F(ListFunctionsTest, MakeGrowShrink) {
  Check({
      {"ARRAY(2, 3)", "{{NIL, NIL, NIL}, {NIL, NIL, NIL}}"},
      {"ARRAY(0)", "{}"},
      {"ARRAY(-1)", "E2/1131 array dimension"},
      {"ARRAY(100000000)", "E2/1131 array dimension"},
      {"(A := {1}, AADD(A, 2), A)", "{N1 i10.0, N2 i10.0}"},
      {"AADD(5, 1)", "E1/1123 AADD"},
      {"(A := {1, 2, 3}, ASIZE(A, 1))", "{N1 i10.0}"},
      {"(A := {1}, ASIZE(A, 3))", "{N1 i10.0, NIL, NIL}"},
      {"ASIZE(5, 1)", "E1/2023 ASIZE"},
      {"ATAIL({1, 2})", "N2 i10.0"},
      {"ATAIL({})", "NIL"},
      {"ADEL({1, 2, 3}, 1)", "{N2 i10.0, N3 i10.0, NIL}"},
      {"ADEL({1, 2, 3}, 4)", "{N1 i10.0, N2 i10.0, N3 i10.0}"},
      {"AINS({1, 2, 3}, 2)", "{N1 i10.0, NIL, N2 i10.0}"},
      {"AFILL(ARRAY(3), 7, 2)", "{NIL, N7 i10.0, N7 i10.0}"},
      {"ACOPY({1, 2, 3}, ARRAY(4), 2, 2, 3)", "{NIL, NIL, N2 i10.0, N3 i10.0}"},
  });
  EXPECT_FALSE(raised_[raised_.size() - 1]->can_substitute);  // ASIZE
}

TEST_F(ListFunctionsTest, ClonesAreDeepAndKeepCycles) {
  EXPECT_EQ(Run("(A := {1, {2}}, B := ACLONE(A), B[2, 1] := 9, A[2, 1])"), "N2 i10.0");
  EXPECT_EQ(Run("(C := {1}, AADD(C, C), D := ACLONE(C), D[2] == D)"), ".T.");
  EXPECT_EQ(Run("D[2] == C"), ".F.");
  EXPECT_EQ(Run("ACLONE(5)"), "NIL");
  // Lists made by these tests may hold themselves; empty them so nothing leaks.
  FindMemvar("C")->list()->items.clear();
  FindMemvar("D")->list()->items.clear();
}

TEST_F(ListFunctionsTest, EvaluateAndScan) {
  Check({
      {"(S := 0, AEVAL({1, 2, 3}, {|v, i| S := S + v * i}), S)", "N14 i10.0"},
      {"(S := 0, AEVAL({1, 2, 3}, {|v| S := S + v}, 2, 1), S)", "N2 i10.0"},
      {"(A := {1, 2, 3}, AEVAL(A, {|| ASIZE(A, 1)}), LEN(A))", "N1 i10.0"},
      {"AEVAL(5, {|| 1})", "E1/2017 AEVAL"},
      {"ASCAN({1, 2, 3}, 2)", "N2 i10.0"},
      {"ASCAN({1, \"2\", 2}, 2)", "N3 i10.0"},
      {"ASCAN({1, 2, 3}, {|v| v > 1})", "N2 i10.0"},
      {"ASCAN({1, 2, 3}, 2, 3)", "N0 i10.0"},
      {"ASCAN(5, 2)", "N0 i10.0"},
      {"ASCAN({\"ab\", \"a\"}, \"a\")", "N2 i10.0"},
  });
  base::settings().exact = false;
  EXPECT_EQ(Run("ASCAN({\"ab\", \"a\"}, \"a\")"), "N1 i10.0");
}

TEST_F(ListFunctionsTest, Sorts) {
  Check({
      {"ASORT({\"b\", \"a\", \"C\"})", "{\"C\", \"a\", \"b\"}"},
      {"ASORT({3, 1, 2})", "{N1 i10.0, N2 i10.0, N3 i10.0}"},
      {"ASORT({3, 1, 2}, , , {|a, b| a > b})", "{N3 i10.0, N2 i10.0, N1 i10.0}"},
      {"ASORT({5, 4, 3, 2, 1}, 2, 3)", "{N5 i10.0, N2 i10.0, N3 i10.0, N4 i10.0, N1 i10.0}"},
      {"ASORT({\"x\", 2, NIL, .T.})", "{NIL, .T., N2 i10.0, \"x\"}"},
      {"LEN(ASORT({3, 1, 2, 5, 4}, , , {|| .T.}))", "N5 i10.0"},
      {"(A := {3, 1, 2}, ASORT(A, , , {|x, y| ASIZE(A, 0), x < y}), LEN(A))", "N0 i10.0"},
  });
}

// A list nested a million levels deep, and a chain of blocks each holding the one before,
// are let go without recursion (the stack would not hold it).
TEST_F(ListFunctionsTest, DeepNestingIsReleasedWithoutRecursion) {
  EXPECT_EQ(Run("(X := {}, AEVAL(ARRAY(1000000), {|| X := {X}}), LEN(X[1, 1, 1]))"), "N1 i10.0");
  EXPECT_EQ(Run("(B := 0, AEVAL(ARRAY(1000000), {|| B := EVAL({|a| {|| a}}, B)}), VALTYPE(B))"),
            "\"B\"");
  MemvarClearAll();
  EXPECT_EQ(FindMemvar("X"), nullptr);
}

// The lists of one evaluation hold at most the memory budget (64 MB here): filling a million
// elements with 16 MB texts stops before taking the memory, and so does a loop that keeps
// adding; storing again and again into one element does not add up.
TEST_F(ListFunctionsTest, MemoryBudgetOfOneEvaluation) {
  SetMemoryBudget(uint64_t{64} << 20);
  Check({
      {"AFILL(ARRAY(1000000), REPLICATE('x', 16000000))", "E11/1452 AFILL"},
      {"(A := ARRAY(100), AEVAL(A, {|v, i| A[i] := SPACE(1000000)}), 0)", "E11/1452 array assign"},
      {"(C := {}, AEVAL(ARRAY(1000), {|| AADD(C, ARRAY(10000))}), 0)", "E11/1452 ARRAY"},
      {"(D := {1}, AEVAL(ARRAY(40), {|| AADD(D, ACLONE(D))}), 0)", "E11/1452 ACLONE"},
      {"(B := {NIL}, AEVAL(ARRAY(100), {|| B[1] := SPACE(1000000)}), LEN(B[1]))", "N1000000 i10.0"},
      {"(E := ARRAY(1000000), ASIZE(E, 10), F := ARRAY(1000000), LEN(F))", "N1000000 i10.0"},
  });
  EXPECT_FALSE(raised_[0]->can_substitute);
  EXPECT_EQ(raised_[0]->description, "Memory low: the lists of one evaluation would pass 64 MB");
  SetMemoryBudget(kDefaultMemoryBudget);
}

}  // namespace
}  // namespace tavix::rt::expr
