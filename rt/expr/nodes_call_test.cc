// Calls, blocks, PCOUNT, macros, messages and the recursion limit.
#include "rt/expr/compiler.h"
#include "rt/expr/eval_limits.h"
#include "rt/expr/expr_testutil.h"
#include "rt/expr/memvar.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr {
namespace {

using base::Value;
using testing::Describe;
using testing::ExprTest;

using CallsTest = ExprTest;

// Tests how compiled expressions call functions, blocks and macros. It covers an undefined
// function raising with its arguments and taking a substituted result, and functions found by name
// at each evaluation. It also covers blocks with missing or extra arguments and captured
// parameters, macros that compile variable text, and depth and budget limits that end in an error
// without harming later runs. Each case passes text to the fixture's Run, which gives either a
// described value or the raised error, and reads raised_ for that error's details.
TEST_F(CallsTest, UnknownFunctionRaisesAtTheCallWithItsArguments) {
  EXPECT_EQ(Run("1 + NOSUCHFN(2, , \"x\")"), "E12/1001 NOSUCHFN");
  const auto& e = *raised_.back();
  EXPECT_EQ(e.description, "Undefined function");
  // The empty middle argument reaches the error as NIL, so the argument list keeps all three
  // positions in order.
  EXPECT_EQ(Describe(e.args), "{N2 i10.0, NIL, \"x\"}");
  EXPECT_TRUE(e.can_substitute);
  // Once substitute_ is set, the raise is answered with 41, which stands in for the call's result,
  // so 1 + 41 gives 42. A call with no arguments carries NIL, not an empty list.
  substitute_ = Value::Int(41);
  EXPECT_EQ(Run("1 + NOSUCHFN()"), "N42 i10.0");
  EXPECT_TRUE(raised_.back()->args.IsNil());
}

TEST_F(CallsTest, FunctionsRegisteredAfterCompilingAreFound) {
  // Compiling succeeds while LATEFN is unknown, because the name is looked up at each evaluation.
  // Registering it afterwards, then replacing it under another case, moves the result from 3 * 2
  // to 10 * 2.
  auto compiled = Compile("LATEFN(3) * 2");
  ASSERT_TRUE(compiled.ok());
  Register("latefn", Capability::kAnyEffect, [](std::span<const Value> args) { return args[0]; });
  EXPECT_EQ(Describe(compiled.value()->Evaluate()), "N6 i10.0");
  Register("LATEFN", Capability::kAnyEffect, [](std::span<const Value>) { return Value::Int(10); });
  EXPECT_EQ(Describe(compiled.value()->Evaluate()), "N20 i10.0");
  EXPECT_TRUE(Exists("LateFn"));
  EXPECT_FALSE(Exists("NEVERREGISTERED"));
}

TEST_F(CallsTest, ArgumentSlotsAndCounts) {
  std::vector<size_t> counts;
  Register("COUNTARGS", Capability::kAnyEffect, [&counts](std::span<const Value> args) {
    counts.push_back(args.size());
    return Value();
  });
  Run("COUNTARGS()");
  // A lone comma makes two empty slots, and so does a trailing comma after one argument, while
  // empty parentheses pass none.
  Run("COUNTARGS(,)");
  Run("COUNTARGS(1, )");
  Run("COUNTARGS(1, 2, 3, 4, 5, 6)");
  EXPECT_EQ(counts, (std::vector<size_t>{0, 2, 2, 6}));
}

TEST_F(CallsTest, Blocks) {
  // Arguments beyond the parameters are dropped and missing ones read as NIL. PCOUNT reports the
  // arguments actually passed, and outside any block it gives 0.
  EXPECT_EQ(Run("EVAL({|a, b| a}, 1, 2, 3)"), "N1 i10.0");
  EXPECT_EQ(Run("EVAL({|a, b| b})"), "NIL");
  EXPECT_EQ(Run("EVAL({|a, b| PCOUNT()}, 1, 2, 3)"), "N3 i10.0");
  EXPECT_EQ(Run("PCOUNT()"), "N0 i10.0");
  // A comma-list body yields its last value.
  EXPECT_EQ(Run("EVAL({|| 1, 2, 3})"), "N3 i10.0");
  // The inner block keeps x from the outer call, so it still adds 10 + 5 after that call has
  // returned.
  EXPECT_EQ(Run("EVAL(EVAL({|x| {|y| x + y}}, 10), 5)"), "N15 i10.0");
  // An unparenthesised top-level comma list fails to compile with the same error a bad macro
  // gives. In parentheses it runs left to right, and B stays set for the next run, where it
  // receives EVAL as a message.
  EXPECT_EQ(Run("B := {|x| x * 2}, EVAL(B, 4)"), "E7/1449 &");
  EXPECT_EQ(Run("(B := {|x| x * 2}, EVAL(B, 4))"), "N8 i10.0");
  EXPECT_EQ(Run("B:EVAL(5)"), "N10 i10.0");
  // EVAL of a non-block raises the same kind of error as a message sent to the wrong receiver.
  EXPECT_EQ(Run("EVAL(5)"), "E13/1004 EVAL");
  EXPECT_EQ(Run("VALTYPE({|| 1})"), "\"B\"");
  Value b = EvalText("{|x| x + 1}");
  ASSERT_TRUE(b.IsBlock());
  EXPECT_EQ(b.block()->Source(), "{|x| x + 1}");
}

TEST_F(CallsTest, BlockSeesListArgumentsShared) {
  // The list reaches the block by reference, so the element assigned inside is seen through A
  // afterwards.
  EXPECT_EQ(Run("(A := {1}, EVAL({|l| l[1] := 9}, A), A[1])"), "N9 i10.0");
}

TEST_F(CallsTest, CompileBlockBindsParameters) {
  // The block compiles before INDEXBAR_T exists. Its parameter binds to the first value passed to
  // Eval, and text that is not a block, or a block whose body fails, is rejected.
  auto block = CompileBlock("{ |wsave| INDEXBAR_T( (wsave) ) }");
  ASSERT_TRUE(block.ok()) << block.status().message();
  Register("INDEXBAR_T", Capability::kAnyEffect,
           [](std::span<const Value> args) { return args[0]; });
  Value arg("key");
  EXPECT_EQ(Describe(block.value()->Eval(std::span<const Value>(&arg, 1))), "\"key\"");
  EXPECT_FALSE(CompileBlock("1 + 2").ok());
  EXPECT_FALSE(CompileBlock("{|| 1 +}").ok());
}

TEST_F(CallsTest, Macros) {
  MemvarSet("CEXPR", Value("1 + 2"));
  MemvarSet("CNAME", Value("CEXPR"));
  MemvarSet("CBAD", Value("1 +"));
  MemvarSet("NUM", Value::Int(5));
  // The macro compiles CEXPR's text, giving (1 + 2) * 2. A parenthesised operand names the
  // variable by value, and &(CNAME) goes one level only, yielding CEXPR's text uncompiled.
  EXPECT_EQ(Run("&CEXPR * 2"), "N6 i10.0");
  EXPECT_EQ(Run("&(\"NUM\") + 1"), "N6 i10.0");
  EXPECT_EQ(Run("&(CNAME)"), "\"1 + 2\"");
  // Uncompilable text, a non-text variable and a missing variable each raise their own error.
  EXPECT_EQ(Run("&CBAD"), "E7/1449 &");
  EXPECT_EQ(Run("&NUM"), "E1/1065 &");
  EXPECT_EQ(Run("&NOVAR"), "E14/1003 NOVAR");
}

TEST_F(CallsTest, MessagesToTheWrongReceiver) {
  EXPECT_EQ(Run("(X := 5, X:LEN)"), "E13/1004 LEN");
  EXPECT_TRUE(raised_.back()->can_substitute);
}

TEST_F(CallsTest, RunawayRecursionStopsWithAnError) {
  // A block that evaluates itself keeps nesting until the depth limit raises.
  EXPECT_EQ(Run("(B := {|| EVAL(B)}, EVAL(B))"), "E8/1450 ");
  // A macro that compiles itself ends in its compiler, which finds the stack too deep.
  EXPECT_EQ(Run("(CX := \"&CX\", &CX)"), "E7/1449 &");
  EXPECT_NE(raised_.back()->description.find("too complex"), std::string::npos);
  EXPECT_EQ(Run("1 + 1"), "N2 i10.0");  // later evaluations start afresh
}

TEST_F(CallsTest, BudgetStopsLongEvaluations) {
  // A budget of 50 stops a thousand block calls. With -1, the same thousand calls complete.
  SetEvaluationBudget(50);
  EXPECT_EQ(Run("AEVAL(ARRAY(1000), {|| 1})"), "E31/1451 ");
  SetEvaluationBudget(100);
  EXPECT_EQ(Run("LEN(ACLONE(ARRAY(50000, 2)))"), "E31/1451 ");  // native work counts too
  SetEvaluationBudget(-1);
  EXPECT_EQ(Run("LEN(AEVAL(ARRAY(1000), {|| 1}))"), "N1000 i10.0");
}

}  // namespace
}  // namespace tavix::rt::expr
