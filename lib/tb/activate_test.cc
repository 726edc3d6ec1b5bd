// The table browse's key loop on the headless terminal: what the operator sees at each key,
// the tones, the caller keys and the hook, the help screen, the mouse and paste.
#include "lib/tb/activate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/tb/browse_testutil.h"
#include "rt/base/settings.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/mouse.h"
#include "rt/term/terminal.h"
#include "rt/ui/clipboard.h"

namespace tavix::lib::tb {
namespace {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace term = rt::term;
namespace key = term::key;
using base::Value;
using Strings = std::vector<std::string>;

class BrowseLoopTest : public testutil::BrowseTest {};

TEST_F(BrowseLoopTest, TheGridItsFooterAndTheMovementKeys) {
  Build(9);
  Type(
      {key::kDown, key::kDown, key::kPgDn, key::kCtrlPgUp, key::kCtrlPgDn, key::kRight, key::kEsc});
  EXPECT_TRUE(Run({KeyCommand{.key = key::kF2, .label = "F2=Ins"},
                   KeyCommand{.key = key::kF3, .label = "F3=Del  "}}));
  const auto& turns = tones_->turns;
  ASSERT_EQ(turns.size(), 7u);
  const auto& first = turns[0];
  EXPECT_EQ(first.rows[3].rfind("┌─Titolo──", 0), 0u);
  EXPECT_NE(first.rows[4].find("Name       Num"), std::string::npos);
  EXPECT_NE(first.rows[5].find("─┬─"), std::string::npos);
  EXPECT_EQ(DataRows(first, 6),
            (Strings{"R1        │    1", "R2        │    2", "R3        │    3", "R4        │    4",
                     "R5        │    5", "R6        │    6"}));
  EXPECT_NE(first.rows[12].find("─┴─"), std::string::npos);
  EXPECT_NE(first.rows[13].find("Nome"), std::string::npos);
  EXPECT_EQ(first.rows[14].rfind("└─F10=Exit F2=Ins F3=Del──", 0), 0u);
  EXPECT_EQ(HighlightRow(first, kEditHighlight), 6);
  EXPECT_EQ(HighlightRow(turns[1], kEditHighlight), 7);
  EXPECT_EQ(HighlightRow(turns[2], kEditHighlight), 8);
  // PgDn: a page further, the highlight on the same screen row.
  EXPECT_EQ(DataRows(turns[3], 4),
            (Strings{"R7        │    7", "R8        │    8", "R9        │    9", "│"}));
  EXPECT_EQ(HighlightRow(turns[3], kEditHighlight), 8);
  EXPECT_EQ(DataRows(turns[4], 1)[0], "R1        │    1");
  EXPECT_EQ(HighlightRow(turns[4], kEditHighlight), 6);
  EXPECT_EQ(DataRows(turns[5], 6)[5], "R9        │    9");
  EXPECT_EQ(HighlightRow(turns[5], kEditHighlight), 11);
  EXPECT_EQ(HighlightRow(turns[6], kReadHighlight), 11);  // Right: the read-only column
  // The footer comes back when the loop ends; the event mask stays open to the mouse.
  EXPECT_EQ(term_->RowText(14).rfind("└───", 0), 0u);
  EXPECT_EQ(window_.footer, "");
  EXPECT_EQ(base::settings().event_mask, 255);
  EXPECT_TRUE(term_->mouse_cursor());
  EXPECT_EQ(term::SETCURSOR(), 1);
}

TEST_F(BrowseLoopTest, EmptyTableHasNoHighlightAndEditsNothing) {
  Build(0);
  Type({key::kEnter, 'X', key::kDown, key::kEsc});
  EXPECT_TRUE(Run());
  for (const auto& turn : tones_->turns) {
    EXPECT_EQ(HighlightRow(turn, kEditHighlight), -1);
    EXPECT_EQ(DataRows(turn, 2), (Strings{"│    0", "│"}));  // the phantom record, then nothing
    EXPECT_EQ(turn.Find("Record in uso"), -1);
  }
  EXPECT_EQ(rdd::RECCOUNT(), 0);
  EXPECT_EQ(tones_->Count(1400), 0);
  // The hit flags TBTOP set stay until a movement: every wait sounds, Down sets them again.
  EXPECT_EQ(tones_->Count(125), 4);
}

// The tones: space and other keys 4800 Hz, a movement that ran into an end 125 Hz (sounded
// while the grid waits with the flag set).
TEST_F(BrowseLoopTest, Tones) {
  Build(3);
  Type({' ', key::kF9, key::kUp, key::kRight, key::kDown, key::kDown, key::kDown, key::kEsc});
  Run();
  EXPECT_EQ(tones_->Count(4800), 2);
  EXPECT_EQ(tones_->Count(125), 2);  // after Up and after the third Down (Right clears the flag)
  EXPECT_EQ(rdd::RECNO(), 3);
}

// Caller keys come first: NIL stops the loop, true repaints every row, anything else the
// current row; the hook runs after movement, edit and caller keys only.
TEST_F(BrowseLoopTest, CallerKeysAndTheHook) {
  Build(4);
  int hooks = 0;
  TBUDF(*browse_, Value(base::MakeBlock([&](auto) {
    ++hooks;
    return Value();
  })));
  auto rename = [](int64_t recno, const char* name) {
    return [recno, name](rt::ui::TBrowse&) {
      const int64_t at = rdd::RECNO();
      rdd::DBGOTO(recno);
      rdd::DBRLOCK();
      rdd::FIELDPUT(1, Value(name));
      rdd::DBUNLOCK();
      rdd::DBGOTO(at);
      return Value(recno == 3);
    };
  };
  std::vector<KeyCommand> keys = {
      {.key = key::kF2, .action = rename(2, "DUE"), .label = "F2"},
      {.key = key::kF3, .action = rename(3, "TRE"), .label = "F3"},
      {.key = key::kF4, .action = [](rt::ui::TBrowse&) { return Value(); }, .label = "F4"},
      {.key = key::kF2, .action = rename(4, "NO"), .label = "never"},
  };
  Type({key::kF2, key::kRight, key::kF3, key::kDown, key::kF4, key::kEsc});
  EXPECT_TRUE(Run(keys));
  const auto& turns = tones_->turns;
  ASSERT_EQ(turns.size(), 5u);  // F4 ended the loop: the Esc is still waiting
  EXPECT_EQ(DataRows(turns[1], 2)[1], "R2        │    2");  // only the current row repainted
  EXPECT_EQ(DataRows(turns[3], 3)[2], "TRE       │    3");  // every row repainted
  EXPECT_EQ(Name(4), "R4");
  EXPECT_EQ(hooks, 4);  // at the start, after F2, F3 and Down (F4 ended the loop)
  EXPECT_EQ(term_->pending_input(), 1u);
}

TEST_F(BrowseLoopTest, HelpScreenListsTheStandardAndTheCallerKeys) {
  Build(2);
  Type({key::kF1, key::kEnter, key::kEsc});
  Run({KeyCommand{.key = key::kF2, .label = "F2=Ins"}});
  const auto& help = tones_->turns[1];
  const int title = help.Find("HELP Tabelle - tasti utente");
  EXPECT_EQ(title, 1);
  EXPECT_GE(help.Find("↓  ↑" + std::string(16, ' ') + "Riga in basso o Alto"), 2);
  EXPECT_GE(help.Find("Ctrl+Home   Ctrl+EndPrima colonna    Ultima colonna"), 2);
  const int dashes = help.Find("----------");
  EXPECT_GT(dashes, help.Find("Ctrl+Home"));
  EXPECT_NE(help.rows[static_cast<size_t>(dashes + 1)].find("F2=Ins"), std::string::npos);
  EXPECT_EQ(tones_->Count(4800), 1);
  EXPECT_EQ(tones_->turns[2].Find("HELP Tabelle"), -1);  // closed again
}

// A left click inside the grid moves to the cell under the mouse and edits it; a click on the
// heading or outside the grid only moves as far as it can.
TEST_F(BrowseLoopTest, MouseClickEditsTheCellUnderIt) {
  Build(5);
  term_->FeedKey(key::kMouseMove, 9, 30, 10);
  term_->FeedKey(key::kLeftDown, 4, 15, 10);   // the heading: nothing
  term_->FeedKey(key::kLeftDown, 20, 15, 10);  // outside: nothing
  term_->FeedKey(key::kLeftDown, 9, 12, 10);   // row 4 (record 4), column Name
  TypeText("XY");
  Type({key::kEnter, key::kEsc});
  Run();
  EXPECT_EQ(Name(4), "XY");
  EXPECT_EQ(Name(1), "R1");
  EXPECT_EQ(tones_->Count(4800), 0);
}

TEST_F(BrowseLoopTest, AltVPastesIntoTheCellAfterAsking) {
  Build(3);
  rt::ui::SetClipboardText(std::string("  AB\0C  ", 8));
  Type({303, 'S', key::kEnter, key::kEsc});  // Si; the pasted edit is confirmed with Enter
  Run();
  EXPECT_EQ(Name(1), "AB C");
  bool asked = false;
  for (const auto& turn : tones_->turns) {
    asked = asked || turn.Find("Incollo:AB C") >= 0;
  }
  EXPECT_TRUE(asked);
  // "No" pastes nothing.
  rt::ui::SetClipboardText("ZZ");
  Type({303, 'N', key::kEsc});
  Run();
  EXPECT_EQ(Name(1), "AB C");
}

// With tagging on, tagged rows are painted with pairs 2 and 1, F10 tags the current record
// before leaving, and TBTAG toggles tags up to 30.
TEST_F(BrowseLoopTest, TaggedRowsAndTheirLimit) {
  Build(40);
  TBMULTITAG(*browse_, true);
  TBRECORDTAG(*browse_, std::vector<int64_t>{2, 4});
  Type({key::kDown, key::kF10});
  Run();
  const auto& first = tones_->turns[0];
  const int name_col = first.Column(6, "R1");
  EXPECT_EQ(first.Attr(6, name_col), kEditHighlight);
  EXPECT_EQ(first.Attr(7, name_col), 0x30);  // record 2: pair 2 (N/BG) as its normal colour
  EXPECT_EQ(first.Attr(8, name_col), 0x71);  // record 3: pair 5 (B/W)
  EXPECT_EQ(first.Attr(9, name_col), 0x30);
  EXPECT_EQ(tones_->turns[1].Attr(7, name_col), 0x70);             // the highlight on a tag: pair 1
  EXPECT_EQ(TBRECORDTAG(*browse_), (std::vector<int64_t>{2, 4}));  // record 2 was tagged
  rdd::DBGOTO(3);
  EXPECT_FALSE(TBTAG(*browse_));  // the grid repaints and stands on its record again
  EXPECT_EQ(TBCOUNTTAG(*browse_), 3);
  EXPECT_TRUE(TBISTAG(*browse_));
  EXPECT_TRUE(TBTAG(*browse_));
  EXPECT_EQ(TBRECORDTAG(*browse_), (std::vector<int64_t>{2, 4}));
  std::vector<int64_t> full;
  for (int64_t r = 11; r <= 40; ++r) {
    full.push_back(r);
  }
  TBRECORDTAG(*browse_, full);
  Type({key::kEnter});
  EXPECT_FALSE(TBTAG(*browse_));
  EXPECT_EQ(TBCOUNTTAG(*browse_), 30);
  EXPECT_GE(tones_->turns.back().Find("MaxRecordTag"), 0);
  EXPECT_TRUE(TBCLEARTAG(*browse_).empty());
  EXPECT_EQ(TBCOUNTTAG(*browse_), 0);
}

// With a repaint period the rows are read again while the operator waits: a change made
// elsewhere shows up without a key.
TEST_F(BrowseLoopTest, PeriodicRepaintShowsChangesMadeElsewhere) {
  Build(3);
  TBAUTOREFRESH(*browse_, 1);
  bool changed = false;
  TBUDF(*browse_, Value(base::MakeBlock([&](auto) {
    if (!changed) {  // another user renames record 2 after the first screen
      changed = true;
      const int area = rdd::SELECT();
      EXPECT_TRUE(rdd::DBUSEAREA(true, "DBFNTX", path_, "OTHER", true));
      rdd::DBGOTO(2);
      rdd::DBRLOCK();
      rdd::FIELDPUT(1, Value("NUOVO"));
      rdd::DBCLOSEAREA();
      rdd::DBSELECTAREA(area);
    }
    return Value();
  })));
  term_->FeedKey(key::kEsc, -1, -1, 2500);
  Run();
  std::vector<std::string> seen;  // record 2's row, each time it changed
  for (const auto& f : tones_->frames) {
    const std::string row = DataRows(f, 2)[1];
    if (!row.empty() && (seen.empty() || seen.back() != row)) {
      seen.push_back(row);
    }
  }
  EXPECT_EQ(seen, (Strings{"R2        │    2", "NUOVO     │    2"}));
  EXPECT_EQ(tones_->turns.size(), 0u);  // every wait had the period as its limit
}

TEST_F(BrowseLoopTest, PutInKeyboardFeedsPrintableCharactersBehindTheWaitingKeys) {
  term::AppendKey('a');
  EXPECT_TRUE(PUTINKEYBOARD("x\ty\xE9z", true));
  std::vector<int> got;
  for (int k = term::INKEY(); k != 0; k = term::INKEY()) {
    got.push_back(k);
  }
  EXPECT_EQ(got, (std::vector<int>{'a', key::kEnter, 'x', 'y', 'z'}));
}

}  // namespace
}  // namespace tavix::lib::tb
