// The browse's movement over a real table: counts at the ends, the scope (single key, upper
// bound, key in parts, empty scope) and the successor values of the bottom seek.
#include "lib/tb/skip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib/db/db_testutil.h"
#include "lib/tb/browse.h"
#include "lib/win/window.h"
#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/base/text.h"
#include "rt/rdd/db_functions.h"

namespace tavix::lib::tb {
namespace {

namespace base = rt::base;
namespace rdd = rt::rdd;
using base::Value;

class SkipTest : public testutil::TableTest {
 protected:
  // A browse over the NAME column of the current table.
  rt::ui::TBrowseRef Browse() {
    window_ = win::WINOPEN(2, 0, 20, 60);
    return TBMAKE({ColumnSpec{.heading = "Name", .data = Value("NAME")}}, window_);
  }
  // A table of names: A1 A2 B1 B2 B3 C1.
  void Letters() {
    std::vector<std::vector<Value>> records;
    for (const char* n : {"A1", "A2", "B1", "B2", "B3", "C1"}) {
      records.push_back({Value(n)});
    }
    Open(CreateTable("L.DBF", {{"NAME", 'C', 4, 0}}, records));
  }
  // Scope evaluators over NAME: part `part` (0: the letter, 1: the digit) of a value, or of the
  // current record's NAME; the seek goes to the first record whose NAME is not below the key
  // (soft) or starts with it.
  static Value KeyPart(int part) {
    return Value(base::MakeBlock([part](std::span<const Value> a) {
      const std::string name = !a.empty() && a[0].IsText()
                                   ? a[0].text()
                                   : rdd::FIELDGET(1).text().substr(static_cast<size_t>(part));
      return Value(name.substr(0, 1));
    }));
  }
  static Value Seek() {
    return Value(base::MakeBlock([](std::span<const Value> a) {
      const std::string key = a[0].text();
      const bool soft = a[2].logical();
      for (rdd::DBGOTOP(); !rdd::EOF_(); rdd::DBSKIP(1)) {
        const std::string name = rdd::FIELDGET(1).text();
        if (name.compare(0, key.size(), key) >= 0) {
          if (!soft && name.compare(0, key.size(), key) != 0) {
            rdd::DBGOTO(0);
          }
          break;
        }
      }
      return Value();
    }));
  }
  win::WindowRecord window_;
};

TEST_F(SkipTest, SkipsStopAtTheEndsAndReportWhatTheyMoved) {
  Open(NumberedTable("T.DBF", 10));
  auto b = Browse();
  struct Case {
    int64_t from;  // 0: the phantom record
    int64_t n;
    int64_t moved;
    int64_t at;  // 0: the phantom record
  };
  const std::vector<Case> cases = {
      {8, 5, 2, 10}, {3, -5, -2, 1}, {5, 3, 3, 8},  {10, 1, 0, 10},
      {1, -1, 0, 1}, {0, 1, 0, 0},   {0, -1, 0, 0}, {4, 0, 0, 4},
  };
  for (const Case& c : cases) {
    rdd::DBGOTO(c.from);
    EXPECT_EQ(FILTSKIPPER(c.n, *b), c.moved) << c.from << " " << c.n;
    EXPECT_EQ(rdd::EOF_() ? 0 : rdd::RECNO(), c.at) << c.from << " " << c.n;
  }
  rdd::DBCLOSEAREA();
  Open(NumberedTable("E.DBF", 0));
  auto e = Browse();
  for (int64_t n : {1, -1, 0, 5}) {
    EXPECT_EQ(FILTSKIPPER(n, *e), 0);
    EXPECT_TRUE(rdd::EOF_());
  }
  TBTOP(*e);
  EXPECT_TRUE(e->hit_top());
  EXPECT_TRUE(e->hit_bottom());
}

TEST_F(SkipTest, ScopeLimitsTopBottomAndSkipping) {
  Letters();
  auto b = Browse();
  TableBrowse& r = BrowseRecord(*b);
  r.scope = true;
  r.scope_key = KeyPart(0);
  r.seek = Seek();
  struct Case {
    Value value;
    Value upper;
    int64_t top;  // 0: nothing to show
    int64_t bottom;
  };
  const std::vector<Case> cases = {
      {Value("B"), Value(), 3, 5}, {Value("A"), Value("B"), 1, 5}, {Value("C"), Value(), 6, 6},
      {Value("Z"), Value(), 0, 0}, {Value("0"), Value("A"), 1, 2},
  };
  for (const Case& c : cases) {
    r.scope_value = c.value;
    r.scope_upper = c.upper;
    b->set_hit_top(false);
    b->set_hit_bottom(false);
    TBTOP(*b);
    EXPECT_EQ(rdd::EOF_() ? 0 : rdd::RECNO(), c.top) << c.value.text();
    EXPECT_EQ(b->hit_top() && b->hit_bottom(), c.top == 0);
    TBBOTTOM(*b);
    EXPECT_EQ(rdd::EOF_() ? 0 : rdd::RECNO(), c.bottom) << c.value.text();
  }
  r.scope_value = Value("B");
  r.scope_upper = Value();
  rdd::DBGOTO(3);
  EXPECT_EQ(FILTSKIPPER(10, *b), 2);
  EXPECT_EQ(rdd::RECNO(), 5);
  EXPECT_EQ(FILTSKIPPER(-10, *b), -2);
  EXPECT_EQ(rdd::RECNO(), 3);
  rdd::DBGOTO(1);  // outside the scope
  EXPECT_FALSE(InScope(*b));
  EXPECT_EQ(FILTSKIPPER(1, *b), 0);
  EXPECT_TRUE(rdd::EOF_());
}

TEST_F(SkipTest, ScopeWithAKeyInParts) {
  Letters();
  auto b = Browse();
  TableBrowse& r = BrowseRecord(*b);
  r.scope = true;
  r.scope_key = Value::NewList({KeyPart(0), KeyPart(1)});
  r.scope_value = Value::NewList({Value("B"), Value("2")});
  std::vector<int64_t> in;
  for (rdd::DBGOTOP(); !rdd::EOF_(); rdd::DBSKIP(1)) {
    if (InScope(*b)) {
      in.push_back(rdd::RECNO());
    }
  }
  EXPECT_EQ(in, (std::vector<int64_t>{4}));
  // With an upper bound the parts are joined: "A2" <= key <= "B1".
  r.scope_value = Value::NewList({Value("A"), Value("2")});
  r.scope_upper = Value::NewList({Value("B"), Value("1")});
  in.clear();
  for (rdd::DBGOTOP(); !rdd::EOF_(); rdd::DBSKIP(1)) {
    if (InScope(*b)) {
      in.push_back(rdd::RECNO());
    }
  }
  EXPECT_EQ(in, (std::vector<int64_t>{2, 3}));
}

// The scope over a real index whose order is not the record order, with the table's
// controlling order switched to record order after the browse was built: the browse keeps
// moving in the index and the seek evaluator seeks in the order it is given.
TEST_F(SkipTest, ScopeOverAnIndexThatDoesNotControl) {
  std::vector<std::vector<Value>> records;
  for (const char* n : {"C1", "B3", "B2", "B1", "A2", "A1"}) {
    records.push_back({Value(n)});
  }
  Open(CreateTable("R.DBF", {{"NAME", 'C', 4, 0}}, records));
  rdd::DBCREATEINDEX("RNAME", "NAME");
  auto b = Browse();
  rdd::DBSETORDER(0);
  TableBrowse& r = BrowseRecord(*b);
  EXPECT_EQ(base::UPPER(r.order.text()), "RNAME");
  r.scope = true;
  r.scope_key = KeyPart(0);
  r.scope_value = Value("B");
  r.seek = Value(base::MakeBlock([](std::span<const Value> a) {
    const std::string previous = rdd::ORDSETFOCUS(a[1]);
    rdd::DBSEEK(a[0], a[2].logical());
    rdd::ORDSETFOCUS(previous.empty() ? Value::Int(0) : Value(previous));
    return Value();
  }));
  TBTOP(*b);
  EXPECT_EQ(rdd::RECNO(), 4);  // B1
  EXPECT_EQ(FILTSKIPPER(10, *b), 2);
  EXPECT_EQ(rdd::RECNO(), 2);  // B3
  EXPECT_EQ(FILTSKIPPER(-1, *b), -1);
  EXPECT_EQ(rdd::RECNO(), 3);
  TBBOTTOM(*b);  // seek C (the successor of B) softly, one back
  EXPECT_EQ(rdd::RECNO(), 2);
  EXPECT_EQ(FILTSKIPPER(-5, *b), -2);
  EXPECT_EQ(rdd::RECNO(), 4);
  EXPECT_EQ(rdd::INDEXORD(), 0);
  // Without the scope: the ends of the index, 5 down from the third-last moves 2.
  r.scope = false;
  TBTOP(*b);
  EXPECT_EQ(rdd::RECNO(), 6);
  TBBOTTOM(*b);
  EXPECT_EQ(rdd::RECNO(), 1);
  rdd::DBGOTO(3);  // B2, third-last in the index
  EXPECT_EQ(FILTSKIPPER(5, *b), 2);
  EXPECT_EQ(rdd::RECNO(), 1);
  EXPECT_EQ(rdd::INDEXORD(), 0);
}

TEST(SuccessivaTest, ValuesRightAfter) {
  const base::Date d = base::MakeDate(2024, 2, 28);
  struct Case {
    Value in;
    std::string out;  // STR / text form; "NIL" for no value
  };
  const std::vector<Case> cases = {
      {Value("ABC"), "ABD"},
      {Value(""), "\x01"},
      {Value("A\xFE"), "A\xFF"},
      {Value::Int(7), "8"},
      {Value::Dbl(2.5, 1), "2.6"},
      {Value::Dbl(1.25, 2), "1.26"},
      {Value::Dbl(0.345, 3), "0.346"},
      {Value(base::Number::Sized(5, 8, 2)), "5.01"},
      {Value(d), "2024-02-29"},
      {Value(base::MakeDate(2024, 12, 31)), "2025-01-01"},
      {Value(false), ".T."},
      {Value(true), "NIL"},
      {Value(), "NIL"},
  };
  for (const Case& c : cases) {
    const Value v = SUCCESSIVA(c.in);
    std::string text = "NIL";
    if (v.IsText()) {
      text = v.text();
    } else if (v.IsNumber()) {
      text = base::ALLTRIM(base::STR(v.number()));
    } else if (v.IsDate()) {
      int y = 0;
      int m = 0;
      int dd = 0;
      base::SplitDate(v.date(), &y, &m, &dd);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, dd);
      text = buf;
    } else if (v.IsLogical()) {
      text = v.logical() ? ".T." : ".F.";
    }
    EXPECT_EQ(text, c.out);
  }
}

}  // namespace
}  // namespace tavix::lib::tb
