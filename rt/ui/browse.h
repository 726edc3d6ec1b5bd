// The browse grid (TBROWSE): rows of a data source shown through columns (TBCOLUMN) in a
// screen rectangle, with a highlighted current cell. The grid has no key loop: the caller
// reads keys, calls the movement methods and calls Stabilize until it returns true.
//
// Data source: three evaluators. skip(n) moves the source n records (n may be 0: re-read the
// current one) and returns how many it really moved; go-top and go-bottom take no argument.
// The grid only ever reads the rows it shows: moving through a million records page by page
// costs one skip and one screen of rows per page.
//
// Stabilize paints incrementally: each call applies a pending movement (one skip), then reads
// and paints one row that needs reading, leaving the data source on that row's record and the
// screen cursor in that row, and returns false; rows that only need repainting are repainted
// on the way. The call that finds nothing left to read skips the source back to the current
// row's record, highlights the current cell (auto-highlight on) or just puts the cursor on it,
// and returns true; later calls are cheap until something changes. A read that finds no
// record (the skip moved less than asked) leaves that row and those below it blank.
//
// Colours: the entries of the grid's colour string are numbered from 1:
// 1 cells and frames, 2 the highlighted cell (each column's def_color and colour evaluator
// and ColorRect pick other entries). Entry 0 is black on black; an entry the string lacks
// or cannot parse falls back to W/N (N/W for entry 2).
//
// Layout: headings on the top rows (split at ";", bottom-aligned), a heading separator row
// when the grid or a column has a heading separator, the data rows, the footing separator
// row and footings (top-aligned). Frozen columns stay at the left; the other visible columns
// are centred in the width left. A column separator is drawn before every visible column but
// the first; in the separator rows the first column gets the separator's last character
// repeated and every other column the separator string from its column separator's
// position, cut or padded with its last character (so the middle of "═╤═" lands under the
// "│" of " │ "). Single-threaded.
#ifndef TAVIX_RT_UI_BROWSE_H_
#define TAVIX_RT_UI_BROWSE_H_

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rt/base/value.h"
#include "rt/term/screen.h"
#include "rt/ui/column.h"

namespace tavix::rt::ui {

class TBrowse {
 public:
  // A grid over rows top..bottom, columns left..right, coloured by the current colour
  // setting (SETCOLOR()).
  TBrowse(int top, int left, int bottom, int right);

  // The rectangle; assigning one side lays the grid out again (and re-reads the rows when
  // the number of data rows changes).
  int n_top() const { return top_; }
  int n_left() const { return left_; }
  int n_bottom() const { return bottom_; }
  int n_right() const { return right_; }
  void set_n_top(int v);
  void set_n_left(int v);
  void set_n_bottom(int v);
  void set_n_right(int v);

  const std::string& color_spec() const { return color_spec_; }
  void set_color_spec(std::string spec);
  const std::string& head_sep() const { return head_sep_; }
  void set_head_sep(std::string s);
  const std::string& col_sep() const { return col_sep_; }
  void set_col_sep(std::string s);
  const std::string& foot_sep() const { return foot_sep_; }
  void set_foot_sep(std::string s);
  // Columns kept at the left; ignored (while it lasts) when they do not fit the width.
  int freeze() const { return freeze_; }
  void set_freeze(int n);
  bool auto_lite() const { return auto_lite_; }
  void set_auto_lite(bool on) { auto_lite_ = on; }
  std::any& cargo() { return cargo_; }

  void set_skip_block(base::Value b) { skip_ = std::move(b); }
  void set_go_top_block(base::Value b) { go_top_ = std::move(b); }
  void set_go_bottom_block(base::Value b) { go_bottom_ = std::move(b); }
  const base::Value& skip_block() const { return skip_; }
  const base::Value& go_top_block() const { return go_top_; }
  const base::Value& go_bottom_block() const { return go_bottom_; }

  // Columns, numbered from 1. Adding, inserting, replacing or deleting re-reads the rows.
  void AddColumn(TBColumnRef column);
  void InsColumn(int pos, TBColumnRef column);
  // Returns the column replaced / removed; nullptr for a position outside 1..col_count().
  TBColumnRef SetColumn(int pos, TBColumnRef column);
  TBColumnRef DelColumn(int pos);
  TBColumnRef GetColumn(int pos) const;
  int col_count() const { return static_cast<int>(columns_.size()); }
  // Width the layout gives column `pos` (0 for a hidden column or a bad position).
  int ColWidth(int pos);

  // Number of data rows (0 when the rectangle has no room for one).
  int row_count();
  // The screen row of data row 1.
  int FirstDataRow();
  int row_pos() const { return row_pos_; }
  // Moves the highlight to screen row `n` (clamped to the rows that hold records); the record
  // shown there becomes the current one at the next Stabilize. Nothing is re-read.
  void set_row_pos(int n);
  int col_pos() const { return col_pos_; }
  // Taken as is; made valid (1..col_count, a shown column) at the next Stabilize.
  void set_col_pos(int n);
  int left_visible();
  int right_visible();

  // Set by a movement that could not move at all; reset by every movement.
  bool hit_top() const { return hit_top_; }
  bool hit_bottom() const { return hit_bottom_; }
  void set_hit_top(bool on) { hit_top_ = on; }
  void set_hit_bottom(bool on) { hit_bottom_ = on; }
  bool stable() const { return stable_; }

  bool Stabilize();
  void ForceStable();
  // Re-reads every row from the top row's record and repaints everything, frames included.
  void RefreshAll();
  // Re-reads the current row.
  void RefreshCurrent();
  // Repaints everything, frames included, without reading.
  void Invalidate();
  // Lays the grid out again (column widths from the values on the current record).
  void Configure();
  // Paints the current cell in its highlighted / normal colour and puts the cursor on it.
  void Hilite();
  void DeHilite();
  // Paints the cells of data rows rect.top..rect.bottom, columns rect.left..rect.right (grid
  // numbers, from 1) with the colour indexes {std, sel} at once; a row read again loses it.
  void ColorRect(term::Rect rect, std::pair<int, int> colors);

  // Movements: each resets hit_top/hit_bottom, removes the highlight at once and takes effect
  // at the next Stabilize.
  void Down();
  void Up();
  // A page (row_count records) keeping the screen row; less than a page left: the window
  // scrolls so the last (first) record is on the bottom (top) row, or, when it is already
  // shown, the highlight goes to it.
  void PageDown();
  void PageUp();
  void GoTop();
  // The last row_count records, the highlight on the last.
  void GoBottom();
  // Columns: next / previous shown column (hidden ones passed, no wrap); a column off screen
  // becomes the rightmost / leftmost visible one.
  void Right();
  void Left();
  // Leftmost / rightmost column on the screen.
  void Home();
  void End();
  // Shift the visible columns by one; the cursor column stays when still visible.
  void PanLeft();
  void PanRight();
  // First / last column.
  void PanHome();
  void PanEnd();

  // The data row (1..row_count) / column number under the mouse (MROW, MCOL); 0 outside the
  // data area.
  int MRowPos();
  int MColPos();

 private:
  enum class Move { kNone, kDown, kUp, kPageDown, kPageUp, kTop, kBottom };
  enum class RowState { kStale, kRead, kEmpty };
  struct Row {
    RowState state = RowState::kStale;
    bool dirty = true;
    std::vector<base::Value> values;
    std::vector<std::pair<int, int>> colors;
    std::vector<std::optional<std::pair<int, int>>> rect;
  };
  struct ShownColumn {
    int column;  // 0-based
    int x;       // first cell of its data
    int width;   // cells shown (less than the column's when cut at the right edge)
    int sep_x;   // first cell of its separator, -1 when none
    std::string sep;
    friend bool operator==(const ShownColumn&, const ShownColumn&) = default;
  };

  // Data (browse.cc).
  int Skip(int n);
  void Request(Move m);
  void ApplyPending();
  void ApplyDown(int step);
  void ApplyPage(int direction);
  void ApplyEnd(bool top);
  void Resync();
  void ScrollRows(int n);
  void MarkAll(RowState state);
  void ReadRow(int r);
  int NextStale() const;
  void Finish();
  int LastFilledRow() const;
  void RowsChanged();

  // Layout and painting (browse_paint.cc).
  void ConfigureNow();
  int SepWidth(int column) const;
  int FrozenThatFit() const;
  size_t PlaceColumns(int& end);
  void LayOut();
  void MakeRightmost(int column);
  void Pan(int left);
  void NormaliseColPos();
  const ShownColumn* FindShown(int column) const;
  int NextColumn(int from, int step) const;
  uint8_t Attr(int index) const;
  int DataRow(int r) const { return data_top_ + r - 1; }
  void DrawFrames();
  void DrawSeparatorRow(int row, bool heading);
  void PaintRow(int r);
  void PaintDirtyRows();
  void PaintCurrentCell(bool highlighted);
  void PlaceCursor(int r);

  int top_;
  int left_;
  int bottom_;
  int right_;
  std::string color_spec_;
  std::vector<std::optional<uint8_t>> colors_;
  std::string head_sep_;
  std::string col_sep_ = " ";
  std::string foot_sep_;
  int freeze_ = 0;
  bool auto_lite_ = true;
  std::any cargo_;
  base::Value skip_;
  base::Value go_top_;
  base::Value go_bottom_;
  std::vector<TBColumnRef> columns_;

  // Layout.
  bool configure_pending_ = true;
  bool layout_pending_ = true;
  bool frames_dirty_ = true;
  std::vector<int> widths_;
  int head_lines_ = 0;
  int foot_lines_ = 0;
  bool head_sep_row_ = false;
  bool foot_sep_row_ = false;
  int row_count_ = 0;
  int data_top_ = 0;
  int left_visible_ = 1;  // first unfrozen column shown (1-based)
  int right_visible_ = 0;
  int frozen_shown_ = 0;  // frozen columns in force
  std::vector<ShownColumn> shown_;

  // Rows and position.
  std::vector<Row> rows_;
  int data_row_ = 1;  // the screen row whose record the data source stands on
  int row_pos_ = 1;
  int col_pos_ = 1;
  Move pending_ = Move::kNone;
  bool read_up_ = false;  // read stale rows bottom to top
  bool highlighted_ = false;
  bool stable_ = false;
  bool hit_top_ = false;
  bool hit_bottom_ = false;
};

using TBrowseRef = std::shared_ptr<TBrowse>;

// TBROWSE(top, left, bottom, right): a new grid; missing sides default to the whole screen
// (0, 0, MAXROW(), MAXCOL()).
TBrowseRef TBROWSE(std::optional<int> top = {}, std::optional<int> left = {},
                   std::optional<int> bottom = {}, std::optional<int> right = {});

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_BROWSE_H_
