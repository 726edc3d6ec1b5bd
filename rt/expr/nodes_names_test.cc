// Names: fields before memory variables, assignments, alias forms through the field
// interface, block parameters, list elements and the retry of a missing variable.
#include "rt/expr/compiler.h"
#include "rt/expr/expr_testutil.h"
#include "rt/expr/memvar.h"

namespace tavix::rt::expr {
namespace {

using base::Value;
using testing::Describe;
using testing::ExprTest;

// Tests named places against two work areas that the fixture registers before each case: CUST,
// current at the start, and Orders. A bare name reads a field of the current area before a memory
// variable but always assigns a memory variable. Alias forms pick an area by name, number or
// expression, and a missing name or alias raises a retryable error. Each case runs text through
// Run and checks both the result and the field or memory-variable state left behind; raised_ keeps
// the errors in order.
class NamesTest : public ExprTest {
 protected:
  void SetUp() override {
    ExprTest::SetUp();
    // AddArea gives the new area's number, kept for selecting it and reading its fields.
    customers_ = tables_.AddArea("CUST", {{"NAME", Value("ROSSI")}, {"AGE", Value::Int(40)}});
    orders_ = tables_.AddArea("Orders", {{"NAME", Value("ORD1")}, {"QTY", Value::Int(3)}});
  }
  int customers_ = 0, orders_ = 0;
};

TEST_F(NamesTest, FieldOfTheCurrentAreaComesBeforeAMemoryVariable) {
  MemvarSet("NAME", Value("memvar"));
  MemvarSet("ONLYMEM", Value::Int(7));
  EXPECT_EQ(Run("NAME"), "\"ROSSI\"");
  EXPECT_EQ(Run("name + \"!\""), "\"ROSSI!\"");
  EXPECT_EQ(Run("ONLYMEM"), "N7 i10.0");
  // M-> and MEMVAR-> skip fields and reach the memory variable in any letter case.
  EXPECT_EQ(Run("M->NAME"), "\"memvar\"");
  EXPECT_EQ(Run("MEMVAR->name"), "\"memvar\"");
  tables_.SelectArea(orders_);
  EXPECT_EQ(Run("NAME"), "\"ORD1\"");
  EXPECT_EQ(Run("QTY"), "N3 i10.0");
}

// With and without the layout stamp, a compiled name finds its field again after the area
// is reopened on another layout, and a memory variable once no field has the name.
TEST_F(NamesTest, ACompiledNameFollowsAReopenedArea) {
  // Both passes reopen the area twice. The first reopen keeps AGE at position 2 behind a different
  // first field, and the second removes it, so the compiled name falls to memory variable AGE and
  // gives 100 + 1. MemvarClearAll keeps that variable out of the next pass.
  for (bool stamp : {false, true}) {
    SCOPED_TRACE(stamp ? "by layout stamp" : "without stamp");
    tables_.use_stamp = stamp;
    tables_.Reopen(customers_, "CUST", {{"NAME", Value("ROSSI")}, {"AGE", Value::Int(40)}});
    auto r = Compile("AGE + 1");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(Describe(r.value()->Evaluate()), "N41 i10.0");
    tables_.Reopen(customers_, "CUST2", {{"X", Value::Int(0)}, {"AGE", Value::Int(7)}});
    EXPECT_EQ(Describe(r.value()->Evaluate()), "N8 i10.0");
    tables_.Reopen(customers_, "CUST3", {{"OTHER", Value::Int(0)}});
    MemvarSet("AGE", Value::Int(100));
    EXPECT_EQ(Describe(r.value()->Evaluate()), "N101 i10.0");
    MemvarClearAll();
  }
}

TEST_F(NamesTest, AssigningABareNameWritesAMemoryVariable) {
  EXPECT_EQ(Run("NAME := \"new\""), "\"new\"");
  // The field keeps ROSSI because assignment wrote only the memory variable.
  EXPECT_EQ(Describe(tables_.field(customers_, 1)), "\"ROSSI\"");
  EXPECT_EQ(Describe(*FindMemvar("NAME")), "\"new\"");
  EXPECT_EQ(Run("NAME"), "\"ROSSI\"");      // the field still wins when read
  EXPECT_EQ(Run("AGE += 2"), "N42 i10.0");  // reads the field, writes a memvar
  EXPECT_EQ(Describe(tables_.field(customers_, 2)), "N40 i10.0");
  EXPECT_EQ(Describe(*FindMemvar("AGE")), "N42 i10.0");
  EXPECT_EQ(Run("X := Y := 2"), "N2 i10.0");
  EXPECT_EQ(Run("X + Y"), "N4 i10.0");
}

TEST_F(NamesTest, FieldAssignmentThroughAliases) {
  // FIELD-> and alias forms write the field itself, unlike a bare name. Postfix ++ yields the old
  // 41 and stores 42.
  EXPECT_EQ(Run("FIELD->AGE := 41"), "N41 i10.0");
  EXPECT_EQ(Describe(tables_.field(customers_, 2)), "N41 i10.0");
  EXPECT_EQ(Run("orders->QTY *= 2"), "N6 i10.0");
  EXPECT_EQ(Describe(tables_.field(orders_, 2)), "N6 i10.0");
  EXPECT_EQ(Run("CUST->AGE++"), "N41 i10.0");
  EXPECT_EQ(Describe(tables_.field(customers_, 2)), "N42 i10.0");
  EXPECT_EQ(Run("_FIELD->NAME"), "\"ROSSI\"");
}

TEST_F(NamesTest, AliasForms) {
  MemvarSet("WHICH", Value("ORDERS"));
  EXPECT_EQ(Run("ORDERS->NAME"), "\"ORD1\"");
  EXPECT_EQ(Run("orders->name"), "\"ORD1\"");
  // A number picks the area directly, and a parenthesised expression may yield either an alias
  // text or an area number.
  EXPECT_EQ(Run("2->NAME"), "\"ORD1\"");
  EXPECT_EQ(Run("(WHICH)->QTY"), "N3 i10.0");
  EXPECT_EQ(Run("(1+1)->QTY"), "N3 i10.0");
  // Inside ALIAS->(...), names resolve in that area, while CUST->NAME still reaches the other one.
  EXPECT_EQ(Run("ORDERS->(NAME + STR_ORDER())"), "E12/1001 STR_ORDER");
  EXPECT_EQ(Run("ORDERS->(NAME + \"/\" + CUST->NAME)"), "\"ORD1/ROSSI\"");
  EXPECT_EQ(tables_.CurrentArea(), customers_);  // the area comes back after ALIAS->(expr)
  EXPECT_EQ(Run("(WHICH)->(QTY * 2)"), "N6 i10.0");
  EXPECT_EQ(Run("SELECT()"), "N1 i10.0");
  EXPECT_EQ(Run("SELECT(\"orders\")"), "N2 i10.0");
}

TEST_F(NamesTest, FieldFunctions) {
  EXPECT_EQ(Run("FCOUNT()"), "N2 i10.0");
  // FIELDNAME past the last field gives empty text. FIELDPOS ignores case and gives 0 for unknown
  // names, and FIELDPUT returns what it wrote or NIL for position 0.
  EXPECT_EQ(Run("FIELDNAME(2) + \"/\" + FIELDNAME(3)"), "\"AGE/\"");
  EXPECT_EQ(Run("FIELDPOS(\"age\")"), "N2 i10.0");
  EXPECT_EQ(Run("FIELDPOS(\"nosuch\")"), "N0 i10.0");
  EXPECT_EQ(Run("FIELDGET(1)"), "\"ROSSI\"");
  EXPECT_EQ(Run("FIELDGET(9)"), "NIL");
  EXPECT_EQ(Run("FIELDPUT(2, 50)"), "N50 i10.0");
  EXPECT_EQ(Describe(tables_.field(customers_, 2)), "N50 i10.0");
  EXPECT_EQ(Run("FIELDPUT(0, 50)"), "NIL");
  SetFieldAccess(nullptr);
  // Without a field interface, each of these functions gives 0.
  EXPECT_EQ(Run("FCOUNT() + FIELDPOS(\"AGE\") + SELECT()"), "N0 i10.0");
}

TEST_F(NamesTest, MissingNamesAndAliases) {
  // A missing name is reported in upper case, retryable, not substitutable and without arguments.
  EXPECT_EQ(Run("NOSUCH"), "E14/1003 NOSUCH");
  EXPECT_TRUE(raised_.back()->can_retry);
  EXPECT_FALSE(raised_.back()->can_substitute);
  EXPECT_TRUE(raised_.back()->args.IsNil());
  EXPECT_EQ(Run("nosuch"), "E14/1003 NOSUCH");
  EXPECT_EQ(Run("NOALIAS->X"), "E15/1002 NOALIAS");
  EXPECT_TRUE(raised_.back()->can_retry);
  // A known alias or a bare area number without the field raises the missing-variable error, not
  // an alias error.
  EXPECT_EQ(Run("CUST->QTY"), "E14/1003 QTY");
  EXPECT_EQ(Run("9->NAME"), "E14/1003 NAME");
  EXPECT_EQ(Run("M->AGE"), "E14/1003 AGE");
  EXPECT_EQ(Run("FIELD->NOSUCH"), "E14/1003 NOSUCH");
  SetFieldAccess(nullptr);
  // With no interface, FIELD-> reports the field missing while a named alias is reported as
  // unknown.
  EXPECT_EQ(Run("FIELD->NAME"), "E14/1003 NAME");
  EXPECT_EQ(Run("CUST->NAME"), "E15/1002 CUST");
}

TEST_F(NamesTest, RetryReadsAgainAfterTheHandlerFixedIt) {
  // The handler defines LATE from the error's try count and answers true, so the retried lookup
  // finds 1, the run gives 2, and only one error is recorded.
  handler_ = [](const base::ErrorRef& e) {
    MemvarSet("LATE", Value::Int(e->tries));
    return Value(true);
  };
  EXPECT_EQ(Run("LATE + 1"), "N2 i10.0");
  EXPECT_EQ(raised_.size(), 1u);

  int calls = 0;
  // Three answers of true are needed before LATER exists, so it reads 3.
  handler_ = [&calls](const base::ErrorRef& e) {
    if (++calls == 3) {
      MemvarSet("LATER", Value::Int(e->tries));
    }
    return Value(true);
  };
  EXPECT_EQ(Run("LATER"), "N3 i10.0");  // the same error object, TRIES counting up
}

TEST_F(NamesTest, ListElementsReadAndWrite) {
  EXPECT_EQ(Run("A := {1, {2, 3}}"), "{N1 i10.0, {N2 i10.0, N3 i10.0}}");
  EXPECT_EQ(Run("A[2, 1] := 20"), "N20 i10.0");
  EXPECT_EQ(Run("A[2][2] += 10"), "N13 i10.0");
  // Postfix ++ yields 1 before the right operand reads the stored 2.
  EXPECT_EQ(Run("A[1]++ + A[1]"), "N3 i10.0");
  // B refers to the same list as A, so writing B[1] changes A[1].
  EXPECT_EQ(Run("B := A"), "{N2 i10.0, {N20 i10.0, N13 i10.0}}");
  EXPECT_EQ(Run("B[1] := 100"), "N100 i10.0");
  EXPECT_EQ(Run("A[1]"), "N100 i10.0");  // lists are shared
  EXPECT_EQ(Run("A[2.7, 1]"), "N20 i10.0");
  // A read out of range lists the list and the index, while a write at 0 lists only the index.
  EXPECT_EQ(Run("A[3]"), "E2/1132 array access");
  EXPECT_EQ(Describe(raised_.back()->args), "{{N100 i10.0, {N20 i10.0, N13 i10.0}}, N3 i10.0}");
  EXPECT_EQ(Run("A[0] := 1"), "E2/1133 array assign");
  EXPECT_EQ(Describe(raised_.back()->args), "{N0 i10.0}");
  EXPECT_EQ(Run("A[-1]"), "E2/1132 array access");
  // A non-numeric index on a list can be substituted, but indexing a non-list cannot.
  EXPECT_EQ(Run("A[\"x\"]"), "E1/1068 array access");
  EXPECT_TRUE(raised_.back()->can_substitute);
  EXPECT_EQ(Run("(N := 5, N[1])"), "E1/1068 array access");
  EXPECT_FALSE(raised_.back()->can_substitute);
  EXPECT_EQ(Run("(N := 5, N[1] := 2)"), "E1/1069 array assign");
}

TEST_F(NamesTest, ParametersShadowFieldsAndVariables) {
  MemvarSet("P", Value("memvar"));
  // Parameters shadow the field NAME and the memory variable P. Writes to X stay in the block, and
  // postfix X++ yields 5.
  EXPECT_EQ(Run("EVAL({|NAME, P| NAME + P}, \"a\", \"b\")"), "\"ab\"");
  EXPECT_EQ(Run("EVAL({|X| X := X * 2, X + 1}, 5)"), "N11 i10.0");
  EXPECT_EQ(Run("EVAL({|X| X++}, 5)"), "N5 i10.0");
  EXPECT_EQ(Run("P"), "\"memvar\"");
}

TEST_F(NamesTest, AssignmentsInsideBlocksSeeVariablesAtEvaluation) {
  // The block compiles before COUNT exists; names resolve when the block runs. Unparenthesised,
  // the comma list is rejected, while in parentheses both calls run and COUNT reaches 2.
  EXPECT_EQ(Run("B := {|| COUNT := COUNT + 1}"), "BLOCK");
  MemvarSet("COUNT", Value::Int(0));
  EXPECT_EQ(Run("EVAL(B), EVAL(B), COUNT"), "E7/1449 &");
  EXPECT_EQ(Run("(EVAL(B), EVAL(B), COUNT)"), "N2 i10.0");
}

}  // namespace
}  // namespace tavix::rt::expr
