// The chooser and the editable array browse on the headless terminal.
#include "lib/ab/array_browse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/db/db_testutil.h"
#include "rt/base/date.h"
#include "rt/base/settings.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"

namespace tavix::lib::ab {
namespace {

namespace base = rt::base;
namespace term = rt::term;
namespace key = term::key;
using base::Value;

// The fixture builds on TableTest, so the terminal is a ToneRecorder and `tones_->turns` holds the
// screen at every operator wait; the layout checks below read those frames.
class ArrayBrowseTest : public testutil::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // Set after TableTest::SetUp so it holds for the whole test; TableTest::TearDown resets the
    // settings afterwards.
    base::settings().scoreboard = false;
  }
  // Each inner vector becomes one row list and the outer list holds the rows. The returned
  // reference is shared, so the edits a browse makes are visible through it.
  static base::ListRef Rows(std::vector<std::vector<Value>> rows) {
    std::vector<Value> items;
    for (auto& r : rows) {
      items.push_back(Value::NewList(std::move(r)));
    }
    return Value::NewList(std::move(items)).list();
  }
  // A display evaluator that reads element `i` of its row with no bounds check. It is only used on
  // two-element rows with `i` 0 or 1.
  static Value Column(int i) {
    return Value(base::MakeBlock(
        [i](std::span<const Value> a) { return a[0].list()->items[static_cast<size_t>(i)]; }));
  }
};

TEST_F(ArrayBrowseTest, ChooserReturnsTheRowChosenWithEnterAndZeroForEsc) {
  const base::ListRef rows = Rows({{Value("CLIENTI.DBF"), Value("120")},
                                   {Value("FORNIT.DBF"), Value("7")},
                                   {Value("ORDINI.DBF"), Value("3000")}});
  // The screen is filled with a known pattern and captured, so that `Differences` against `before`
  // proves each chooser restored every cell.
  FillPattern();
  const std::vector<term::Cell> before = Shown();
  struct Case {
    std::vector<int> keys;
    int chosen;
  };
  // The keys are queued before each call. Four Downs from row 1 stop at row 3 because the skip
  // block clamps to the count, then Up gives 2. The 'x' and F10 keys are ignored, and Ctrl+PgUp
  // returns to row 1. PgDn from row 1 lands on row 3 because a page is taller than the three rows.
  const std::vector<Case> cases = {
      {{key::kEnter}, 1},
      {{key::kDown, key::kDown, key::kEnter}, 3},
      {{key::kDown, key::kDown, key::kDown, key::kDown, key::kUp, key::kEnter}, 2},
      {{key::kCtrlPgDn, key::kEsc}, 0},
      {{key::kCtrlPgDn, key::kCtrlPgUp, 'x', key::kF10, key::kEnter}, 1},
      {{key::kPgDn, key::kEnter}, 3},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) {
      Type({k});
    }
    EXPECT_EQ(AB_BROWSE(5, 10, 15, 50, rows, {"File", "Rec"}, {Column(0), Column(1)}, {12, 6}),
              c.chosen);
    EXPECT_EQ(Differences(Shown(), before), 0);  // the screen comes back
  }
  // This is the screen at the first wait of the first case, before any key is read.
  const auto& f = tones_->turns.front();
  EXPECT_NE(f.rows[5].find("┌"), std::string::npos);
  EXPECT_EQ(f.Column(6, "File"), 20);  // headings centred like the columns
  EXPECT_EQ(f.Column(6, "Rec"), 35);
  EXPECT_NE(f.rows[7].find("═════════════╤══════"), std::string::npos) << f.rows[7];
  EXPECT_NE(f.rows[8].find("│         CLIENTI.DBF  │ 120    "), std::string::npos) << f.rows[8];
  EXPECT_NE(f.rows[10].find("│         ORDINI.DBF   │ 3000   "), std::string::npos) << f.rows[10];
  EXPECT_NE(f.rows[15].find("Enter=Seleziona"), std::string::npos) << f.rows[15];
  // Attribute 8 is the shadow attribute the chooser picks on a colour terminal; row 16 is just
  // below the frame's bottom row 15.
  EXPECT_EQ(f.Attr(16, 13), 0x08);  // the shadow
}

// An Int is as wide as its STR form, 10; Dbl(1.5, 2) is 10 + 1 + 2 = 13. Column 1 takes the date
// width 10 over the heading "D". Column 2 takes the heading "Ok" (2) over the logical (1). Column
// 3 takes "abcdefgh" (8) over "Testo" (5).
TEST_F(ArrayBrowseTest, ColumnWidthsFollowTheWidestValueOrTheHeading) {
  EXPECT_EQ(DATALEN(Value("abc")), 3);
  EXPECT_EQ(DATALEN(Value::Int(5)), 10);
  EXPECT_EQ(DATALEN(Value::Dbl(1.5, 2)), 13);
  EXPECT_EQ(DATALEN(Value(true)), 1);
  EXPECT_EQ(DATALEN(Value(base::MakeDate(2024, 1, 2))), 10);
  EXPECT_EQ(DATALEN(Value()), 3);
  EXPECT_EQ(DATALEN(Value::NewList({Value::Int(1), Value::Int(2)})), 2);
  const base::ListRef rows = Rows({{Value(base::MakeDate(2024, 1, 2)), Value(true), Value("ab")},
                                   {Value(base::Date{}), Value(false), Value("abcdefgh")}});
  auto b = ABMAKE(rows, {"D", "Ok", "Testo"}, "Scelta");
  EXPECT_EQ(b->ColWidth(1), 10);
  EXPECT_EQ(b->ColWidth(2), 2);
  EXPECT_EQ(b->ColWidth(3), 8);
  ABCLOSE(*b);
  EXPECT_FALSE(ArrayRecord(*b).window.has_value());
  // The second call finds the window already forgotten and must do nothing.
  ABCLOSE(*b);  // nothing left to close
}

// Cells are edited in place: Enter edits, a typed character or Del starts the edit with
// itself, a NIL cell is edited as text of the column's width; F10 returns the row, Esc 0.
TEST_F(ArrayBrowseTest, EditingCellsWritesIntoTheCallersRows) {
  const base::ListRef rows = Rows({{Value("uno"), Value::Int(1), Value()},
                                   {Value("due"), Value::Int(2), Value()},
                                   {Value("tre"), Value::Int(3), Value()}});
  FillPattern();
  const std::vector<term::Cell> before = Shown();
  auto b = ABMAKE(rows, {"Nome", "N", "Nota"}, "Valori", 5, 10, 12, 60);
  int caller = 0;
  // The action returns true, so ABACTIVATE repaints every row. It also checks that the action
  // receives the very grid ABMAKE built.
  std::vector<tb::KeyCommand> keys = {{.key = key::kF2,
                                       .action =
                                           [&](rt::ui::TBrowse& g) {
                                             ++caller;
                                             EXPECT_EQ(&g, b.get());
                                             return Value(true);
                                           },
                                       .label = "F2=Tocca"}};
  // Trace: 'X' overwrites the first character of "uno". Down then Del drops the first character of
  // "due". Right then '7' edits row 2's number. Right then four letters fill the NIL cell, which
  // is as wide as "Nota", so the edit ends without Enter. F2 runs the caller action, and F10 ends
  // with row 2 current.
  Type({'X', key::kEnter,                    // "Xno"
        key::kDown, key::kDel, key::kEnter,  // "ue"
        key::kRight, '7', key::kEnter,       // 7 in row 2, column 2
        key::kRight, 'n', 'o', 't', 'a',     // the NIL cell: 4 wide, full after 4 letters
        key::kF2, key::kF10});
  EXPECT_EQ(ABACTIVATE(*b, keys), 2);
  EXPECT_EQ(ABARRAY(*b)->items[0].list()->items[0].text(), "Xno");
  // The edited text keeps the cell's length: "due" becomes "ue" padded back to 3 characters.
  EXPECT_EQ(ABELEMENTO(*b, 1).text(), "ue ");
  EXPECT_EQ(ABELEMENTO(*b, 2).number().AsDouble(), 7);
  ASSERT_TRUE(ABELEMENTO(*b, 3).IsText());
  EXPECT_EQ(ABELEMENTO(*b, 3).text(), "nota");
  EXPECT_EQ(ABELEMENTO(*b).list()->items.size(), 3u);
  EXPECT_EQ(caller, 1);
  EXPECT_EQ(Differences(Shown(), before), 0);  // ABACTIVATE closed the window
  const auto& first = tones_->turns.front();
  EXPECT_NE(first.rows[3].find("Valori"), std::string::npos);
  // The footer reads "F10=Exit " followed by each caller label while the browse runs.
  EXPECT_NE(first.rows[13].find("F10=Exit F2=Tocca"), std::string::npos) << first.rows[13];
  ABCLOSE(*b);
  EXPECT_EQ(Differences(Shown(), before), 0);

  // A second browse over the same, already edited, rows at the default position. Esc makes
  // ABACTIVATE return 0, but the record keeps row 2 as current; the chooser instead sets its row
  // to 0 on Esc.
  auto again = ABMAKE(rows, {"Nome", "N", "Nota"}, "Valori");
  Type({key::kDown, key::kEsc});
  EXPECT_EQ(ABACTIVATE(*again, {}), 0);
  EXPECT_EQ(ArrayRecord(*again).current, 2);
}

}  // namespace
}  // namespace tavix::lib::ab
