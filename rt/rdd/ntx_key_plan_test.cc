// Key plans against the evaluator: every planned key expression gives the same key bytes as
// the evaluated expression on every fixture record (odd field bytes included), under two code
// pages and two key sizes; other shapes get no plan.
#include "rt/rdd/ntx_key_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/base/codepage.h"
#include "rt/base/date.h"
#include "rt/expr/compiler.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/ntx_key.h"
#include "rt/rdd/ntx_testutil.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd {
namespace {

using base::Value;

class NtxKeyPlanTest : public testing::NtxTest {
 protected:
  // T: NAME C(12), CITY C(8), NUM N(8,2), QTY N(5), DT D, OK L; the records' values as
  // written, then some bytes planted as other programs may leave them.
  void MakeTable() {
    DBCREATE("T", {{"NAME", 'C', 12, 0},
                   {"CITY", 'C', 8, 0},
                   {"NUM", 'N', 8, 2},
                   {"QTY", 'N', 5, 0},
                   {"DT", 'D', 8, 0},
                   {"OK", 'L', 1, 0}});
    ASSERT_TRUE(DBUSEAREA(true, "", "T", "", false));
    struct Row {
      const char* name;
      const char* city;
      double num;
      int qty;
      const char* dt;
      bool ok;
    };
    const Row rows[] = {
        {"ab12345678 s", "Milano", 12.5, 3, "20240229", true},
        {"Zz00000001", "", -0.25, -17, "", false},
        {"\x82\x87\x81 accenti", "roma", 99999.99, 99999, "19000101", true},
        {"", "Torino", 0, 0, "29991231", false},
        {"lower case", "x", 1234.5, 12, "20001010", true},
    };
    for (const Row& r : rows) {
      DBAPPEND();
      FIELDPUT(1, Value(std::string(r.name)));
      FIELDPUT(2, Value(std::string(r.city)));
      FIELDPUT(3, Value::Dbl(r.num, 2));
      FIELDPUT(4, Value::Int(r.qty));
      FIELDPUT(5, base::STOD(r.dt));
      FIELDPUT(6, Value(r.ok));
    }
    for (int i = 0; i < 4; ++i) {
      DBAPPEND();
    }
    DBCLOSEALL();
    // Records 6 to 9: bytes no field write makes. Header 32 + 6 * 32 + 1 = 225; records of
    // 1 + 12 + 8 + 8 + 5 + 8 + 1 = 43 bytes: NAME at 1, CITY 13, NUM 21, QTY 29, DT 34, OK 42.
    std::string dbf = *fs_.GetFile("T.dbf");
    auto put = [&](int recno, size_t offset, std::string_view bytes) {
      dbf.replace(225 + (recno - 1) * 43 + offset, bytes.size(), bytes);
    };
    put(6, 1, std::string("Mixed\0\xFF", 7) + "Case ");  // NAME with a NUL and 0xFF
    put(6, 34, "2024AB01");                              // DT not digits
    put(6, 42, "?");                                     // OK neither T nor F
    put(6, 21, " 12.5   ");                              // NUM left-aligned
    put(7, 34, "20240230");                              // DT no such day
    put(7, 21, "********");                              // NUM overflowed
    put(7, 29, "  -0 ");                                 // QTY minus zero
    put(7, 42, "y");
    put(8, 21, "   -.50 ");  // NUM without a leading digit
    put(8, 34, "00000000");  // DT all zeros
    put(8, 42, "t");
    put(9, 1, std::string(12, '\xE9'));  // NAME all 0xE9
    put(9, 21, "1e5     ");
    put(9, 42, "N");
    ASSERT_TRUE(fs_.PutFile("T.dbf", dbf).ok());
    ASSERT_TRUE(DBUSEAREA(true, "", "T", "", false));
  }
};

TEST_F(NtxKeyPlanTest, PlannedKeysAreTheEvaluatedKeys) {
  MakeTable();
  const char* const planned[] = {
      "NAME",
      "UPPER(NAME)",
      "UPPER(NAME)+DTOS(DT)",
      "Upper( name ) + DToS( dt )",
      "NAME + CITY",
      "CITY+NAME+'-'+\"x\"",
      "(CITY + NAME)",
      "UPPER(CITY + (NAME))",
      "DTOS(DT)",
      "STR(NUM)",
      "STR(NUM, 10)",
      "STR(NUM, 6, 1)",
      "STR(QTY, 5) + STR(NUM, 12, 4) + STR(QTY, 3, 0)",
      "STR(NUM, 3)",
      "STR(QTY,0)",
      "SUBSTR(NAME, 3)",
      "SUBSTR(NAME, 0, 4)",
      "SUBSTR(NAME, 3, 4) + SUBSTR(CITY, 12, 2) + SUBSTR(CITY, 2, 0)",
      "SUBSTR(UPPER(NAME + CITY), 10, 8)",
      "LEFT(NAME, 4) + RIGHT(CITY, 3) + LEFT(CITY, 0) + RIGHT(NAME, 30) + LEFT(NAME, 99)",
      "RIGHT(UPPER(NAME), 5)",
      "IIF(OK, NAME, CITY)",
      "IF(OK, 'si', 'no') + UPPER(IIF(OK, CITY, NAME + CITY))",
      "IIF(OK, DTOS(DT), STR(NUM, 8, 2)) + NAME",
      "''",
  };
  const char* const pages[] = {"EN", "IT850"};
  for (const char* page : pages) {
    if (base::FindCodePage(page) == nullptr) {
      continue;  // a page this system lacks
    }
    const std::string before = base::SelectCodePage(page);
    for (const char* text : planned) {
      SCOPED_TRACE(std::string(page) + ": " + text);
      DbfTable& t = WorkAreas::Get().Current()->table();
      std::unique_ptr<NtxKeyPlan> plan = NtxKeyPlan::Make(text, t.fields());
      ASSERT_NE(plan, nullptr);
      auto expr = expr::Compile(text, expr::Calls::kReadOnly);
      ASSERT_TRUE(expr.ok());
      for (uint32_t recno = 1; recno <= 9; ++recno) {
        SCOPED_TRACE(recno);
        DBGOTO(recno);
        ASSERT_TRUE(t.LoadRecord().ok());
        Value v = (*expr)->Evaluate();
        ASSERT_TRUE(v.IsText());
        for (uint16_t size : {uint16_t{5}, uint16_t{60}}) {
          std::vector<uint8_t> want(size), got(size, 0xAA);
          ASSERT_TRUE(EncodeKey({NtxKeyType::kChar, size, 0}, v, want));
          plan->Write(t.record(), got);
          EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end()));
        }
      }
    }
    base::SelectCodePage(before);
  }
}

TEST_F(NtxKeyPlanTest, OtherShapesAreEvaluated) {
  MakeTable();
  const char* const others[] = {
      "NAME - CITY",  // text minus: the blanks move
      "T->NAME",      // an alias
      "FIELD->NAME",
      "UPPER(NUM)",  // not a text
      "DTOS(NAME)",
      "STR(NAME)",
      "STR(DT)",
      "NAME + NUM",
      "NAME + DT",
      "NUM",  // a plain field is read by the index itself
      "DT",
      "IIF(NAME, 'a', 'b')",  // not a logical field
      "IIF(OK, 'a')",
      "IIF(OK, 1, 2)",
      "SUBSTR(NAME, -2)",  // a negative start
      "SUBSTR(NAME, 1.5)",
      "SUBSTR(NAME, QTY)",
      "LEFT(NAME)",
      "LOWER(NAME)",
      "TRIM(NAME) + CITY",
      "UPPER(NAME",
      "UPPER(NAME))",
      "NAME +",
      "+ NAME",
      "NOSUCHFIELD",   // a variable
      "NAME12345678",  // a name the compiler cuts
      "[x] + NAME",
      "&NAME",
      "NAME $ CITY",
      "STR(NUM, 70000)",
      "",
  };
  DbfTable& t = WorkAreas::Get().Current()->table();
  for (const char* text : others) {
    EXPECT_EQ(NtxKeyPlan::Make(text, t.fields()), nullptr) << text;
  }
}

}  // namespace
}  // namespace tavix::rt::rdd
