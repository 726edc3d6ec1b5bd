/*
 * Table tests of STRFILL, AUTOSTUFF and XEMPTY, and tests of VEVAL that use tagged blocks and a
 * custom error block. The tagged blocks make each result show which block ran and with which
 * argument, and the error block counts the raises of "+", checks them and supplies a substitute.
 * TearDown clears the error block so it cannot affect other tests.
 */
#include "lib/str/text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/base/error.h"
#include "rt/base/value.h"

namespace tavix::lib::str {
namespace {

namespace base = rt::base;

TEST(StrText, StrfillPadsOrCuts) {
  EXPECT_EQ(STRFILL("abc", 5), "abc  ");
  EXPECT_EQ(STRFILL("abcdef", 3), "abc");
  EXPECT_EQ(STRFILL("abc", 0), "");
  EXPECT_EQ(STRFILL("abc", -2), "");
}

TEST(StrText, AutostuffWritesFixedColumns) {
  struct Case {
    std::string target;
    int position;
    base::Value value;
    std::optional<int> width;
    std::string result;
  };
  // Width -5 right-aligns 42 in five columns from column 3; without a width VAR2STR(42) gives ten
  // characters, which grow the target to 12; .T. is written as ".t.".
  const std::vector<Case> cases = {
      {std::string(10, ' '), 3, base::Value::Int(42), -5, "     42   "},
      {std::string(10, '.'), 3, base::Value::Int(42), std::nullopt, "..        42"},
      {std::string(10, '.'), 1, "abcdef", 3, "abc......."},
      {std::string(10, '.'), 8, "abcdef", 5, ".......abcde"},  // grows past the end
      {std::string(10, '.'), 2, "  ab  ", -3, ". ab......"},   // trimmed, right-aligned
      {std::string(10, '.'), 2, "abcdef", -3, ".def......"},   // cut on the left
      {"ab", 5, "x", std::nullopt, "ab  x"},                   // padded up to the position
      {"abc", 0, "x", std::nullopt, "xbc"},
      {"abc", 2, true, std::nullopt, "a.t."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AUTOSTUFF(c.target, c.position, c.value, c.width), c.result) << c.result;
  }
}

TEST(StrText, Xempty) {
  struct Case {
    base::Value value;
    bool empty;
  };
  // A memo of blanks and .F. are empty, the text "0" is not, and a list with even one NIL element
  // is not empty.
  const std::vector<Case> cases = {
      {"   ", true},
      {"", true},
      {base::Memo{"  "}, true},
      {"0", false},
      {" a ", false},
      {base::Value::Int(0), true},
      {base::Value::Dbl(0.0, 2), true},
      {base::Value::Int(3), false},
      {false, true},
      {true, false},
      {base::Value(), true},
      {base::Date{}, true},
      {base::Value::NewList(), true},
      {base::Value::NewList({base::Value()}), false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(XEMPTY(cases[i].value), cases[i].empty) << i;
  }
}

class VevalTest : public ::testing::Test {
 protected:
  void TearDown() override { base::SetErrorBlock({}); }

  // A block that returns its argument's text with a tag, or the tag alone without one.
  static base::Value Tagged(std::string tag) {
    // Returns the tag alone when there is no argument or the argument is NIL, and the tag followed
    // by the argument's text otherwise.
    return base::Value(base::MakeBlock([tag](std::span<const base::Value> args) {
      if (args.empty() || args[0].IsNil()) {
        return base::Value(tag);
      }
      return base::Value(tag + args[0].text());
    }));
  }
};

TEST_F(VevalTest, BuildsValuesFromBlocksAndArguments) {
  base::Value a = Tagged("a"), b = Tagged("b");
  base::Value blocks = base::Value::NewList({a, b});
  // The third argument has no block to pair with, so it is ignored.
  EXPECT_EQ(VEVAL(blocks, base::Value::NewList({"1", "2", "3"})).text(), "a1b2");
  EXPECT_EQ(VEVAL(blocks, base::Value::NewList({"1"})).text(), "a1");
  EXPECT_EQ(VEVAL(a, base::Value::NewList({"1", "2"})).text(), "a1");
  EXPECT_EQ(VEVAL(blocks).text(), "ab");
  // A single non-list argument goes only to the first block.
  EXPECT_EQ(VEVAL(blocks, "x").text(), "ax");
  EXPECT_EQ(VEVAL(a).text(), "a");
  EXPECT_EQ(VEVAL(a, "x").text(), "ax");
  EXPECT_EQ(VEVAL(base::Value::NewList()).text(), "");
  EXPECT_EQ(VEVAL(base::Value::Int(3)).text(), "");
  // One block returns its value whatever its type.
  base::Value num = base::Value(base::MakeBlock([](auto) { return base::Value::Int(7); }));
  // A single block's result is returned as it is, so nothing is appended and no "+" error is
  // raised.
  EXPECT_EQ(VEVAL(num).number().i, 7);
}

TEST_F(VevalTest, AppendingANonTextRaisesThePlusError) {
  base::Value num = base::Value(base::MakeBlock([](auto) { return base::Value::Int(7); }));
  base::Value blocks = base::Value::NewList({Tagged("a"), num, Tagged("b")});
  int raised = 0;
  // Counts each raise, checks the code 1081 and the operation "+", and substitutes "<7>".
  base::SetErrorBlock(base::Value(base::MakeBlock([&](std::span<const base::Value> args) {
    auto e = std::dynamic_pointer_cast<base::ErrorObject>(args[0].object());
    ++raised;
    EXPECT_EQ(e->sub_code, 1081);
    EXPECT_EQ(e->operation, "+");
    return base::Value("<7>");
  })));
  // After "a", the number 7 raises the error; the substitute "<7>" replaces "a", and "b" is then
  // appended.
  EXPECT_EQ(VEVAL(blocks).text(), "<7>b");
  EXPECT_EQ(raised, 1);
}

}  // namespace
}  // namespace tavix::lib::str
