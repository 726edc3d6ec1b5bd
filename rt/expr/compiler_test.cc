// The compiler's entry points: TYPE() in all its answers, the handler contract
// through EvalText, compiled expressions kept and evaluated again, blocks
// from texts, and the read-only compile of texts read from files.
#include "rt/expr/compiler.h"

#include <new>

#include "rt/expr/expr_testutil.h"
#include "rt/expr/memvar.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr {
namespace {

using base::Value;
using testing::Describe;
using testing::ExprTest;

// Inherits the fixture from expr_testutil: fake tables, cleared memory variables, and an error
// block that records each error in raised_.
class CompilerTest : public ExprTest {};

TEST_F(CompilerTest, TypeAnswers) {
  tables_.AddArea("T", {{"NAME", Value("x")}, {"NOTES", base::Memo{"m"}}});
  MemvarSet("N", Value::Int(1));
  MemvarSet("S", Value("s"));
  MemvarSet("ARR", Value::NewList({Value::Int(1)}));
  // "NOSUCHFUNC()" is "U" because it is not registered, while "ALLTRIM(S)" is "UI" because it is
  // registered but outside the core list. "STOD(\"20240101\")" evaluates to "D", since a constant
  // call is folded away and no longer listed. "STOD(S)" still calls STOD and so answers "UI".
  struct Case {
    const char* text;
    const char* type;
  } cases[] = {
      {"NOSUCH", "U"},
      {"NOALIAS->X", "U"},
      {"NOSUCHFUNC()", "U"},
      {"NIL", "U"},
      {"", "UE"},
      {"1+", "UE"},
      {"N+S", "UE"},
      {"ARR[5]", "UE"},
      {"1/0", "UE"},
      {"ALLTRIM(S)", "UI"},
      {"PADR(S, 3) + NOSUCH", "UI"},
      {"STOD(\"20240101\")", "D"},
      {"STOD(S)", "UI"},
      {"{|| NOSUCH}", "B"},
      {"NAME", "C"},
      {"NOTES", "M"},
      {"UPPER(NAME) + \"x\"", "C"},
      {"N > 0", "L"},
      {"ARR", "A"},
      {"DATE()", "D"},
      {"IIF(N > 0, 1, \"a\")", "N"},
      {"EVAL({|| 5})", "N"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TYPE(c.text), c.type) << c.text;
  }
  // Run goes through EvalText, so here TYPE is called as a function from inside an expression. The
  // assignment inside the text really happens, as the next check on A shows.
  EXPECT_EQ(Run("TYPE(\"A := 5\")"), "\"N\"");
  EXPECT_EQ(Describe(*FindMemvar("A")),
            "N5 i10.0");  // TYPE evaluates with side effects
  // A non-text argument raises gen 1, subcode 1121, with operation TYPE, and that error can be
  // substituted.
  EXPECT_EQ(Run("TYPE(5)"), "E1/1121 TYPE");
  EXPECT_TRUE(raised_.back()->can_substitute);
}

TEST_F(CompilerTest, HandlerSubstituteForDivisionByZero) {
  // The program's own handler answers 0 to a zero divisor: dividing by zero
  // gives 0.
  handler_ = [](const base::ErrorRef& e) {
    // Any error other than a zero divisor answers NIL.
    return e->gen_code == base::gen::kZeroDiv ? Value::Int(0) : Value();
  };
  MemvarSet("Z", Value::Int(0));
  // 10 / Z raises, the handler answers 0, and 0 + 1 gives 1.
  EXPECT_EQ(Run("10 / Z + 1"), "N1 i10.0");
  // STR pads the substituted 0 to a width of 10.
  EXPECT_EQ(Run("STR(10 / Z)"), "\"         0\"");
  ASSERT_EQ(raised_.size(), 2u);
  EXPECT_EQ(raised_[0]->description, "Zero divisor");
  // The recorded arguments are the two operands of the failed division.
  EXPECT_EQ(Describe(raised_[0]->args), "{N10 i10.0, N0 i10.0}");
}

TEST_F(CompilerTest, CompiledExpressionIsABlockWithItsSource) {
  tables_.AddArea("T", {{"NAME", Value("rossi")}});
  auto r = Compile("UPPER(NAME) + \"!\"");
  ASSERT_TRUE(r.ok());
  // The compiled expression is kept in a Value as a block, and its source text stays with it.
  Value kept = base::BlockRef(r.value());
  EXPECT_EQ(kept.block()->Source(), "UPPER(NAME) + \"!\"");
  EXPECT_EQ(Describe(base::Eval(kept)), "\"ROSSI!\"");
  tables_.field(1, 1) = Value("bianchi");
  EXPECT_EQ(Describe(base::Eval(kept)), "\"BIANCHI!\"");
  // One field read per evaluation: the kept expression reads the field afresh each time rather
  // than caching the value.
  EXPECT_EQ(tables_.field_reads, 2);
}

TEST_F(CompilerTest, KeyBlockOfTheIndexBuild) {
  tables_.AddArea("T", {{"CODE", Value("A1")}});
  int calls = 0;
  Register("INDEXBAR", Capability::kAnyEffect, [&calls](std::span<const Value> args) {
    ++calls;
    return args.empty() ? Value() : args[0];
  });
  // The parameter wsave is never used, and Eval({}) leaves it NIL. The extra parentheses and the
  // lowercase field name must still compile.
  auto block = CompileBlock("{ |wsave| IndexBar( (UPPER(code)) ) }");
  ASSERT_TRUE(block.ok());
  EXPECT_EQ(Describe(block.value()->Eval({})), "\"A1\"");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(block.value()->Source(), "{ |wsave| IndexBar( (UPPER(code)) ) }");
}

TEST_F(CompilerTest, MemoColumnBlock) {
  tables_.AddArea("CLIENTI", {{"NOTE", base::Memo{""}}});
  auto block = CompileBlock("{||if(empty(CLIENTI->NOTE),'  ','Si')}");
  ASSERT_TRUE(block.ok());
  // The memo is empty, so EMPTY is true and IF answers two spaces.
  EXPECT_EQ(Describe(block.value()->Eval({})), "\"  \"");
  tables_.field(1, 1) = base::Memo{"text"};
  EXPECT_EQ(Describe(block.value()->Eval({})), "\"Si\"");
}

TEST_F(CompilerTest, TypedCommandCanCallAnyRegisteredFunctionAndFields) {
  tables_.AddArea("T", {{"QTY", Value::Int(3)}});
  Register("OUTLOG", Capability::kAnyEffect, [](std::span<const Value>) { return Value(true); });
  // The name lookup ignores case: OUTLOG is found as "outlog".
  EXPECT_TRUE(Exists("outlog"));
  auto block = CompileBlock("{||" + std::string("FIELD->QTY := QTY * 2, OUTLOG()") + "}");
  ASSERT_TRUE(block.ok());
  // The block's value is its last expression, OUTLOG()'s .T., and the assignment before it doubles
  // QTY from 3 to 6.
  EXPECT_EQ(Describe(block.value()->Eval({})), ".T.");
  EXPECT_EQ(Describe(tables_.field(1, 1)), "N6 i10.0");
}

// Texts read from files compile with read-only functions only: each refused text names what
// it refused and where, the accepted ones read fields and compute as the operator's do.
TEST_F(CompilerTest, ReadOnlyCompileRefusesWhatChangesAnything) {
  tables_.AddArea("T", {{"NAME", Value("rossi")}, {"BORN", base::Date{2451545}}});
  int wipes = 0;
  Register("WIPE_T", Capability::kAnyEffect, [&wipes](std::span<const Value>) {
    ++wipes;
    return Value(true);
  });
  // M holds a text that would call WIPE_T, and a macro could reach it. The refused cases below
  // include two macros.
  MemvarSet("M", Value("WIPE_T()"));
  struct Refused {
    const char* text;
    const char* message;
  } refused[] = {
      {"WIPE_T()", "column 1: WIPE_T() is not a read-only function"},
      {"UPPER(NAME) + IIF(WIPE_T(), 'a', 'b')", "column 19: WIPE_T() is not a read-only function"},
      {"{|| WIPE_T()}", "column 5: WIPE_T() is not a read-only function"},
      {"FIELDPUT(1, 'x')", "column 1: FIELDPUT() is not a read-only function"},
      {"EVAL({|| 1})", "column 1: EVAL() is not a read-only function"},
      {"TYPE('WIPE_T()')", "column 1: TYPE() is not a read-only function"},
      {"NOSUCH_T(NAME)", "column 1: NOSUCH_T() is not a known function"},
      {"NAME := 'x'", "column 6: an assignment is not allowed"},
      {"LEN(M += 'x')", "column 7: an assignment is not allowed"},
      {"++M", "column 1: ++ and -- are not allowed"},
      {"&M", "column 1: a macro (&) is not allowed"},
      {"&(M) + NAME", "column 1: a macro (&) is not allowed"},
      {"{|| 1}:EVAL()", "column 7: a message (:) is not allowed"},
  };
  for (const Refused& r : refused) {
    auto compiled = Compile(r.text, Calls::kReadOnly);
    ASSERT_FALSE(compiled.ok()) << r.text;
    EXPECT_EQ(compiled.status().message(),
              std::string(r.message) + "; an expression read from a file may only read")
        << r.text;
    // Every refused text still compiles for the operator, so only the read-only mode refuses it.
    EXPECT_TRUE(Compile(r.text).ok()) << r.text << ": the operator may type it";
  }
  // Zero calls proves that refusing a text never runs any of it.
  EXPECT_EQ(wipes, 0);
  for (const char* text : {"UPPER(NAME) + DTOS(BORN)", "IIF(EMPTY(NAME), 'x', LEFT(NAME, 2))",
                           "STR(YEAR(BORN), 4) + DESCEND(NAME)", "FIELDGET(1)", "T->NAME"}) {
    auto compiled = Compile(text, Calls::kReadOnly);
    ASSERT_TRUE(compiled.ok()) << text << ": " << compiled.status().message();
    // Accepted texts must give the same value as an ordinary evaluation.
    EXPECT_EQ(Describe((*compiled)->Evaluate()), Describe(EvalText(text))) << text;
  }
}

// A read-only compile is checked again when the call runs: a name registered anew with
// effects is refused as an unknown function, not called.
TEST_F(CompilerTest, ReadOnlyCallOfAFunctionRegisteredAgainWithEffects) {
  int calls = 0;
  Register("SWAPPED_T", Capability::kReadOnly, [&calls](std::span<const Value>) {
    ++calls;
    return Value::Int(1);
  });
  auto compiled = Compile("SWAPPED_T() + 1", Calls::kReadOnly);
  ASSERT_TRUE(compiled.ok());
  EXPECT_EQ(Describe((*compiled)->Evaluate()), "N2 i10.0");
  // Registering the same name again, now with effects, changes what the expression compiled
  // earlier may call.
  Register("SWAPPED_T", Capability::kAnyEffect, [&calls](std::span<const Value>) {
    ++calls;
    return Value::Int(1);
  });
  EXPECT_THROW((*compiled)->Evaluate(), testing::Raised);
  ASSERT_FALSE(raised_.empty());
  EXPECT_EQ(raised_.back()->sub_code, 1001);
  EXPECT_EQ(raised_.back()->operation, "SWAPPED_T");
  // The refused second call never reached the function, so only the first evaluation counted.
  EXPECT_EQ(calls, 1);
}

// Memory running out inside an evaluation (std::bad_alloc) is raised once, where the
// evaluation began, as BASE/1452 through the error block; nested evaluations pass it on.
TEST_F(CompilerTest, MemoryRunningOutIsRaisedWhereTheEvaluationBegan) {
  Register("NOMEMORY_T", Capability::kAnyEffect,
           [](std::span<const Value>) -> Value { throw std::bad_alloc(); });
  // The failure happens inside a nested EVAL but is raised once, as gen 11, subcode 1452, with an
  // empty operation.
  EXPECT_EQ(Run("1 + EVAL({|| LEN(NOMEMORY_T())})"), "E11/1452 ");
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0]->description, "Memory low: out of memory");
  auto block = CompileBlock("{|x| AADD(x, NOMEMORY_T())}");
  ASSERT_TRUE(block.ok());
  // The substitute is ignored because this error cannot be substituted, so the error block throws
  // Raised instead.
  substitute_ = Value("not used");  // not substitutable: the handler must leave
  const Value list = Value::NewList();
  EXPECT_THROW((*block)->Eval(std::span<const Value>(&list, 1)), testing::Raised);
  // The second failure adds exactly one more recorded error.
  EXPECT_EQ(raised_.size(), 2u);
}

}  // namespace
}  // namespace tavix::rt::expr
