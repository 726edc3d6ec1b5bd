// Moving in an order and blanking a deleted record, on real tables.
#include "lib/db/order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/db/db_testutil.h"
#include "rt/base/date.h"
#include "rt/rdd/db_functions.h"

namespace tavix::lib::db {
namespace {

namespace base = rt::base;
namespace rdd = rt::rdd;
using base::Value;

class OrderTest : public testutil::TableTest {};

// Every field type of a record, blanked: date empty, number 0, text and memo "", logical .F.
TEST_F(OrderTest, BlankingTheLastRecordLandsOnTheFirst) {
  const std::vector<rdd::FieldSpec> fields = {{"NAME", 'C', 8, 0},
                                              {"AMOUNT", 'N', 8, 2},
                                              {"DT", 'D', 8, 0},
                                              {"OK", 'L', 1, 0},
                                              {"NOTE", 'M', 10, 0}};
  std::vector<std::vector<Value>> records;
  for (int i = 1; i <= 3; ++i) {
    records.push_back({Value("N" + std::to_string(i)), Value::Dbl(i * 1.5, 2),
                       Value(base::MakeDate(2024, 1, i)), Value(true), Value("memo")});
  }
  Open(CreateTable("B.DBF", fields, records));
  rdd::DBGOTO(3);
  ASSERT_TRUE(rdd::DBRLOCK());
  EXPECT_TRUE(BLKREC());
  EXPECT_EQ(rdd::RECNO(), 1);
  rdd::DBGOTO(3);
  EXPECT_TRUE(rdd::DELETED());
  EXPECT_EQ(rdd::FIELDGET(1).text(), "        ");
  EXPECT_EQ(rdd::FIELDGET(2).number().AsDouble(), 0);
  EXPECT_TRUE(rdd::FIELDGET(3).date().empty());
  EXPECT_FALSE(rdd::FIELDGET(4).logical());
  EXPECT_EQ(rdd::FIELDGET(5).text(), "");
  // A record in the middle: the next one, not from the top; without blanking only deleted.
  rdd::DBGOTO(1);
  ASSERT_TRUE(rdd::DBRLOCK());
  EXPECT_FALSE(BLKREC(Value::Int(1), Value(), false));
  EXPECT_EQ(rdd::RECNO(), 2);
  rdd::DBGOTO(1);
  EXPECT_TRUE(rdd::DELETED());
  EXPECT_EQ(rdd::FIELDGET(1).text(), "N1      ");
  // A count that is not a number counts as 1; backwards off the top lands on the first.
  rdd::DBGOTO(2);
  ASSERT_TRUE(rdd::DBRLOCK());
  EXPECT_FALSE(BLKREC(Value("x")));
  EXPECT_EQ(rdd::RECNO(), 3);
  rdd::DBGOTO(2);
  EXPECT_TRUE(BLKREC(Value::Int(-5)));
  EXPECT_EQ(rdd::RECNO(), 1);
  // At end of file nothing happens.
  rdd::DBGOTO(0);
  EXPECT_FALSE(BLKREC());
  EXPECT_TRUE(rdd::EOF_());
}

TEST_F(OrderTest, MovingInRecordOrder) {
  Open(NumberedTable("T.DBF", 4));
  EXPECT_EQ(GOBOTTOM(), 4);
  EXPECT_EQ(GOTOP(), 1);
  EXPECT_EQ(GOTOREC(3), 3);
  EXPECT_EQ(GOTOREC(), 3);
  EXPECT_EQ(SKIPIN(), 4);
  EXPECT_EQ(SKIPIN(), 0);
  EXPECT_TRUE(rdd::EOF_());
  GOTOP();
  EXPECT_EQ(SKIPIN(-1), 0);
  EXPECT_TRUE(rdd::BOF_());
  EXPECT_EQ(rdd::RECNO(), 1);
  EXPECT_EQ(SKIPIN(2), 3);
  EXPECT_EQ(SETORDER(), "");
}

}  // namespace
}  // namespace tavix::lib::db
