// Editing a cell of the table browse: where the key that ended the edit sends the grid, the
// bindings during the edit, a record held by another workstation, read-only cells.
#include "lib/tb/doget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/tb/browse_testutil.h"
#include "rt/base/settings.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/setkey.h"
#include "rt/ui/clipboard.h"
#include "rt/ui/read.h"

namespace tavix::lib::tb {
namespace {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace term = rt::term;
namespace key = term::key;
using base::Value;

class DoGetTest : public testutil::BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    base::settings().scoreboard = false;
  }
};

// Keys typed into an edit started with Enter on record 1 -> names afterwards, the record and
// column the highlight is on, and whether the browse went on.
TEST_F(DoGetTest, TheKeyThatEndsTheEditMovesTheGrid) {
  struct Case {
    std::vector<int> keys;  // after the Enter that starts the edit
    std::string name1;
    int64_t recno;
    int column;
    bool ended;  // the browse ended with the edit (F10)
  };
  const std::vector<Case> cases = {
      {{'Z', 'Z', key::kDown, key::kEsc}, "ZZ", 2, 1, false},
      {{'Q', key::kEnter, key::kEsc}, "Q1", 1, 2, false},
      {{'W', key::kF10}, "W1", 1, 1, true},
      {{'E', key::kEsc, key::kEsc}, "R1", 1, 1, false},
      {{'P', key::kPgDn, key::kEsc}, "P1", 3, 1, false},
      {{'U', key::kUp, key::kEsc}, "U1", 1, 1, false},
  };
  for (const Case& c : cases) {
    rdd::DBCLOSEALL();
    Build(3);
    Type({key::kEnter});
    for (int k : c.keys) {
      Type({k});
    }
    EXPECT_TRUE(Run());
    EXPECT_EQ(Name(1), c.name1) << c.name1;
    EXPECT_EQ(rdd::RECNO(), c.recno) << c.name1;
    EXPECT_EQ(browse_->col_pos(), c.column) << c.name1;
    EXPECT_EQ(term::LASTKEY(), c.ended ? key::kCtrlW : key::kEsc) << c.name1;
    EXPECT_EQ(term_->pending_input(), 0u) << c.name1;
    EXPECT_TRUE(rdd::DBRLOCKLIST().empty()) << c.name1;  // the lock went with the edit
  }
}

// A typed character starts the edit with itself; with confirm off, filling the field moves on
// to the next column. The settings and bindings the edit changes are put back.
TEST_F(DoGetTest, TypingStartsTheEditAndTheBindingsComeBack) {
  Build(2);
  const Value f10 = Value(base::MakeBlock([](auto) { return Value(); }));
  term::SETKEY(key::kF10, f10);
  base::settings().confirm = true;
  ColumnInfoOf(*browse_, 1)->confirm = false;
  TypeText("ABCDEFGHIJ");  // ten letters fill NAME C(10)
  Type({key::kEsc});
  Run();
  EXPECT_EQ(Name(1), "ABCDEFGHIJ");
  EXPECT_EQ(browse_->col_pos(), 2);
  EXPECT_TRUE(base::settings().confirm);
  EXPECT_FALSE(base::settings().exit);
  EXPECT_TRUE(term::SETKEY(key::kF10).IsBlock());
  EXPECT_EQ(term::SETKEY(key::kF10).block(), f10.block());
  EXPECT_TRUE(term::SETKEY(key::kIns).IsNil());
  EXPECT_TRUE(term::SETKEY(key::kAltC).IsNil());
}

TEST_F(DoGetTest, InsertModeShowsItsCursorShape) {
  Build(1);
  base::settings().insert = false;
  Type({key::kEnter, key::kIns, 'X', key::kIns, key::kEnter, key::kEsc});
  Run();
  const auto& turns = tones_->turns;
  ASSERT_GE(turns.size(), 4u);
  EXPECT_EQ(turns[1].cursor_shape, 4);  // overwrite: upper half block
  EXPECT_EQ(turns[2].cursor_shape, 3);  // insert: full block
  EXPECT_EQ(turns[4].cursor_shape, 4);
  EXPECT_EQ(Name(1), "XR1");
  EXPECT_FALSE(base::settings().insert);
}

TEST_F(DoGetTest, CopyAndPasteDuringAnEdit) {
  Build(2);
  rt::ui::SetClipboardText("");
  // Alt-V with an empty clipboard says so; Alt-C copies the stored field (Esc then undoes the
  // edit, not the copy).
  Type({key::kEnter, 'K', 303, key::kEnter, key::kAltC, key::kEnter, key::kEsc, key::kEsc});
  Run();
  EXPECT_EQ(rt::ui::GetClipboardText(), "K1");
  bool copied = false;
  bool nothing = false;
  for (const auto& turn : tones_->turns) {
    copied = copied || turn.Find("Copiato:K1") >= 0;
    nothing = nothing || turn.Find("Nulla da incollare") >= 0;
  }
  EXPECT_TRUE(copied);
  EXPECT_TRUE(nothing);
  // Alt-V pastes the clipboard's text at the cursor after "Si".
  rt::ui::SetClipboardText("ZQ");
  Type({key::kDown, key::kEnter, 303, 'S', key::kEnter, key::kEsc});
  Run();
  EXPECT_EQ(Name(2), "ZQ");
}

TEST_F(DoGetTest, ARecordHeldByAnotherWorkstationIsNotEdited) {
  Build(3);
  auto child = StartChild();
  ASSERT_EQ(child->Ask("open f " + path_), "ok");
  ASSERT_EQ(child->Ask(testutil::RecordLockCommand("f", 1)), "ok");
  const int64_t start = Now();
  Type({key::kEnter});
  term_->FeedKey(key::kEnter, -1, -1, 5000);  // answers the alert, after the lock's tries
  Type({key::kEsc});
  Run();
  EXPECT_EQ(Name(1), "R1");
  EXPECT_EQ(tones_->Count(1400), 1);
  int alert = -1;
  for (size_t i = 0; i < tones_->turns.size(); ++i) {
    if (tones_->turns[i].Find("Record in uso da altro utente") >= 0) {
      alert = static_cast<int>(i);
    }
  }
  EXPECT_EQ(alert, 1);
  EXPECT_GE(Now() - start, 1000);    // three tries within about a second
  EXPECT_EQ(browse_->col_pos(), 2);  // the Enter that answered still moves the grid on
}

// A value shown inside a wider cell (a logical centred, a number right-aligned) is edited
// where it shows: the letter typed replaces the old value on the screen.
TEST_F(DoGetTest, AnEditCoversTheValueWhereTheCellShowsIt) {
  struct Case {
    int right;  // Right presses to the column
    int typed;
    const char* shown_before;
    const char* shown_during;  // what the edit shows there after the key typed
  };
  const Case cases[] = {
      {0, 'F', "T", "F"}, {1, '7', " 5", "7 "},  // the first digit clears the number's buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown_during);
    rdd::DBCLOSEALL();
    Open(CreateTable("L.DBF", {{"ATTIVO", 'L', 1, 0}, {"QUANTITA", 'N', 2, 0}},
                     {{Value(true), Value::Int(5)}}));
    window_ = win::WINOPEN(3, 0, 14, 40, {.title = "Titolo"});
    browse_ = TBMAKE({ColumnSpec{.heading = "ATTIVO",
                                 .data = Value("ATTIVO"),
                                 .alias = "L",
                                 .editable = true,
                                 .confirm = true},
                      ColumnSpec{.heading = "QUANTITA",
                                 .data = Value("QUANTITA"),
                                 .alias = "L",
                                 .editable = true,
                                 .confirm = true}},
                     window_);
    EXPECT_EQ(browse_->GetColumn(2)->block().block()->Source(), "FIELDWBLOCK(QUANTITA)");
    TBTOP(*browse_);
    for (int i = 0; i < c.right; ++i) {
      Type({key::kRight});
    }
    Type({key::kEnter, c.typed, key::kEsc, key::kEsc});  // the edit, then the browse left
    tones_->frames.clear();
    Run();
    // The last screen of the edit (its cursor shows) comes after the key typed.
    const testutil::WaitRecorder::Frame* last_edit = nullptr;
    for (const auto& f : tones_->frames) {
      last_edit = f.cursor_shape != 0 ? &f : last_edit;
    }
    ASSERT_NE(last_edit, nullptr);
    const std::string& before = tones_->frames.front().rows[kFirstRow];
    const std::string& during = last_edit->rows[kFirstRow];
    std::string want = before;
    const size_t at = want.find(c.shown_before, c.right == 0 ? 3 : want.find("\xE2\x94\x82", 3));
    ASSERT_NE(at, std::string::npos) << before;
    want.replace(at, strlen(c.shown_before), c.shown_during);
    EXPECT_EQ(during, want);
    win::WINCLOSE(window_);
  }
}

TEST_F(DoGetTest, ReadOnlyCellsAndBrowsesOnlySound) {
  Build(2);
  Type({key::kRight, key::kEnter, '5', key::kEsc});
  Run();
  EXPECT_EQ(tones_->Count(1400), 2);
  EXPECT_EQ(rdd::FIELDGET(2).number().AsDouble(), 1);
  TBEDITABLE(*browse_, false);
  Type({key::kLeft, 'A', key::kEsc});
  Run();
  EXPECT_EQ(tones_->Count(1400), 3);
  EXPECT_EQ(Name(1), "R1");
  EXPECT_TRUE(rdd::DBRLOCKLIST().empty());
}

// A browse in the order of an index on NAME over R1..R5. Renaming R5 (on the last row) to A5
// sorts it first: the 5000 Hz tone sounds and the highlight follows the record to the first
// row. Renaming R2 to Z2 sorts it last: the highlight stays on it, wherever the grid shows it.
TEST_F(DoGetTest, EditingTheKeyFollowsTheRecord) {
  path_ = NumberedTable("T.DBF", 5);
  Open(path_);
  rdd::DBCREATEINDEX("TNAME", "NAME");
  BuildOverCurrent();
  Type({key::kCtrlPgDn, key::kEnter, 'A', key::kEnter, key::kLeft, key::kEsc});
  Run();
  EXPECT_EQ(Name(5), "A5");
  EXPECT_EQ(tones_->Count(5000), 1);
  EXPECT_EQ(rdd::RECNO(), 5);
  EXPECT_EQ(browse_->row_pos(), 1);
  const auto& turn = tones_->turns.back();  // before the final Esc
  const std::vector<std::string> rows = DataRows(turn, 5);
  const char* const want[] = {"A5", "R1", "R2", "R3", "R4"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].substr(0, 2), want[i]) << rows[i];
  }
  EXPECT_EQ(HighlightRow(turn, kEditHighlight), kFirstRow);
  EXPECT_EQ(rdd::INDEXORD(), 1);

  Type({key::kDown, key::kDown, key::kEnter, 'Z', key::kEnter, key::kLeft, key::kEsc});
  Run();
  EXPECT_EQ(Name(2), "Z2");
  EXPECT_EQ(tones_->Count(5000), 2);
  EXPECT_EQ(rdd::RECNO(), 2);
  const auto& after = tones_->turns.back();
  const int row = HighlightRow(after, kEditHighlight);
  ASSERT_GE(row, kFirstRow);
  EXPECT_EQ(DataRows(after, 6)[static_cast<size_t>(row - kFirstRow)].substr(0, 2), "Z2");
  EXPECT_EQ(browse_->row_pos(), row - kFirstRow + 1);

  // A change that keeps the key: no tone.
  Type({key::kEnter, 'Z', key::kEnter, key::kEsc});
  Run();
  EXPECT_EQ(tones_->Count(5000), 2);
  EXPECT_TRUE(rdd::DBRLOCKLIST().empty());
}

}  // namespace
}  // namespace tavix::lib::tb
