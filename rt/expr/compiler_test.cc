// The compiler's entry points: TYPE() in all its answers, the handler contract
// through EvalText, compiled expressions kept and evaluated again, and blocks
// from texts.
#include "rt/expr/compiler.h"

#include "rt/expr/expr_testutil.h"
#include "rt/expr/memvar.h"
#include "rt/expr/registry.h"

namespace tavix::rt::expr {
namespace {

using base::Value;
using testing::Describe;
using testing::ExprTest;

class CompilerTest : public ExprTest {};

TEST_F(CompilerTest, TypeAnswers) {
  tables_.AddArea("T", {{"NAME", Value("x")}, {"NOTES", base::Memo{"m"}}});
  MemvarSet("N", Value::Int(1));
  MemvarSet("S", Value("s"));
  MemvarSet("ARR", Value::NewList({Value::Int(1)}));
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
  EXPECT_EQ(Run("TYPE(\"A := 5\")"), "\"N\"");
  EXPECT_EQ(Describe(*FindMemvar("A")),
            "N5 i10.0");  // TYPE evaluates with side effects
  EXPECT_EQ(Run("TYPE(5)"), "E1/1121 TYPE");
  EXPECT_TRUE(raised_.back()->can_substitute);
}

TEST_F(CompilerTest, HandlerSubstituteForDivisionByZero) {
  // The program's own handler answers 0 to a zero divisor: dividing by zero
  // gives 0.
  handler_ = [](const base::ErrorRef& e) {
    return e->gen_code == base::gen::kZeroDiv ? Value::Int(0) : Value();
  };
  MemvarSet("Z", Value::Int(0));
  EXPECT_EQ(Run("10 / Z + 1"), "N1 i10.0");
  EXPECT_EQ(Run("STR(10 / Z)"), "\"         0\"");
  ASSERT_EQ(raised_.size(), 2u);
  EXPECT_EQ(raised_[0]->description, "Zero divisor");
  EXPECT_EQ(Describe(raised_[0]->args), "{N10 i10.0, N0 i10.0}");
}

TEST_F(CompilerTest, CompiledExpressionIsABlockWithItsSource) {
  tables_.AddArea("T", {{"NAME", Value("rossi")}});
  auto r = Compile("UPPER(NAME) + \"!\"");
  ASSERT_TRUE(r.ok());
  Value kept = base::BlockRef(r.value());
  EXPECT_EQ(kept.block()->Source(), "UPPER(NAME) + \"!\"");
  EXPECT_EQ(Describe(base::Eval(kept)), "\"ROSSI!\"");
  tables_.field(1, 1) = Value("bianchi");
  EXPECT_EQ(Describe(base::Eval(kept)), "\"BIANCHI!\"");
  EXPECT_EQ(tables_.field_reads, 2);
}

TEST_F(CompilerTest, KeyBlockOfTheIndexBuild) {
  tables_.AddArea("T", {{"CODE", Value("A1")}});
  int calls = 0;
  Register("INDEXBAR", [&calls](std::span<const Value> args) {
    ++calls;
    return args.empty() ? Value() : args[0];
  });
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
  EXPECT_EQ(Describe(block.value()->Eval({})), "\"  \"");
  tables_.field(1, 1) = base::Memo{"text"};
  EXPECT_EQ(Describe(block.value()->Eval({})), "\"Si\"");
}

TEST_F(CompilerTest, TypedCommandCanCallAnyRegisteredFunctionAndFields) {
  tables_.AddArea("T", {{"QTY", Value::Int(3)}});
  Register("OUTLOG", [](std::span<const Value>) { return Value(true); });
  EXPECT_TRUE(Exists("outlog"));
  auto block = CompileBlock("{||" + std::string("FIELD->QTY := QTY * 2, OUTLOG()") + "}");
  ASSERT_TRUE(block.ok());
  EXPECT_EQ(Describe(block.value()->Eval({})), ".T.");
  EXPECT_EQ(Describe(tables_.field(1, 1)), "N6 i10.0");
}

}  // namespace
}  // namespace tavix::rt::expr
