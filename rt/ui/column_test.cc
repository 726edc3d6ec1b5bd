/*
 * Tests TBColumn's formatting: heading splitting, cell texts under pictures and widths, layout
 * widths, and the choice of cell, heading and footing colours. Each case builds a fresh column and
 * calls the pure methods directly, with no grid involved. The fixture resets the global settings
 * and fixes the date format to dd-mm-yyyy, so date cells format predictably. It resets them again
 * afterwards, so later tests do not inherit that format.
 */
#include "rt/ui/column.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/base/date.h"
#include "rt/base/settings.h"

namespace tavix::rt::ui {
namespace {

using base::Number;
using base::Value;

class ColumnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::ResetSettings();
    base::settings().SetDateFormat("dd-mm-yyyy");
  }
  void TearDown() override { base::ResetSettings(); }
};

TEST_F(ColumnTest, SplitsHeadings) {
  // The edge cases: "" and ";" both give no line, and "a;;b" keeps its empty middle line.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"Nome", {"Nome"}},
      {"Ok;stampa", {"Ok", "stampa"}},
      {"ntx;pos;", {"ntx", "pos"}},
      {"a;;b", {"a", "", "b"}},
      {";", {}},
  };
  for (const auto& [text, lines] : cases) {
    EXPECT_EQ(SplitHeading(text), lines) << text;
  }
}

// Cell texts: formatted by the picture, numbers right-aligned, logicals centred, the rest
// left-aligned, everything cut at the width.
TEST_F(ColumnTest, CellTexts) {
  struct Case {
    Value value;
    const char* picture;
    int width;
    const char* text;
  };
  // "Y" shows false as "N", and centring it in 4 cells puts (4-1)/2 = 1 blank before it. NIL and a
  // list format to nothing and come out as all blanks.
  const std::vector<Case> cases = {
      {Value("abc"), "", 6, "abc   "},
      {Value("abcdefgh"), "", 5, "abcde"},
      {Value("abcdefgh"), "@S3", 5, "abc  "},
      {Value("abc"), "@!", 4, "ABC "},
      {Value(Number::SizedInt(42, 5)), "", 8, "      42"},
      {Value(Number::Sized(3.5, 4, 2)), "999.99", 8, "    3.50"},
      {Value(Number::SizedInt(123456, 10)), "", 4, "    "},  // the width cuts the left blanks
      {Value(true), "", 5, "  T  "},
      {Value(false), "Y", 4, " N  "},
      {Value(base::MakeDate(2024, 3, 5)), "", 12, "05-03-2024  "},
      {Value(), "", 3, "   "},
      {Value::NewList({}), "", 2, "  "},
  };
  for (const Case& c : cases) {
    TBColumn col("h", Value());
    col.set_picture(c.picture);
    EXPECT_EQ(col.CellText(c.value, c.width), c.text) << c.text;
  }
}

TEST_F(ColumnTest, LayoutWidthFromHeadingFootingAndValue) {
  // The heading lines are "Ok" and "stampa", so width 6 beats the 1-wide "x".
  TBColumn col("Ok;stampa", Value());
  EXPECT_EQ(col.LayoutWidth(Value("x")), 6);
  col.set_footing("totale generale");
  EXPECT_EQ(col.LayoutWidth(Value("x")), 15);
  EXPECT_EQ(col.LayoutWidth(Value(std::string(20, 'x'))), 20);
  // "@S4" narrows the 20-character value to 4, so the 15-character footing decides the width. The
  // 10-character date does not reach it either.
  col.set_picture("@S4");
  EXPECT_EQ(col.LayoutWidth(Value(std::string(20, 'x'))), 15);
  EXPECT_EQ(col.LayoutWidth(Value(base::MakeDate(2024, 1, 1))), 15);
  col.set_footing("");
  EXPECT_EQ(col.ValueWidth(Value::NewList({})), 0);
  // An explicit width ignores the content, and 0 gives a hidden column of width 0.
  col.set_width(3);
  EXPECT_EQ(col.LayoutWidth(Value(std::string(20, 'x'))), 3);
  col.set_width(0);
  EXPECT_EQ(col.LayoutWidth(Value("x")), 0);
}

TEST_F(ColumnTest, ColoursFromDefaultsAndEvaluator) {
  TBColumn col("h", base::MakeBlock([](auto) { return Value::Int(-3); }));
  EXPECT_EQ(col.CurrentValue().number().i, -3);
  // With the default def_color {1, 2}, the heading has no third entry and takes the first.
  EXPECT_EQ(col.CellColors(Value::Int(1)), std::make_pair(1, 2));
  EXPECT_EQ(col.HeadingColor(), 1);
  col.set_def_color({5, 6, 3, 4});
  EXPECT_EQ(col.CellColors(Value::Int(1)), std::make_pair(5, 6));
  EXPECT_EQ(col.HeadingColor(), 3);
  EXPECT_EQ(col.FootingColor(), 4);
  // The evaluator answers only for negative values; its NIL for other values leaves def_color's
  // pair in place.
  col.set_color_block(base::MakeBlock([](std::span<const Value> args) {
    return args[0].number().i < 0 ? Value::NewList({Value::Int(7), Value::Int(8)}) : Value();
  }));
  EXPECT_EQ(col.CellColors(Value::Int(-1)), std::make_pair(7, 8));
  EXPECT_EQ(col.CellColors(Value::Int(1)), std::make_pair(5, 6));
}

}  // namespace
}  // namespace tavix::rt::ui
