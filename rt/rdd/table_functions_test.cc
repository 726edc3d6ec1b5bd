// Expressions reaching real tables: field names, alias forms, the table functions by name,
// and the errors a field store raises, evaluated by the compiler over the work areas.
#include "rt/rdd/table_functions.h"

#include <gtest/gtest.h>

#include "rt/base/error.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/expr/compiler.h"
#include "rt/os/memory_fs.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/rdd_testutil.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd {
namespace {

using base::Value;

// The test's error block throws this to carry the raised error object out of the evaluation to the
// test's catch.
struct Raised {
  base::ErrorRef error;
};

class TableFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::ResetSettings();
    previous_fs_ = WorkAreas::Get().SetFileSystem(&fs_);
    DBCLOSEALL();
    InstallTableFunctions();
    // Every raised error becomes a thrown Raised holding the error object from a[0], so a test can
    // inspect its codes.
    previous_block_ =
        base::SetErrorBlock(Value(base::MakeBlock([](std::span<const Value> a) -> Value {
          throw Raised{std::static_pointer_cast<base::ErrorObject>(a[0].object())};
        })));
    // Three records whose amounts are 12.5 times the record number: 12.50, 25.00 and 37.50.
    ASSERT_TRUE(DbfTable::Create(fs_, "CLI", testing::NameAmountFields()).ok());
    ASSERT_TRUE(DBUSEAREA(true, "", "CLI", "", /*shared=*/false));
    for (const char* name : {"ROSSI", "BIANCHI", "VERDI"}) {
      DBAPPEND();
      FIELDPUT(1, Value(name));
      FIELDPUT(2, Value::Dbl(12.5 * RECNO(), 2));
    }
    DBGOTOP();
  }
  void TearDown() override {
    // Puts back what SetUp changed, so later tests start with the earlier error block, file system
    // and default settings.
    base::SetErrorBlock(previous_block_);
    DBCLOSEALL();
    WorkAreas::Get().SetFileSystem(previous_fs_);
    base::ResetSettings();
  }
  // The value's text as the default text form shows it.
  static std::string Eval(std::string_view text) {
    // Numbers use the default number text, which right-aligns integers such as RECNO() in 10
    // columns.
    Value v = expr::EvalText(text);
    if (v.IsNumber()) {
      return base::DefaultNumberText(v.number());
    }
    if (v.IsLogical()) {
      return v.logical() ? ".T." : ".F.";
    }
    // Values of any other type show as "?".
    return v.IsText() ? v.text() : v.IsNil() ? "NIL" : "?";
  }

  os::MemoryFileSystem fs_;
  os::FileSystem* previous_fs_ = nullptr;
  Value previous_block_;
};

TEST_F(TableFunctionsTest, NamesAliasesAndFunctionsReachTheTable) {
  // RECSIZE 19 is the deletion flag byte plus NAME's 10 and AMOUNT's 8.
  const std::pair<const char*, const char*> cases[] = {
      {"NAME", "ROSSI     "},
      {"cli->amount", "   12.50"},
      {"FIELD->NAME", "ROSSI     "},
      {"STR(AMOUNT)", "   12.50"},
      {"RECNO()", "         1"},
      {"LASTREC()", "         3"},
      {"ALIAS()", "CLI"},
      {"USED()", ".T."},
      {"SELECT('cli')", "         1"},
      {"FIELDPOS('AMOUNT')", "         2"},
      {"FCOUNT()", "         2"},
      {"DBF()", "CLI"},
      {"RDDNAME()", "DBFNTX"},
      {"HEADER()", "        98"},
      {"RECSIZE()", "        19"},
  };
  for (auto [text, want] : cases) {
    EXPECT_EQ(Eval(text), want) << text;
  }
  // From record 1, DBSKIP(2) lands on the last record, VERDI; one more skip passes the end.
  EXPECT_EQ(Eval("DBSKIP(2)"), "NIL");
  EXPECT_EQ(Eval("NAME"), "VERDI     ");
  EXPECT_EQ(Eval("DBSKIP()"), "NIL");
  EXPECT_EQ(Eval("EOF()"), ".T.");
  // At end of file the fields read as blanks of their widths.
  EXPECT_EQ(Eval("NAME"), "          ");  // the phantom record
  EXPECT_EQ(Eval("DBGOTO(2)"), "NIL");
  EXPECT_EQ(Eval("CLI->(RECNO())"), "         2");
  // Record 2: BIANCHI padded to 10 and turned to upper case, then 25.00 right-aligned in 12
  // columns.
  EXPECT_EQ(Eval("UPPER(NAME)+STR(AMOUNT,12,2)"), "BIANCHI          25.00");
}

TEST_F(TableFunctionsTest, StoresAndChangesThroughExpressions) {
  Eval("FIELD->NAME := 'NERI'");
  EXPECT_EQ(Eval("NAME"), "NERI      ");
  Eval("DBDELETE()");
  EXPECT_EQ(Eval("DELETED()"), ".T.");
  Eval("DBRECALL()");
  Eval("DBAPPEND()");
  EXPECT_EQ(Eval("RECNO()"), "         4");
  EXPECT_EQ(Eval("NETERR()"), ".F.");
  EXPECT_EQ(Eval("RLOCK()"), ".T.");  // exclusive use: always
  try {
    // Storing text into the numeric AMOUNT raises gen code 33, sub code 1020, with the field name
    // as the operation.
    Eval("FIELDPUT(2, 'x')");
    ADD_FAILURE() << "no error raised";
  } catch (const Raised& r) {
    EXPECT_EQ(r.error->gen_code, 33);
    EXPECT_EQ(r.error->sub_code, 1020);
    EXPECT_EQ(r.error->operation, "AMOUNT");
  }
}

TEST_F(TableFunctionsTest, AnotherAreaByAliasAndEmptyAreas) {
  ASSERT_TRUE(DbfTable::Create(fs_, "ART", std::vector<FieldSpec>{{"CODE", 'C', 4, 0}}).ok());
  ASSERT_TRUE(DBUSEAREA(true, "", "ART"));
  DBAPPEND();
  FIELDPUT(1, Value("A1"));
  EXPECT_EQ(Eval("SELECT()"), "         2");
  // Alias prefixes reach area 1 while area 2, opened last, is current.
  EXPECT_EQ(Eval("CLI->NAME + ART->CODE"), "ROSSI     A1  ");
  EXPECT_EQ(Eval("CODE"), "A1  ");
  Eval("DBSELECTAREA('CLI')");
  EXPECT_EQ(Eval("SELECT()"), "         1");
  // Area 9 has no table: RECNO gives 0 and EOF .T., yet DBSKIP raises gen code 35 with the
  // function as the operation.
  Eval("DBSELECTAREA(9)");
  EXPECT_EQ(Eval("RECNO()"), "         0");
  EXPECT_EQ(Eval("EOF()"), ".T.");
  try {
    Eval("DBSKIP()");
    ADD_FAILURE() << "no error raised";
  } catch (const Raised& r) {
    EXPECT_EQ(r.error->gen_code, 35);
    EXPECT_EQ(r.error->operation, "DBSKIP");
  }
}

// A number no integer holds (too large, infinite, not a number) is an argument error of the
// table function, which then does nothing; the record stays where it was.
TEST_F(TableFunctionsTest, NumbersNoIntegerHoldsAreArgumentErrors) {
  // Starting on record 2 shows that each failing call leaves the position where it was.
  Eval("DBGOTO(2)");
  for (const char* text :
       {"DBGOTO(10^30)", "DBGOTO(-LOG(0))", "DBSKIP(LOG(0) - LOG(0))", "DBSELECTAREA(5000000000)",
        "DBSETORDER(10^30)", "DBRLOCK(10^300)", "ALIAS(-10^20)", "INDEXKEY(10^10)"}) {
    try {
      Eval(text);
      ADD_FAILURE() << text << ": no error raised";
    } catch (const Raised& r) {
      EXPECT_EQ(r.error->gen_code, base::gen::kArg) << text;
      EXPECT_EQ(r.error->subsystem + "/" + std::to_string(r.error->sub_code), "DBCMD/1001") << text;
      // The operation is the function name, the text before the first parenthesis.
      EXPECT_EQ(r.error->operation, std::string(text).substr(0, std::string(text).find('(')));
    }
    EXPECT_EQ(Eval("RECNO()"), "         2") << text;
    EXPECT_EQ(Eval("SELECT()"), "         1") << text;
  }
  // 5000000000 is a valid integer, so DBGOTO accepts it; with no such record the table ends up at
  // end of file.
  EXPECT_EQ(Eval("DBGOTO(5000000000)"), "NIL");  // an integer: no such record
  EXPECT_EQ(Eval("EOF()"), ".T.");
}

}  // namespace
}  // namespace tavix::rt::rdd
