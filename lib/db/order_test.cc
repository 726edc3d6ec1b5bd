// Moving in an order and blanking a deleted record, on real tables.
#include "lib/db/order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/db/db_testutil.h"
#include "rt/base/date.h"
#include "rt/base/text.h"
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

// Records 1..5 named E, D, C, B, A with NUM 1..5, and two indexes: BYNUM (controlling) and
// BYNAME, in which record 5 comes first and record 1 last.
class IndexedOrderTest : public OrderTest {
 protected:
  void SetUp() override {
    OrderTest::SetUp();
    std::vector<std::vector<Value>> records;
    for (int i = 1; i <= 5; ++i) {
      records.push_back({Value(std::string(1, static_cast<char>('F' - i))), Value::Int(i)});
    }
    const std::string path =
        CreateTable("T.DBF", {{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}}, records);
    ASSERT_TRUE(rdd::DBUSEAREA(false, "DBFNTX", path, "T", false));
    rdd::DBCREATEINDEX("BYNAME", "NAME");
    rdd::DBCREATEINDEX("BYNUM", "NUM");
    rdd::ORDLISTCLEAR();
    rdd::DBSETINDEX("BYNUM");
    rdd::DBSETINDEX("BYNAME");
    ASSERT_EQ(rdd::ORDCOUNT(), 2);
  }
  static std::string Controlling() { return base::UPPER(rdd::ORDNAME()); }
};

TEST_F(IndexedOrderTest, MovingInAnotherOrderLeavesTheControllingOne) {
  EXPECT_EQ(base::UPPER(SETORDER(Value("byname"))), "BYNUM");
  EXPECT_EQ(base::UPPER(SETORDER(Value::Int(0))), "BYNAME");
  EXPECT_EQ(SETORDER(Value::Int(1)), "");
  EXPECT_EQ(base::UPPER(SETORDER(Value(""))), "BYNUM");  // an empty name: record order
  EXPECT_EQ(SETORDER(Value("NOSUCH")), "");              // changes nothing
  EXPECT_EQ(SETORDER(Value::Int(1)), "");
  EXPECT_EQ(base::UPPER(SETORDER()), "BYNUM");
  EXPECT_EQ(base::UPPER(OrderKeyText(Value("BYNAME"))), "NAME");
  EXPECT_EQ(OrderKeyText(Value::Int(0)), "");
  EXPECT_EQ(OrderKeyText(Value("")), "");

  EXPECT_EQ(GOTOP(Value("BYNAME")), 5);
  EXPECT_EQ(Controlling(), "BYNUM");
  EXPECT_EQ(GOBOTTOM(Value("BYNAME")), 1);
  EXPECT_EQ(Controlling(), "BYNUM");
  // Off the last record of BYNAME: end of file, reported as 0; the order is unchanged.
  EXPECT_EQ(SKIPIN(1, Value("BYNAME")), 0);
  EXPECT_TRUE(rdd::EOF_());
  EXPECT_EQ(Controlling(), "BYNUM");
  // Off the first record backwards: beginning of file, on the first record.
  GOTOP(Value("BYNAME"));
  EXPECT_EQ(SKIPIN(-1, Value("BYNAME")), 0);
  EXPECT_TRUE(rdd::BOF_());
  EXPECT_EQ(rdd::RECNO(), 5);
  EXPECT_EQ(Controlling(), "BYNUM");
  EXPECT_EQ(SKIPIN(2, Value("BYNAME")), 3);
  EXPECT_EQ(SKIPIN(-1, Value::Int(2)), 4);  // by number
  EXPECT_EQ(SKIPIN(), 5);                   // in the controlling order
  EXPECT_EQ(SKIPIN(1, Value::Int(0)), 0);   // record order: 5 is the last
  EXPECT_EQ(Controlling(), "BYNUM");
  // With record order controlling, a skip in an index order comes back to record order.
  SETORDER(Value::Int(0));
  GOTOREC(2);
  EXPECT_EQ(SKIPIN(1, Value("BYNAME")), 1);
  EXPECT_EQ(rdd::INDEXORD(), 0);
}

// The last record of BYNAME (record 1) is blanked and deleted; the landing record is the first
// of BYNAME as it was before the blanking (record 5), although the blank key now sorts first.
TEST_F(IndexedOrderTest, BlankingTheLastRecordOfAnOrder) {
  GOBOTTOM(Value("BYNAME"));
  ASSERT_EQ(rdd::RECNO(), 1);
  ASSERT_TRUE(rdd::DBRLOCK());
  EXPECT_TRUE(BLKREC(Value::Int(1), Value("BYNAME")));
  EXPECT_EQ(rdd::RECNO(), 5);
  EXPECT_EQ(Controlling(), "BYNUM");
  rdd::DBUNLOCK();
  EXPECT_EQ(GOTOP(Value("BYNAME")), 1);  // the blank key follows the record in the index
  EXPECT_TRUE(rdd::DELETED());
  EXPECT_EQ(rdd::FIELDGET(2).number().AsDouble(), 0);
  // From record 3 (C) one on in BYNAME: record 2 (D), not the top.
  GOTOREC(3);
  ASSERT_TRUE(rdd::DBRLOCK());
  EXPECT_FALSE(BLKREC(Value::Int(1), Value("BYNAME")));
  EXPECT_EQ(rdd::RECNO(), 2);
}

}  // namespace
}  // namespace tavix::lib::db
