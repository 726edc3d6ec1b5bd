// The browse grid: layout (column widths, frozen and visible columns, rows), painting from
// the cached cell values, horizontal movement and the mouse.
#include <algorithm>

#include "rt/term/mouse.h"
#include "rt/term/terminal.h"
#include "rt/ui/browse.h"
#include "rt/ui/draw_internal.h"

namespace tavix::rt::ui {

namespace {

// `sep` cut or padded with its last character to `len` cells.
std::string Stretch(const std::string& sep, int len) {
  // Cuts to `len` bytes, then pads with the last byte of `sep`, or with spaces when `sep` is
  // empty; a negative `len` gives an empty string. For example, Stretch("-+-", 5) gives "-+---".
  std::string out = sep.substr(0, static_cast<size_t>(std::max(len, 0)));
  out.resize(static_cast<size_t>(std::max(len, 0)), sep.empty() ? ' ' : sep.back());
  return out;
}

// Cuts to `width` or pads with spaces. Data cells use this so that a heading or footing line
// covers exactly its column's shown width.
std::string Fit(const std::string& text, int width) {
  std::string out = text.substr(0, static_cast<size_t>(std::max(width, 0)));
  out.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return out;
}

}  // namespace

// ---- Layout ----

void TBrowse::ConfigureNow() {
  // Heading and footing depth is the largest line count over all columns. A separator row exists
  // when the grid or any column has a non-empty separator of that kind.
  head_lines_ = foot_lines_ = 0;
  head_sep_row_ = !head_sep_.empty();
  foot_sep_row_ = !foot_sep_.empty();
  widths_.clear();
  for (const TBColumnRef& c : columns_) {
    head_lines_ = std::max(head_lines_, static_cast<int>(c->HeadingLines().size()));
    foot_lines_ = std::max(foot_lines_, static_cast<int>(c->FootingLines().size()));
    head_sep_row_ = head_sep_row_ || !c->head_sep().value_or("").empty();
    foot_sep_row_ = foot_sep_row_ || !c->foot_sep().value_or("").empty();
    // A column with a set width is measured without a value; the others are measured on the record
    // the data source stands on now.
    widths_.push_back(c->LayoutWidth(c->width() ? base::Value() : c->CurrentValue()));
  }
  // For example, rows 0..24 with 2 heading lines, a heading separator and 1 footing line give
  // 25-2-1-1 = 21 data rows, and data_top_ = 3.
  const int rows = (bottom_ - top_ + 1) - head_lines_ - (head_sep_row_ ? 1 : 0) - foot_lines_ -
                   (foot_sep_row_ ? 1 : 0);
  data_top_ = top_ + head_lines_ + (head_sep_row_ ? 1 : 0);
  // The row cache is rebuilt only when the number of data rows changes or the cache does not match
  // it. Then every row becomes stale and is read from the top down.
  if (std::max(rows, 0) != row_count_ || rows_.size() != static_cast<size_t>(row_count_)) {
    row_count_ = std::max(rows, 0);
    rows_.assign(static_cast<size_t>(row_count_), Row{});
    row_pos_ = std::clamp(row_pos_, 1, std::max(row_count_, 1));
    read_up_ = false;
  }
  for (Row& row : rows_) {
    row.dirty = true;
  }
  configure_pending_ = false;
  // Widths may have changed, so placement and frames are redone before the next paint.
  layout_pending_ = true;
  frames_dirty_ = true;
}

// Returns the nearest column in direction `step` with a non-zero layout width, skipping hidden
// ones, or 0 when there is none. NextColumn(0, 1) gives the first shown column and
// NextColumn(col_count()+1, -1) the last.
int TBrowse::NextColumn(int from, int step) const {
  for (int c = from + step; c >= 1 && c <= col_count(); c += step) {
    if (widths_[static_cast<size_t>(c - 1)] > 0) {
      return c;
    }
  }
  return 0;
}

void TBrowse::NormaliseColPos() {
  col_pos_ = std::clamp(col_pos_, 1, std::max(col_count(), 1));
  // A hidden cursor column moves to the next shown one on the right, else the left, else 1. With
  // no columns, widths_ is not indexed.
  if (col_count() > 0 && widths_[static_cast<size_t>(col_pos_ - 1)] == 0) {
    const int right = NextColumn(col_pos_, 1);
    col_pos_ = right > 0 ? right : std::max(NextColumn(col_pos_, -1), 1);
  }
}

// Chooses left_visible_ so that `column` is the rightmost unfrozen column shown. REQUIRES:
// shown_ starts with the frozen columns in force.
void TBrowse::MakeRightmost(int column) {
  // `start` ends up just after the last frozen column in shown_, which is why shown_ must come
  // from a PlaceColumns run with the current frozen_shown_.
  int start = left_;
  bool frozen = false;
  for (const ShownColumn& s : shown_) {
    if (s.column < frozen_shown_) {
      start = s.x + s.width;
      frozen = true;
    }
  }
  const int room = right_ - start + 1;
  int left = column;
  int used = widths_[static_cast<size_t>(column - 1)];
  // Columns are added to the left while they fit. SepWidth(left) is the separator of the column
  // that column c now precedes. For example, with room 20, widths 8 and separators 1: column 5
  // alone uses 8, adding 4 uses 17, and adding 3 would need 26, so left_visible_ becomes 4.
  for (int c = NextColumn(column, -1); c > frozen_shown_; c = NextColumn(c, -1)) {
    const int need = used + SepWidth(left) + widths_[static_cast<size_t>(c - 1)];
    // With frozen columns on the left, the new leftmost unfrozen column also needs its own
    // separator.
    if (need + (frozen ? SepWidth(c) : 0) > room) {
      break;
    }
    used = need;
    left = c;
  }
  left_visible_ = left;
}

int TBrowse::SepWidth(int column) const {
  return static_cast<int>(
      columns_[static_cast<size_t>(column - 1)]->col_sep().value_or(col_sep_).size());
}

// Returns freeze_, capped at col_count(), when the shown frozen columns and the separators between
// them fit the grid width. Otherwise it returns 0, so freezing is dropped until they fit again.
int TBrowse::FrozenThatFit() const {
  const int n = std::min(freeze_, col_count());
  int width = 0;
  bool first = true;
  for (int c = 1; c <= n; ++c) {
    if (const int w = widths_[static_cast<size_t>(c - 1)]; w > 0) {
      width += w + (first ? 0 : SepWidth(c));
      first = false;
    }
  }
  return width <= right_ - left_ + 1 ? n : 0;
}

// Fills shown_ with the frozen columns, then the columns from left_visible_ on while they
// fit (the first of them cut at the right edge when even it does not fit). Returns where the
// unfrozen columns start in shown_ and sets `end` to the first cell after the last one.
size_t TBrowse::PlaceColumns(int& end) {
  shown_.clear();
  int x = left_;
  // The first entry of shown_ gets no separator (sep_x -1). Every later entry starts with its
  // separator at x and has its data right after it.
  auto add = [&](int c, int width) {
    const std::string sep =
        shown_.empty() ? "" : columns_[static_cast<size_t>(c - 1)]->col_sep().value_or(col_sep_);
    shown_.push_back({c - 1, x + static_cast<int>(sep.size()), width, sep.empty() ? -1 : x, sep});
    x += static_cast<int>(sep.size()) + width;
  };
  for (int c = 1; c <= frozen_shown_; ++c) {
    if (widths_[static_cast<size_t>(c - 1)] > 0) {
      add(c, widths_[static_cast<size_t>(c - 1)]);
    }
  }
  const size_t frozen_count = shown_.size();
  // left_visible_ - 1 means no unfrozen column is shown yet.
  right_visible_ = left_visible_ - 1;
  for (int c = left_visible_; c <= col_count(); ++c) {
    const int w = widths_[static_cast<size_t>(c - 1)];
    if (w == 0) {
      continue;
    }
    const int sep = shown_.empty() ? 0 : SepWidth(c);
    if (x + sep + w - 1 > right_) {
      // Only the first unfrozen column may be cut at the right edge, and only when its separator
      // still fits. Any later column that overflows ends the row.
      if (shown_.size() == frozen_count && x + sep <= right_) {
        add(c, right_ - x - sep + 1);
        right_visible_ = c;
      }
      break;
    }
    add(c, w);
    right_visible_ = c;
  }
  end = x;
  return frozen_count;
}

void TBrowse::LayOut() {
  if (configure_pending_) {
    ConfigureNow();
  }
  NormaliseColPos();
  frozen_shown_ = FrozenThatFit();
  const int n = col_count();
  // left_visible_ is kept past the frozen columns in force, even when there are fewer columns than
  // that.
  left_visible_ = std::clamp(left_visible_, frozen_shown_ + 1, std::max(n, frozen_shown_ + 1));
  // A cursor column scrolled off to the left becomes the leftmost visible one. One off to the
  // right is handled after placing, by MakeRightmost and a second placement.
  if (col_pos_ > frozen_shown_ && col_pos_ < left_visible_) {
    left_visible_ = col_pos_;
  }
  const std::vector<ShownColumn> before = std::move(shown_);
  int end = left_;
  size_t first = PlaceColumns(end);
  if (col_pos_ > right_visible_) {
    MakeRightmost(col_pos_);
    first = PlaceColumns(end);
  }
  // Centre the unfrozen columns in the width left.
  const int gap = (right_ - end + 1) / 2;
  for (size_t i = first; i < shown_.size(); ++i) {
    shown_[i].x += gap;
    shown_[i].sep_x += shown_[i].sep_x >= 0 ? gap : 0;
  }
  layout_pending_ = false;
  // Frames and rows are repainted only when placement changed, which keeps repeated LayOut calls
  // cheap.
  if (shown_ != before) {
    frames_dirty_ = true;
    for (Row& row : rows_) {
      row.dirty = true;
    }
  }
}

const TBrowse::ShownColumn* TBrowse::FindShown(int column) const {
  for (const ShownColumn& s : shown_) {
    if (s.column == column - 1) {
      return &s;
    }
  }
  return nullptr;
}

int TBrowse::left_visible() {
  if (layout_pending_ || configure_pending_) {
    LayOut();
  }
  return left_visible_;
}

int TBrowse::right_visible() {
  if (layout_pending_ || configure_pending_) {
    LayOut();
  }
  return right_visible_;
}

// ---- Painting ----

uint8_t TBrowse::Attr(int index) const {
  // Entry numbers from 1 map to colors_[index-1]. Missing or unparsed entries fall back as the
  // header describes: entry 2 to its own default, any other entry to entry 1 or the default.
  if (index == 0) {
    return 0x00;
  }
  if (index >= 1 && index <= static_cast<int>(colors_.size()) &&
      colors_[static_cast<size_t>(index - 1)]) {
    return *colors_[static_cast<size_t>(index - 1)];
  }
  if (index == 2) {
    return 0x70;
  }
  return !colors_.empty() && colors_[0] ? *colors_[0] : 0x07;
}

void TBrowse::DrawSeparatorRow(int row, bool heading) {
  const std::string& grid_sep = heading ? head_sep_ : foot_sep_;
  // The fill is the grid separator's last character. When the grid has none, it is the last
  // character of the first shown column that has its own separator.
  char fill = grid_sep.empty() ? ' ' : grid_sep.back();
  for (const ShownColumn& s : shown_) {
    const auto& own = heading ? columns_[s.column]->head_sep() : columns_[s.column]->foot_sep();
    if (grid_sep.empty() && own && !own->empty()) {
      fill = own->back();
      break;
    }
  }
  const int width = right_ - left_ + 1;
  std::string line(static_cast<size_t>(width), fill);
  for (size_t i = 0; i < shown_.size(); ++i) {
    const ShownColumn& s = shown_[i];
    const auto& own = heading ? columns_[s.column]->head_sep() : columns_[s.column]->foot_sep();
    const std::string sep =
        own.value_or(grid_sep).empty() ? std::string(1, fill) : own.value_or(grid_sep);
    // The first shown column, and any column without a column separator, gets the separator's last
    // character over its data width. Every other column gets the separator stretched from its
    // column separator's first cell. For example, col sep " | " at sep_x 10, data at 13 and width
    // 5, with "=+=" gives "=+======", so '+' lands at 11 under '|'.
    const int start = i == 0 || s.sep_x < 0 ? s.x : s.sep_x;
    const std::string piece = i == 0 || s.sep_x < 0
                                  ? std::string(static_cast<size_t>(s.width), sep.back())
                                  : Stretch(sep, s.x + s.width - s.sep_x);
    // The piece is clipped at right_ so a cut column never writes past the grid.
    line.replace(static_cast<size_t>(start - left_),
                 std::min(piece.size(), static_cast<size_t>(right_ - start + 1)),
                 piece.substr(0, static_cast<size_t>(right_ - start + 1)));
  }
  PutText(row, left_, line, Attr(1));
}

void TBrowse::DrawFrames() {
  const int width = right_ - left_ + 1;
  const std::string blank(static_cast<size_t>(std::max(width, 0)), ' ');
  for (int k = 0; k < head_lines_; ++k) {
    PutText(top_ + k, left_, blank, Attr(1));
  }
  for (int k = 0; k < foot_lines_; ++k) {
    PutText(bottom_ - foot_lines_ + 1 + k, left_, blank, Attr(1));
  }
  for (const ShownColumn& s : shown_) {
    const TBColumn& c = *columns_[s.column];
    const std::vector<std::string> head = c.HeadingLines();
    for (size_t k = 0; k < head.size(); ++k) {
      // Headings are bottom-aligned. With head_lines_ 3, a one-line heading goes to row top_ + 2.
      const int row = top_ + head_lines_ - static_cast<int>(head.size()) + static_cast<int>(k);
      PutText(row, s.x, Fit(head[k], s.width), Attr(c.HeadingColor()));
    }
    const std::vector<std::string> foot = c.FootingLines();
    for (size_t k = 0; k < foot.size(); ++k) {
      PutText(bottom_ - foot_lines_ + 1 + static_cast<int>(k), s.x, Fit(foot[k], s.width),
              Attr(c.FootingColor()));
    }
  }
  if (head_sep_row_) {
    DrawSeparatorRow(top_ + head_lines_, true);
  }
  if (foot_sep_row_) {
    // The footing separator sits just below the last data row.
    DrawSeparatorRow(data_top_ + row_count_, false);
  }
  frames_dirty_ = false;
}

void TBrowse::PaintRow(int r) {
  // Each row is its own batch, so ReadRow's per-row paints reach the screen one by one.
  term::DispBatch batch;
  Row& row = rows_[static_cast<size_t>(r - 1)];
  const int y = DataRow(r);
  PutText(y, left_, std::string(static_cast<size_t>(std::max(right_ - left_ + 1, 0)), ' '),
          Attr(1));
  for (const ShownColumn& s : shown_) {
    const TBColumn& c = *columns_[s.column];
    if (s.sep_x >= 0) {
      PutText(y, s.sep_x, s.sep, Attr(1));
    }
    // Stale and empty rows show blank cells in the column's first default colour entry, or entry
    // 1.
    if (row.state != RowState::kRead) {
      PutText(y, s.x, std::string(static_cast<size_t>(s.width), ' '),
              Attr(c.def_color().empty() ? 1 : c.def_color()[0]));
      continue;
    }
    // A ColorRect override wins over the colours read with the row.
    const auto colors = row.rect[s.column].value_or(row.colors[s.column]);
    // Text is formatted at the column's full layout width and then cut to the shown width, which
    // is smaller only for a column cut at the right edge.
    PutText(y, s.x, c.CellText(row.values[s.column], widths_[s.column]).substr(0, s.width),
            Attr(colors.first));
  }
  row.dirty = false;
  // Repainting the current row would erase the highlight, so it is painted again.
  if (r == row_pos_ && highlighted_) {
    PaintCurrentCell(true);
  }
}

void TBrowse::PaintDirtyRows() {
  for (int r = 1; r <= static_cast<int>(rows_.size()); ++r) {
    const Row& row = rows_[static_cast<size_t>(r - 1)];
    // Stale rows are skipped because ReadRow paints each one when it is read.
    if (row.dirty && row.state != RowState::kStale) {
      PaintRow(r);
    }
  }
}

void TBrowse::PlaceCursor(int r) {
  const ShownColumn* s = FindShown(col_pos_);
  // The cursor goes to the start of the current column's data, or to left_ when that column is not
  // on screen.
  term::SETPOS(DataRow(r), s != nullptr ? s->x : left_);
}

void TBrowse::PaintCurrentCell(bool highlighted) {
  if (row_pos_ < 1 || row_pos_ > static_cast<int>(rows_.size())) {
    return;
  }
  const Row& row = rows_[static_cast<size_t>(row_pos_ - 1)];
  const ShownColumn* s = FindShown(col_pos_);
  // An unread row or a column off screen gets only the cursor. `highlighted` picks the second
  // colour index of the pair, otherwise the first.
  if (s != nullptr && row.state == RowState::kRead) {
    const TBColumn& c = *columns_[s->column];
    const auto colors = row.rect[s->column].value_or(row.colors[s->column]);
    PutText(DataRow(row_pos_), s->x,
            c.CellText(row.values[s->column], widths_[s->column]).substr(0, s->width),
            Attr(highlighted ? colors.second : colors.first));
  }
  PlaceCursor(row_pos_);
}

void TBrowse::Hilite() {
  // The layout is brought up to date first so that FindShown sees the current placement.
  if (configure_pending_ || layout_pending_) {
    LayOut();
  }
  PaintCurrentCell(true);
  highlighted_ = true;
}

void TBrowse::DeHilite() {
  if (configure_pending_ || layout_pending_) {
    LayOut();
  }
  PaintCurrentCell(false);
  highlighted_ = false;
}

void TBrowse::ColorRect(term::Rect rect, std::pair<int, int> colors) {
  if (configure_pending_ || layout_pending_) {
    LayOut();
  }
  term::DispBatch batch;
  // Rows and columns are clamped to the grid. Unread rows are skipped, and since ReadRow starts
  // from an empty Row, a row read again loses the override.
  for (int r = std::max(rect.top, 1); r <= std::min(rect.bottom, row_count_); ++r) {
    Row& row = rows_[static_cast<size_t>(r - 1)];
    if (row.state != RowState::kRead) {
      continue;
    }
    for (int c = std::max(rect.left, 1); c <= std::min(rect.right, col_count()); ++c) {
      row.rect[static_cast<size_t>(c - 1)] = colors;
    }
    PaintRow(r);
  }
}

// ---- Horizontal movement ----

void TBrowse::Right() {
  // Request(Move::kNone) applies any pending vertical move, removes the highlight and clears
  // hit_top/hit_bottom. LayOut then makes widths and shown_ current before NextColumn and shown_
  // are used.
  Request(Move::kNone);
  LayOut();
  if (const int c = NextColumn(col_pos_, 1); c > 0) {
    col_pos_ = c;
    // The second LayOut scrolls the new cursor column into view. At the last shown column nothing
    // changes: there is no wrap.
    LayOut();
  }
}

void TBrowse::Left() {
  Request(Move::kNone);
  LayOut();
  if (const int c = NextColumn(col_pos_, -1); c > 0) {
    col_pos_ = c;
    LayOut();
  }
}

void TBrowse::Home() {
  Request(Move::kNone);
  LayOut();
  if (!shown_.empty()) {
    // This may pick a frozen column, since frozen columns come first in shown_.
    col_pos_ = shown_.front().column + 1;
  }
}

void TBrowse::End() {
  Request(Move::kNone);
  LayOut();
  if (!shown_.empty()) {
    col_pos_ = shown_.back().column + 1;
  }
}

// Shows the columns from `left` on; an unfrozen cursor column stays where it is when it is
// still shown, else it goes to the nearest shown one.
void TBrowse::Pan(int left) {
  // The cursor is parked on `left` so that LayOut neither moves left_visible_ back to the cursor
  // nor calls MakeRightmost for it. It is then clamped into the visible range and laid out again.
  // A frozen cursor stays untouched.
  const int keep = col_pos_;
  const bool unfrozen = keep > frozen_shown_;
  left_visible_ = left;
  if (unfrozen) {
    col_pos_ = left;
  }
  LayOut();
  if (unfrozen) {
    col_pos_ = std::clamp(keep, left_visible_, std::max(right_visible_, left_visible_));
    LayOut();
  }
}

void TBrowse::PanLeft() {
  Request(Move::kNone);
  LayOut();
  // Panning left stops at the frozen columns.
  if (const int c = NextColumn(left_visible_, -1); c > frozen_shown_) {
    Pan(c);
  }
}

void TBrowse::PanRight() {
  Request(Move::kNone);
  LayOut();
  // Panning right happens only while a shown column lies past the right edge.
  if (NextColumn(right_visible_, 1) > 0) {
    Pan(std::max(NextColumn(left_visible_, 1), left_visible_));
  }
}

void TBrowse::PanHome() {
  Request(Move::kNone);
  LayOut();
  col_pos_ = std::max(NextColumn(0, 1), 1);
  left_visible_ = frozen_shown_ + 1;
  LayOut();
}

void TBrowse::PanEnd() {
  Request(Move::kNone);
  LayOut();
  if (const int c = NextColumn(col_count() + 1, -1); c > 0) {
    col_pos_ = c;
    // MakeRightmost relies on shown_ from the LayOut above; the following LayOut then places from
    // the left_visible_ it chose.
    MakeRightmost(c);
    LayOut();
  }
}

// ---- Mouse ----

int TBrowse::MRowPos() {
  if (configure_pending_) {
    ConfigureNow();
  }
  // The mouse row maps to a data row only inside the data rows and the grid's columns.
  const int r = term::MROW() - data_top_ + 1;
  const int c = term::MCOL();
  return r >= 1 && r <= row_count_ && c >= left_ && c <= right_ ? r : 0;
}

int TBrowse::MColPos() {
  if (MRowPos() == 0) {
    return 0;
  }
  if (layout_pending_) {
    LayOut();
  }
  const int c = term::MCOL();
  for (const ShownColumn& s : shown_) {
    // A separator cell counts for the column after it. Centring gaps and cells outside shown_ give
    // 0.
    if (c >= (s.sep_x >= 0 ? s.sep_x : s.x) && c < s.x + s.width) {
      return s.column + 1;
    }
  }
  return 0;
}

}  // namespace tavix::rt::ui
