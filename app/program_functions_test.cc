// The program's routines called by name from compiled expressions, as a typed command calls
// them: their answers, window records changed in place, and arguments refused before they
// reach a routine.
#include "app/program_functions.h"

#include <string>

#include <gtest/gtest.h>

#include "app/commands_testutil.h"
#include "lib/win/display.h"
#include "rt/expr/compiler.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/table_functions.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"

namespace tavix::app {
namespace {

namespace base = rt::base;
namespace key = rt::term::key;
using base::Value;

class ProgramFunctionsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    rt::rdd::InstallTableFunctions();
    RegisterProgramFunctions();
  }
  // The text form of what `text` evaluates to, trimmed, as the display routines show values.
  static std::string Eval(std::string_view text) {
    return lib::win::VARTRIM(rt::expr::EvalText(text));
  }
};

TEST_F(ProgramFunctionsTest, RoutinesAnswerByName) {
  Open(NumberedTable("T.DBF", 3));
  struct Case {
    const char* expression;
    const char* shows;
  };
  const Case cases[] = {
      {"STRFILL('ab', 4) + '|'", "ab  |"},
      {"VARTRIMB(12) + '|'", "12 |"},
      {"AUTOSTUFF('abcdef', 3, 12, -2)", "ab12ef"},
      {"XEMPTY('   ')", ".t."},
      {"CHR2ASCII('AB')", "065066"},
      {"ISASCIFORMAT('0651')", ".f."},  // its alert answered below
      {"VAR2STR(.T.)", ".t."},
      {"ARRAY2LIST(LIST2ARRAY('a;;b', ';'), '-')", "a--b"},
      {"MYCOLORHIGH('W')", "N/W+"},
      {"GETINVERSO('N/W,,,W/N')", "W/N,,,N/W"},
      {"WINFBOTTOM(WINOPEN(5, 5, 10, 40, 'T', 'F'))", "9"},
      {"LEN(WINOPEN(5, 5, 10, 40))", "17"},
      {"GOBOTTOM()", "3"},
      {"SKIPIN(-1)", "2"},
      {"GOTOREC()", "2"},
      {"NTXNUM()", "0"},
      {"DBFSEL('T.DBF')", "T.DBF"},
      {"INFONTX('NONE.NTX', 6)", "<undefined U>"},  // its alert answered below
  };
  Type({key::kEnter, key::kEnter});
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression), c.shows) << c.expression;
  }
  EXPECT_TRUE(WasShown("Non e' in formato corretto per ascii2chr"));
  EXPECT_TRUE(WasShown("infontx(): no open file"));
}

TEST_F(ProgramFunctionsTest, AlertAndWindowsFromAnExpression) {
  const std::string before = term_->RowText(7);
  Type({key::kRight, key::kEnter});
  EXPECT_EQ(Eval("ALERT('Conferma;due righe', {'No', 'Si'})"), "2");
  EXPECT_TRUE(WasShown("Conferma"));
  // A window opened, written into (the record changed in place: its footer and pushed lines)
  // and closed again leaves the screen as it was.
  EXPECT_EQ(Eval("(W := WINOPEN(5, 5, 10, 40, 'Titolo'), WINPUSH(W, 'riga', 1, .T.), "
                 "WINTIT(W, 1, 'Piede'), W[11] + STR(W[9], 2))"),
            "Piede 1");
  EXPECT_NE(term_->RowText(7), before);
  EXPECT_EQ(Eval("(WINCLOSE(W), W[1])"), "5");
  EXPECT_EQ(term_->RowText(7), before);
}

TEST_F(ProgramFunctionsTest, ArgumentsOfTheWrongKindOrOffTheScreenAreRefused) {
  std::vector<std::string> raised;
  base::SetErrorBlock(Value(base::MakeBlock([&raised](std::span<const Value> a) {
    auto e = std::static_pointer_cast<base::ErrorObject>(a[0].object());
    raised.push_back(e->subsystem + "/" + std::to_string(e->sub_code) + " " + e->operation);
    return Value("?");  // the substitute
  })));
  const char* const refused[] = {
      "WINOPEN(0, 0, 99, 5)",           // past the last row
      "WINOPEN(5, 5, 5, 40)",           // no interior
      "WINCLOSE('x')",                  // not a record
      "WINCLOSE({1, 2, 3})",            // too short
      "WINPUSH({0, 0, 5, 5, 7}, 'x')",  // saved cells that are not text
      "WINSAY({0, 0, 5, 90000}, 1, 1, 'x')",
      "FIL_LOCK()",  // the time-out must be given
      "REC_LOCK(-1)",
      "STRFILL(1, 2)",
      "ALERT('x', 'not a list')",
      "OPENDBF(.T., .F., .F., {'T.DBF'})",
      "NTXFILENAME(3)",  // the list is empty
  };
  const std::string screen = term_->RowText(0) + term_->RowText(5);
  for (const char* text : refused) {
    raised.clear();
    EXPECT_EQ(Eval(text), "?") << text;
    ASSERT_EQ(raised.size(), 1u) << text;
    EXPECT_EQ(raised[0].substr(0, 10), "BASE/3012 ") << text;
  }
  EXPECT_EQ(term_->RowText(0) + term_->RowText(5), screen);  // nothing drawn
}

}  // namespace
}  // namespace tavix::app
