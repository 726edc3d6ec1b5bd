// Test helpers of the expression compiler: an in-memory field interface, an error block
// that turns every raise into an exception, and a compact text of values for tables.
#ifndef TAVIX_RT_EXPR_EXPR_TESTUTIL_H_
#define TAVIX_RT_EXPR_EXPR_TESTUTIL_H_

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/base/error.h"
#include "rt/base/value.h"
#include "rt/expr/field_access.h"

namespace tavix::rt::expr::testing {

// Work areas held in memory: each has an alias and named fields of the current record.
class FakeTables : public FieldAccess {
 public:
  // Adds an area (numbered from 1 in order) and returns its number.
  int AddArea(std::string alias, std::vector<std::pair<std::string, base::Value>> fields);

  int AreaOfAlias(std::string_view alias) override;
  int CurrentArea() override { return current_; }
  int SelectArea(int area) override;
  int FieldPos(int area, std::string_view name) override;
  std::string_view FieldName(int area, int pos) override;
  base::Value GetField(int area, int pos) override;
  void PutField(int area, int pos, const base::Value& v) override;
  // With use_stamp the tables keep a layout stamp, as the table engine does; without it
  // compiled names check positions by name.
  uint64_t LayoutStamp() override { return use_stamp ? stamp_ : 0; }
  bool use_stamp = false;

  base::Value& field(int area, int pos) { return areas_[area - 1].fields[pos - 1].second; }
  // Gives an area another layout, as when a different table is opened in it.
  void Reopen(int area, std::string alias,
              std::vector<std::pair<std::string, base::Value>> fields) {
    areas_[area - 1] = Area{std::move(alias), std::move(fields)};
    ++stamp_;
  }
  int field_reads = 0;

 private:
  struct Area {
    std::string alias;
    std::vector<std::pair<std::string, base::Value>> fields;
  };
  std::vector<Area> areas_;
  int current_ = 0;
  uint64_t stamp_ = 1;
};

// What a raise carried, thrown by the test error block.
struct Raised {
  base::ErrorRef error;
};

// One row of a table of cases: an expression and the outcome Run() gives for it.
struct Case {
  const char* text;
  const char* expected;
};

// Fixture: settings as the program starts them (exact on, decimals 9, "dd-mm-yyyy", epoch
// 1930), no memory variables, the fake tables installed, and an error block that throws
// Raised (or, with substitute set, answers it to substitutable errors and records them).
class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The outcome of evaluating `text`: Describe() of the value, or "E<gen>/<sub> <operation>"
  // for a raise.
  std::string Run(const std::string& text);
  // Runs every case, reporting each mismatch with its expression.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      EXPECT_EQ(Run(c.text), c.expected) << c.text;
    }
  }

  FakeTables tables_;
  std::vector<base::ErrorRef> raised_;     // every raise, in order
  std::optional<base::Value> substitute_;  // answer to substitutable errors when set
  std::function<base::Value(const base::ErrorRef&)> handler_;  // overrides the above

 private:
  base::Value previous_block_;
};

// "N<value> i<W>.<D>" for integers, "N<value> d<W>.<D>" for doubles (value with up to 15
// significant digits), quoted text for C ("M" prefix for memo), "D<day number>", ".T."/".F.",
// "NIL", "{a, b}" for lists, "BLOCK".
std::string Describe(const base::Value& v);

}  // namespace tavix::rt::expr::testing

#endif  // TAVIX_RT_EXPR_EXPR_TESTUTIL_H_
