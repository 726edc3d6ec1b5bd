#include "rt/ui/get.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/term/colour.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"
#include "rt/ui/form_keys.h"
#include "rt/ui/ui_testutil.h"

namespace tavix::rt::ui {
namespace {

using base::Number;
using base::Value;
namespace key = term::key;

constexpr int kInsertOn = 1000;  // script code: the following keys insert

// Runs a script of editing operations on a focused field through the form loop's key table.
void Edit(Get& g, const std::vector<int>& script) {
  bool insert = false;
  for (int k : script) {
    if (k == kInsertOn) {
      insert = true;
      continue;
    }
    const FormKey action = FormKeyOf(k, g.type());
    if (action.action == FormAction::kEdit) {
      (g.*action.edit)();
    } else if (action.action == FormAction::kType) {
      g.Type(static_cast<uint8_t>(k), insert);
    }
  }
}

std::vector<int> Keys(std::string_view typed) { return {typed.begin(), typed.end()}; }

class GetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    term_ = &FreshTerminal();
    base::settings().SetDateFormat("dd-mm-yyyy");
  }
  void TearDown() override { base::ResetSettings(); }
  term::HeadlessDriver* term_ = nullptr;
};

// Editing operations on the buffer: the resulting buffer and 1-based cursor position.
TEST_F(GetTest, EditingOperations) {
  struct Case {
    Value value;
    const char* picture;
    std::vector<int> script;
    const char* buffer;
    int pos;
  };
  const Value text("abc def   ");
  const std::vector<Case> cases = {
      {text, "", Keys("XY"), "XYc def   ", 3},
      {text, "", {kInsertOn, 'X'}, "Xabc def  ", 2},
      {text, "", {key::kEnd}, "abc def   ", 8},
      {text, "", {key::kEnd, key::kEnd}, "abc def   ", 10},
      {text, "", {key::kCtrlRight}, "abc def   ", 5},
      {text, "", {key::kEnd, key::kCtrlLeft}, "abc def   ", 5},
      {text, "", {key::kCtrlRight, key::kCtrlLeft}, "abc def   ", 1},
      {text, "", {key::kRight, key::kDel}, "ac def    ", 2},
      {text, "", {key::kRight, key::kRight, key::kBackspace}, "ac def    ", 2},
      {text, "", {key::kBackspace}, "abc def   ", 1},
      {text, "", {key::kRight, key::kCtrlY}, "a         ", 2},
      {text, "", {key::kCtrlT}, "def       ", 1},
      {text, "", {key::kEnd, key::kCtrlBackspace}, "abc       ", 5},
      {text, "", {key::kLeft, key::kHome}, "abc def   ", 1},
      // Insertion and deletion shift only up to the next literal.
      {Value("1234567"), "@R 999-9999", {kInsertOn, '0'}, "012-4567", 2},
      {Value("1234567"), "@R 999-9999", {key::kDel}, "23 -4567", 1},
      // Numbers: the first key clears; "." right-aligns the integer part.
      {Value(Number::Sized(123.45, 10, 2)), "9999.99", Keys("5"), "5   .  ", 2},
      {Value(Number::Sized(123.45, 10, 2)), "9999.99", {key::kRight, '5'}, " 523.45", 3},
      {Value(Number::Sized(123.45, 10, 2)), "9999.99", Keys("56.7"), "  56.7 ", 7},
      {Value(Number::Sized(123.45, 10, 2)), "9999.99", Keys(".5"), "    .5 ", 7},
      {Value(Number::Sized(123.45, 10, 2)), "9999.99", {kInsertOn, key::kRight, '9'}, " 912.45", 3},
      {Value(Number::Sized(0, 10, 2)), "9999.99", Keys("x"), "   0.00", 1},  // refused
      {Value(base::Date{}), "", Keys("0503"), "05-03-    ", 7},
      {Value(false), "", Keys("y"), "T", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::ValueToText(c.value) + " '" + c.picture + "'");
    TestVar var(c.value);
    Get g(2, 3, var.Block(), "x", c.picture);
    g.SetFocus();
    Edit(g, c.script);
    EXPECT_EQ(g.buffer(), c.buffer);
    EXPECT_EQ(g.pos(), c.pos);
  }
}

TEST_F(GetTest, FocusColoursAndCursor) {
  term::SETCOLOR("W/N,GR+/B,,,BG/N");
  TestVar var(Value("abc"));
  Get defaults(1, 2, var.Block(), "a");
  Get given(3, 2, var.Block(), "b", "", "N/W,W+/R");
  defaults.Display();
  given.Display();
  EXPECT_EQ(term_->TextAt(1, 2, 3), "abc");
  EXPECT_EQ(term_->AttrAt(1, 2), 0x03);  // unselected entry BG/N
  EXPECT_EQ(term_->AttrAt(3, 2), 0x70);
  given.SetFocus();
  EXPECT_EQ(term_->AttrAt(3, 2), 0x4F);
  given.Right();
  EXPECT_EQ(term::ROW(), 3);
  EXPECT_EQ(term::COL(), 3);
  given.KillFocus();
  EXPECT_EQ(term_->AttrAt(3, 2), 0x70);
  defaults.SetFocus();
  EXPECT_EQ(term_->AttrAt(1, 2), 0x1E);  // enhanced entry GR+/B

  base::settings().intensity = false;
  Get plain(5, 0, var.Block(), "c");
  plain.Display();
  EXPECT_EQ(term_->AttrAt(5, 0), 0x07);  // entry 0 for both with SET INTENSITY OFF
}

// @S shows a window of the buffer that follows the cursor; unfocused it shows the start.
TEST_F(GetTest, ScrollingWindow) {
  TestVar var(Value("abcdefghijklmnopqrst"));
  Get g(0, 10, var.Block(), "s", "@S6");
  g.Display();
  EXPECT_EQ(term_->TextAt(0, 10, 7), "abcdef ");
  g.SetFocus();
  Edit(g, std::vector<int>(10, key::kRight));
  EXPECT_EQ(term_->TextAt(0, 10, 6), "hijklm");
  EXPECT_EQ(term::COL(), 13);  // position 11 is the 4th shown
  g.KillFocus();
  EXPECT_EQ(term_->TextAt(0, 10, 6), "abcdef");
}

// A NIL value (an empty list cell) edits as ten blanks; left alone it stays NIL, typed into it
// becomes the text without trailing blanks.
TEST_F(GetTest, NilValueEditsAsBlankText) {
  TestVar var;
  Get g(0, 0, var.Block(), "ar");
  g.Display();
  EXPECT_EQ(term_->TextAt(0, 0, 10), std::string(10, ' '));
  g.SetFocus();
  EXPECT_EQ(g.type(), EditType::kText);
  EXPECT_FALSE(g.changed());
  Edit(g, Keys("abc"));
  g.Assign();
  EXPECT_EQ(var.value().text(), "abc");
  TestVar other;
  Get narrow(0, 0, other.Block(), "ar");
  narrow.set_nil_width(4);
  narrow.SetFocus();
  EXPECT_EQ(narrow.buffer(), "    ");
}

TEST_F(GetTest, UndoAssignsTheEntryValueAndUpdateBufferRereads) {
  TestVar var(Value("abc"));
  Get g(0, 0, var.Block(), "v");
  g.SetFocus();
  Edit(g, Keys("xy"));
  g.Assign();
  EXPECT_EQ(var.value().text(), "xyc");
  g.Undo();
  EXPECT_EQ(var.value().text(), "abc");
  EXPECT_EQ(g.buffer(), "abc");
  EXPECT_FALSE(g.changed());
  var.value() = Value("zzz");
  g.Right();
  g.UpdateBuffer();
  EXPECT_EQ(g.buffer(), "zzz");
  EXPECT_EQ(g.pos(), 2);  // the cursor stays
}

TEST_F(GetTest, ListValuesCannotBeEdited) {
  TestVar var(Value::NewList({Value(1)}));
  Get g(0, 0, var.Block(), "l");
  EXPECT_FALSE(g.CanEdit());
  g.SetFocus();
  Edit(g, Keys("abc"));
  EXPECT_FALSE(g.changed());
}

}  // namespace
}  // namespace tavix::rt::ui
