#include "rt/ui/browse.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/term/colour.h"
#include "rt/term/mouse.h"
#include "rt/term/terminal.h"
#include "rt/ui/ui_testutil.h"

namespace tavix::rt::ui {
namespace {

using base::Value;

// An in-memory data source of records 1..count (count 0: an empty table standing on its
// phantom record). It logs every skip and counts column reads.
struct Source {
  explicit Source(int n) : count(n) {}
  int count;
  int cur = 1;
  std::vector<int> skips;
  int reads = 0;

  void Attach(TBrowse& b) {
    b.set_skip_block(base::MakeBlock([this](std::span<const Value> a) {
      const int n = static_cast<int>(a[0].number().AsDouble());
      skips.push_back(n);
      if (count == 0) {
        return Value::Int(0);
      }
      const int to = std::clamp(cur + n, 1, count);
      const int moved = to - cur;
      cur = to;
      return Value::Int(moved);
    }));
    b.set_go_top_block(base::MakeBlock([this](auto) {
      cur = 1;
      return Value();
    }));
    b.set_go_bottom_block(base::MakeBlock([this](auto) {
      cur = std::max(count, 1);
      return Value();
    }));
  }
  // A column showing the record number (blank on the phantom record).
  TBColumnRef RecColumn(std::string heading = "Rec") {
    return TBCOLUMN(std::move(heading), base::MakeBlock([this](auto) {
                      ++reads;
                      return count == 0 ? Value("   ") : Value::Int(cur);
                    }));
  }
};

class BrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    term_ = &FreshTerminal();
    term::SETCOLOR("W/N,N/W");
  }
  // A grid with a one-line heading and a separator row over rows 2..13: ten data rows 4..13.
  TBrowseRef Grid(Source& src, int left = 10, int right = 40) {
    TBrowseRef b = TBROWSE(2, left, 13, right);
    b->set_head_sep("\xC4");  // ─
    src.Attach(*b);
    b->AddColumn(src.RecColumn());
    return b;
  }
  // The record the highlight is on and the record shown on the top row.
  static std::pair<int, int> Position(const TBrowse& b, const Source& src) {
    return {src.cur, src.cur - (b.row_pos() - 1)};
  }
  std::string Row(int row, int col, int count) { return term_->TextAt(row, col, count); }
  term::HeadlessDriver* term_ = nullptr;
};

// Ten rows over 25 records: ten calls each read one row, leaving the source on that row's
// record and the cursor in that row; the next call puts the source back on the current
// record and highlights it.
TEST_F(BrowseTest, StabilizeReadsOneRowPerCall) {
  Source src(25);
  TBrowseRef b = Grid(src);
  b->GoTop();
  EXPECT_EQ(b->row_count(), 10);
  for (int i = 1; i <= 10; ++i) {
    ASSERT_FALSE(b->Stabilize()) << i;
    EXPECT_EQ(src.cur, i);
    EXPECT_EQ(term::ROW(), 3 + i);
    EXPECT_FALSE(b->stable());
  }
  EXPECT_TRUE(b->Stabilize());
  EXPECT_TRUE(b->stable());
  EXPECT_EQ(src.cur, 1);
  EXPECT_EQ(src.skips, std::vector<int>({0, 1, 1, 1, 1, 1, 1, 1, 1, 1, -9}));
  EXPECT_EQ(src.reads, 10 + 1);  // one read per row, plus the width taken at configure time
  const int col = term::COL();
  EXPECT_EQ(term::ROW(), 4);
  EXPECT_EQ(term_->AttrAt(4, col), 0x70);  // the highlight in entry 2
  EXPECT_EQ(term_->AttrAt(5, col), 0x07);
  EXPECT_TRUE(b->Stabilize());  // nothing left: no further reads or skips
  EXPECT_EQ(src.skips.size(), 11u);
}

// Down and Up inside the window move the highlight without reading; at the bottom row the
// window scrolls and only the new row is read; at the ends the hit flags are set and nothing
// moves.
TEST_F(BrowseTest, RowMovementAndHitFlags) {
  Source src(12);
  TBrowseRef b = Grid(src);
  b->GoTop();
  b->ForceStable();
  src.reads = 0;
  b->Up();
  b->ForceStable();
  EXPECT_TRUE(b->hit_top());
  EXPECT_EQ(Position(*b, src), std::make_pair(1, 1));
  for (int i = 0; i < 9; ++i) {
    b->Down();
    b->ForceStable();
  }
  EXPECT_FALSE(b->hit_top());
  EXPECT_EQ(b->row_pos(), 10);
  EXPECT_EQ(src.reads, 0);
  b->Down();
  b->ForceStable();
  EXPECT_EQ(Position(*b, src), std::make_pair(11, 2));
  EXPECT_EQ(src.reads, 1);
  EXPECT_EQ(std::stoi(Row(4, 10, 31)), 2);
  b->Down();
  b->ForceStable();
  b->Down();
  b->ForceStable();
  EXPECT_TRUE(b->hit_bottom());
  EXPECT_EQ(Position(*b, src), std::make_pair(12, 3));
  b->Up();
  EXPECT_FALSE(b->hit_bottom());  // reset by the movement at once
  b->ForceStable();
  EXPECT_EQ(Position(*b, src), std::make_pair(11, 3));
}

// Page movements: (records, moves before, the page move) -> current record, top record, hits.
TEST_F(BrowseTest, PageMovementsWithPartialPages) {
  enum Op { kDown, kUp, kPgDn, kPgUp, kTop, kBottom };
  struct Case {
    int records;
    std::vector<Op> ops;
    int current;
    int top;
    bool hit_top;
    bool hit_bottom;
  };
  const std::vector<Case> cases = {
      {25, {kDown, kDown, kPgDn}, 13, 11, false, false},                // a whole page
      {25, {kDown, kDown, kPgDn, kPgDn}, 23, 21, false, false},         // rows below blank
      {25, {kDown, kDown, kPgDn, kPgDn, kPgDn}, 25, 21, false, false},  // last one shown
      {25, {kDown, kDown, kPgDn, kPgDn, kPgDn, kPgDn}, 25, 21, false, true},
      {12, {kDown, kDown, kPgDn}, 5, 3, false, false},  // scrolls to the end
      {5, {kPgDn}, 5, 1, false, false},
      {25, {kBottom}, 25, 16, false, false},
      {5, {kBottom}, 5, 1, false, false},
      {25, {kBottom, kPgUp}, 15, 6, false, false},
      {25, {kDown, kDown, kDown, kDown, kPgUp}, 1, 1, false, false},  // first one shown
      {25, {kPgUp}, 1, 1, true, false},
      {25,
       [] {
         std::vector<Op> v = {kBottom};
         v.insert(v.end(), 10, kUp);
         return v;
       }(),
       15, 15, false, false},  // scrolls one row up
      // Row 3 on record 7 with record 5 on top: records 1.. come up, the cursor on record 3.
      {25, std::vector<Op>(13, kDown), 14, 5, false, false},
      {25,
       [] {
         std::vector<Op> v(13, kDown);
         v.insert(v.end(), 7, kUp);
         v.push_back(kPgUp);
         return v;
       }(),
       3, 1, false, false},
  };
  for (const Case& c : cases) {
    Source src(c.records);
    TBrowseRef b = Grid(src);
    b->GoTop();
    b->ForceStable();
    for (Op op : c.ops) {
      switch (op) {
        case kDown:
          b->Down();
          break;
        case kUp:
          b->Up();
          break;
        case kPgDn:
          b->PageDown();
          break;
        case kPgUp:
          b->PageUp();
          break;
        case kTop:
          b->GoTop();
          break;
        case kBottom:
          b->GoBottom();
          break;
      }
      b->ForceStable();
    }
    SCOPED_TRACE(std::to_string(c.records) + " records, " + std::to_string(c.ops.size()) + " ops");
    EXPECT_EQ(Position(*b, src), std::make_pair(c.current, c.top));
    EXPECT_EQ(b->hit_top(), c.hit_top);
    EXPECT_EQ(b->hit_bottom(), c.hit_bottom);
    // The screen agrees: the top row shows the top record.
    EXPECT_EQ(std::stoi(Row(4, 10, 31)), c.top);
  }
}

// A table whose skip never moves: one phantom row shows the blocks' values, highlighted;
// the rows below are blank; Up and Down only set the hit flags.
TEST_F(BrowseTest, EmptySourceShowsThePhantomRow) {
  Source src(0);
  TBrowseRef b = TBROWSE(2, 10, 8, 40);
  src.Attach(*b);
  b->AddColumn(TBCOLUMN("Nome", base::MakeBlock([](auto) { return Value("          "); })));
  b->GoTop();
  b->ForceStable();
  EXPECT_EQ(b->row_pos(), 1);
  EXPECT_EQ(term::ROW(), 3);
  EXPECT_EQ(term_->AttrAt(3, term::COL()), 0x70);
  EXPECT_EQ(term_->AttrAt(4, term::COL()), 0x07);
  b->Down();
  b->ForceStable();
  EXPECT_TRUE(b->hit_bottom());
  b->Up();
  b->ForceStable();
  EXPECT_TRUE(b->hit_top());
  b->set_auto_lite(false);
  b->RefreshAll();
  b->ForceStable();
  EXPECT_EQ(term_->AttrAt(3, term::COL()), 0x07);  // no highlight bar
}

// A million records, page by page: each page costs one skip of a page and one screen of
// reads; nothing else of the table is touched.
TEST_F(BrowseTest, MillionRecordsPageByPage) {
  Source src(1000000);
  TBrowseRef b = Grid(src);
  b->GoTop();
  b->ForceStable();
  for (int page = 1; page <= 3; ++page) {
    src.reads = 0;
    src.skips.clear();
    b->PageDown();
    b->ForceStable();
    EXPECT_EQ(src.reads, 10);
    EXPECT_EQ(src.skips.size(), 12u);  // the page, ten row reads, back to the current row
  }
  src.reads = 0;
  b->GoBottom();
  b->ForceStable();
  EXPECT_EQ(src.reads, 10);
  EXPECT_EQ(Position(*b, src), std::make_pair(1000000, 999991));
}

TEST_F(BrowseTest, HeadingsSeparatorsAndFootings) {
  Source src(3);
  TBrowseRef b = TBROWSE(0, 0, 8, 29);
  src.Attach(*b);
  b->set_head_sep("\xCD\xD1\xCD");  // ═╤═ in the code page, as the program passes it
  b->set_col_sep(" \xB3 ");         // " │ "
  b->set_foot_sep("\xCD\xCF\xCD");  // ═╧═
  TBColumnRef ok = TBCOLUMN("Ok;stampa", base::MakeBlock([](auto) { return Value(true); }));
  ok->set_footing("f");
  b->AddColumn(ok);
  b->AddColumn(TBCOLUMN(
      "Nome", base::MakeBlock([&src](auto) { return Value("n" + std::to_string(src.cur)); })));
  b->AddColumn(src.RecColumn("ntx;pos"));
  b->GoTop();
  b->ForceStable();
  // Widths 6, 4, 10 with " │ " between them: 26 columns, 4 left over, 2 before the grid.
  EXPECT_EQ(Row(0, 0, 30),
            std::string("  ") + "Ok    " + "   " + "    " + "   " + "ntx       " + "  ");
  EXPECT_EQ(Row(1, 0, 30),
            std::string("  ") + "stampa" + "   " + "Nome" + "   " + "pos       " + "  ");
  EXPECT_EQ(Row(2, 0, 30), "═════════╤══════╤═════════════");
  EXPECT_EQ(Row(3, 0, 30),
            std::string("  ") + "  T   " + " │ " + "n1  " + " │ " + "         1" + "  ");
  EXPECT_EQ(Row(6, 0, 30), std::string(8, ' ') + " │ " + "    " + " │ " + std::string(12, ' '));
  EXPECT_EQ(Row(7, 0, 30), "═════════╧══════╧═════════════");
  EXPECT_EQ(Row(8, 0, 30), std::string("  ") + "f" + std::string(27, ' '));
  EXPECT_EQ(b->row_count(), 4);

  b->set_head_sep("\xC2\xC4");  // ┬─
  b->set_col_sep("\xB3");       // │
  b->set_foot_sep("\xC1\xC4");  // ┴─
  b->ForceStable();
  EXPECT_EQ(Row(2, 0, 30), "──────────┬────┬──────────────");
  EXPECT_EQ(Row(3, 0, 30),
            std::string(4, ' ') + "  T   " + "│" + "n1  " + "│" + "         1" + "    ");
  EXPECT_EQ(Row(7, 0, 30), "──────────┴────┴──────────────");
}

// Frozen columns stay; the others move; a column off screen becomes the rightmost or
// leftmost one shown; Home/End/pans.
TEST_F(BrowseTest, FreezeAndHorizontalMovement) {
  Source src(3);
  TBrowseRef b = TBROWSE(0, 0, 5, 29);
  src.Attach(*b);
  for (char h = 'A'; h <= 'H'; ++h) {
    TBColumnRef c = TBCOLUMN(std::string(1, h), base::MakeBlock([](auto) { return Value("x"); }));
    c->set_width(h == 'D' ? 0 : 6);  // D is hidden
    b->AddColumn(c);
  }
  b->set_freeze(1);
  b->GoTop();
  b->ForceStable();
  auto state = [&] {
    return std::to_string(b->col_pos()) + ":" + std::to_string(b->left_visible()) + "-" +
           std::to_string(b->right_visible());
  };
  EXPECT_EQ(state(), "1:2-5");  // A, then B C E: 6+1+6+1+6+1+6 = 27 of 30
  EXPECT_EQ(Row(0, 0, 30), "A       B      C      E       ");
  b->Right();
  b->Right();
  b->Right();
  EXPECT_EQ(state(), "5:2-5");  // D passed over
  b->Right();
  EXPECT_EQ(state(), "6:3-6");  // F becomes the rightmost
  b->ForceStable();
  EXPECT_EQ(Row(0, 0, 30), "A       C      E      F       ");
  b->Left();
  b->Left();
  EXPECT_EQ(state(), "3:3-6");
  b->Left();
  EXPECT_EQ(state(), "2:2-5");  // B comes back as the leftmost
  b->Left();
  EXPECT_EQ(state(), "1:2-5");  // into the frozen column
  b->Left();
  EXPECT_EQ(state(), "1:2-5");  // no wrap
  b->End();
  EXPECT_EQ(state(), "5:2-5");
  b->Home();
  EXPECT_EQ(state(), "1:2-5");
  b->PanEnd();
  EXPECT_EQ(state(), "8:6-8");
  b->PanLeft();
  EXPECT_EQ(state(), "7:5-7");  // the cursor column went off: the nearest shown one
  b->PanRight();
  EXPECT_EQ(state(), "7:6-8");
  b->PanHome();
  EXPECT_EQ(state(), "1:2-5");
  b->set_col_pos(99);
  b->ForceStable();
  EXPECT_EQ(state(), "8:6-8");
  b->set_freeze(8);  // would not fit: ignored
  b->ForceStable();
  EXPECT_EQ(state(), "8:6-8");
  EXPECT_EQ(Row(0, 0, 30).find('A'), std::string::npos);
}

TEST_F(BrowseTest, ColourStringPairsAndColourRect) {
  Source src(4);
  TBrowseRef b = TBROWSE(0, 0, 4, 19);
  src.Attach(*b);
  b->set_color_spec("W/N,N/W,R/N,G/N,B/W,W/B");
  TBColumnRef rec = src.RecColumn();
  rec->set_def_color({5, 6, 3});
  rec->set_color_block(base::MakeBlock([](std::span<const Value> a) {
    return a[0].IsNumber() && a[0].number().i == 2 ? Value::NewList({Value::Int(4), Value::Int(3)})
                                                   : Value();
  }));
  b->AddColumn(rec);
  TBColumnRef other = TBCOLUMN("X", base::MakeBlock([](auto) { return Value("x"); }));
  other->set_def_color({9, 0});  // an entry past the end of the colour string, and entry 0
  b->AddColumn(other);
  b->GoTop();
  b->ForceStable();
  const int x = term::COL();
  EXPECT_EQ(term_->AttrAt(0, x), 0x04);  // heading in def_color[3]: R/N
  EXPECT_EQ(term_->AttrAt(1, x), 0x17);  // the current cell: entry 6 W/B
  EXPECT_EQ(term_->AttrAt(2, x), 0x02);  // record 2: the evaluator's entry 4 G/N
  EXPECT_EQ(term_->AttrAt(3, x), 0x71);  // B/W
  const int y = x + 11;                  // the record column is 10 wide
  EXPECT_EQ(term_->AttrAt(3, y), 0x07);  // entry 9 falls back to entry 1
  b->Right();
  b->ForceStable();
  EXPECT_EQ(term_->AttrAt(1, y), 0x00);  // entry 0 is black on black
  b->ColorRect({2, 1, 3, 2}, {2, 1});
  EXPECT_EQ(term_->AttrAt(3, x), 0x70);
  EXPECT_EQ(term_->AttrAt(3, y), 0x70);
  EXPECT_EQ(term_->AttrAt(4, x), 0x71);  // outside the rectangle
  b->RefreshAll();
  b->ForceStable();
  EXPECT_EQ(term_->AttrAt(3, x), 0x71);  // lost when read again
}

TEST_F(BrowseTest, MouseRowAndColumn) {
  Source src(20);
  TBrowseRef b = Grid(src);
  TBColumnRef name = TBCOLUMN("Nome", base::MakeBlock([](auto) { return Value("abcdef"); }));
  b->AddColumn(name);
  b->GoTop();
  b->ForceStable();
  // Columns: Rec 10 wide, " " separator, Nome 6 wide: 17 of 31, 7 blank columns first.
  struct Case {
    int row;
    int col;
    int mrow;
    int mcol;
  };
  const std::vector<Case> cases = {
      {4, 17, 1, 1}, {13, 26, 10, 1}, {4, 27, 1, 2},  {5, 33, 2, 2}, {4, 16, 1, 0},
      {4, 34, 1, 0}, {3, 20, 0, 0},   {14, 20, 0, 0}, {4, 41, 0, 0}, {2, 20, 0, 0},
  };
  for (const Case& c : cases) {
    term::NoteMouseEvent(c.row, c.col);
    EXPECT_EQ(b->MRowPos(), c.mrow) << c.row << "," << c.col;
    EXPECT_EQ(b->MColPos(), c.mcol) << c.row << "," << c.col;
  }
}

// A data evaluator may show a dialog (the error handler's): it must never run while the
// grid holds the screen output back.
TEST_F(BrowseTest, EvaluatorsRunWithTheScreenLive) {
  Source src(5);
  TBrowseRef b = Grid(src);
  std::vector<int> depths;
  b->AddColumn(TBCOLUMN("X", base::MakeBlock([&depths](auto) {
                          depths.push_back(term::DISPCOUNT());
                          return Value("x");
                        })));
  b->GoTop();
  b->ForceStable();
  b->PageDown();
  b->ForceStable();
  ASSERT_FALSE(depths.empty());
  EXPECT_EQ(*std::max_element(depths.begin(), depths.end()), 0);
}

// RefreshAll after the data source was moved elsewhere (a seek, an append, another order):
// the record it stands on stays the current one, shown on the highlighted row when there are
// records enough above it, else as high as they allow.
TEST_F(BrowseTest, RefreshAllKeepsTheRecordTheSourceWasMovedTo) {
  struct Case {
    int row;        // highlighted row before the move
    int moved_to;   // record the source is moved to
    int row_after;  // highlighted row afterwards
  };
  const Case cases[] = {
      {8, 3, 3},     // fewer records above than rows: the highlight goes up with the record
      {8, 1, 1},     // the first record
      {8, 20, 8},    // records enough above: the screen row is kept
      {2, 25, 2},    // near the end the rows below stay blank
      {10, 10, 10},  // not moved
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " to record " << c.moved_to);
    Source src(30);
    TBrowseRef b = Grid(src);
    b->GoTop();
    b->ForceStable();
    b->set_row_pos(c.row);
    b->ForceStable();
    src.cur = c.moved_to;
    b->RefreshAll();
    b->ForceStable();
    EXPECT_EQ(src.cur, c.moved_to);
    EXPECT_EQ(b->row_pos(), c.row_after);
    EXPECT_EQ(Position(*b, src), std::make_pair(c.moved_to, c.moved_to - c.row_after + 1));
    EXPECT_EQ(term::ROW(), 3 + c.row_after);
  }
}

TEST_F(BrowseTest, PositionsRectangleAndRefresh) {
  Source src(30);
  TBrowseRef b = Grid(src);
  b->GoTop();
  b->ForceStable();
  b->set_row_pos(5);
  b->ForceStable();
  EXPECT_EQ(Position(*b, src), std::make_pair(5, 1));
  EXPECT_EQ(term::ROW(), 8);
  b->set_row_pos(99);
  b->ForceStable();
  EXPECT_EQ(b->row_pos(), 10);
  src.reads = 0;
  b->RefreshCurrent();
  b->ForceStable();
  EXPECT_EQ(src.reads, 1);
  src.reads = 0;
  b->Invalidate();
  b->ForceStable();
  EXPECT_EQ(src.reads, 0);
  b->RefreshAll();
  b->ForceStable();
  EXPECT_EQ(src.reads, 10);
  EXPECT_EQ(Position(*b, src), std::make_pair(10, 1));
  EXPECT_EQ(b->n_bottom(), 13);
  b->set_n_bottom(8);
  EXPECT_EQ(b->row_count(), 5);
  b->ForceStable();
  EXPECT_EQ(b->row_pos(), 5);
  b->set_n_top(0);
  EXPECT_EQ(b->row_count(), 7);
  b->ForceStable();
  EXPECT_EQ(term_->TextAt(0, 10, 31).substr(10, 3), "Rec");
  TBColumnRef extra = TBCOLUMN("Extra", base::MakeBlock([](auto) { return Value("e"); }));
  b->InsColumn(1, extra);
  EXPECT_EQ(b->col_count(), 2);
  EXPECT_EQ(b->GetColumn(1), extra);
  EXPECT_EQ(b->SetColumn(1, src.RecColumn("R2"))->heading(), "Extra");
  EXPECT_EQ(b->DelColumn(2)->heading(), "Rec");
  EXPECT_EQ(b->DelColumn(5), nullptr);
  EXPECT_EQ(b->GetColumn(0), nullptr);
  b->ForceStable();
  EXPECT_EQ(term_->TextAt(0, 10, 31).substr(10, 2), "R2");
  b->cargo() = std::string("browse record");
  EXPECT_EQ(std::any_cast<std::string>(b->cargo()), "browse record");
}

}  // namespace
}  // namespace tavix::rt::ui
