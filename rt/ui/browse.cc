// The browse grid: properties, the data source and the vertical movements, and the
// incremental stabilize. The grid keeps, per screen row, whether the row is read (with its
// cell values), known to be past the data (empty) or still to read, and it tracks which
// screen row the data source stands on (data_row_), so that every read is a relative skip.
#include "rt/ui/browse.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "rt/term/colour.h"
#include "rt/term/terminal.h"

namespace tavix::rt::ui {

using base::Value;

TBrowse::TBrowse(int top, int left, int bottom, int right)
    : top_(top), left_(left), bottom_(bottom), right_(right) {
  set_color_spec(term::SETCOLOR());
}

TBrowseRef TBROWSE(std::optional<int> top, std::optional<int> left, std::optional<int> bottom,
                   std::optional<int> right) {
  return std::make_shared<TBrowse>(top.value_or(0), left.value_or(0),
                                   bottom.value_or(term::MAXROW()), right.value_or(term::MAXCOL()));
}

void TBrowse::set_n_top(int v) {
  top_ = v;
  Configure();
}
void TBrowse::set_n_left(int v) {
  left_ = v;
  Configure();
}
void TBrowse::set_n_bottom(int v) {
  bottom_ = v;
  Configure();
}
void TBrowse::set_n_right(int v) {
  right_ = v;
  Configure();
}

void TBrowse::set_color_spec(std::string spec) {
  color_spec_ = std::move(spec);
  colors_.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = color_spec_.find(',', start);
    colors_.push_back(term::ParseColorEntry(
        std::string_view(color_spec_)
            .substr(start, comma == color_spec_.npos ? comma : comma - start)));
    if (comma == color_spec_.npos) {
      break;
    }
    start = comma + 1;
  }
  Invalidate();
}

void TBrowse::set_head_sep(std::string s) {
  head_sep_ = std::move(s);
  Configure();
}
void TBrowse::set_col_sep(std::string s) {
  col_sep_ = std::move(s);
  Configure();
}
void TBrowse::set_foot_sep(std::string s) {
  foot_sep_ = std::move(s);
  Configure();
}

void TBrowse::set_freeze(int n) {
  freeze_ = std::max(n, 0);
  layout_pending_ = true;
  Invalidate();
}

// ---- Columns ----

void TBrowse::RowsChanged() {
  configure_pending_ = true;
  MarkAll(RowState::kStale);
  highlighted_ = false;
  stable_ = false;
}

void TBrowse::AddColumn(TBColumnRef column) {
  columns_.push_back(std::move(column));
  RowsChanged();
}

void TBrowse::InsColumn(int pos, TBColumnRef column) {
  const int at = std::clamp(pos, 1, col_count() + 1) - 1;
  columns_.insert(columns_.begin() + at, std::move(column));
  RowsChanged();
}

TBColumnRef TBrowse::SetColumn(int pos, TBColumnRef column) {
  if (pos < 1 || pos > col_count()) {
    return nullptr;
  }
  TBColumnRef old = std::exchange(columns_[static_cast<size_t>(pos - 1)], std::move(column));
  RowsChanged();
  return old;
}

TBColumnRef TBrowse::DelColumn(int pos) {
  if (pos < 1 || pos > col_count()) {
    return nullptr;
  }
  TBColumnRef old = columns_[static_cast<size_t>(pos - 1)];
  columns_.erase(columns_.begin() + (pos - 1));
  RowsChanged();
  return old;
}

TBColumnRef TBrowse::GetColumn(int pos) const {
  return pos >= 1 && pos <= col_count() ? columns_[static_cast<size_t>(pos - 1)] : nullptr;
}

int TBrowse::ColWidth(int pos) {
  if (configure_pending_) {
    ConfigureNow();
  }
  return pos >= 1 && pos <= col_count() ? widths_[static_cast<size_t>(pos - 1)] : 0;
}

int TBrowse::row_count() {
  if (configure_pending_) {
    ConfigureNow();
  }
  return row_count_;
}

int TBrowse::FirstDataRow() {
  if (configure_pending_) {
    ConfigureNow();
  }
  return data_top_;
}

// ---- Requests ----

void TBrowse::set_row_pos(int n) {
  if (configure_pending_) {
    ConfigureNow();
  }
  if (highlighted_) {
    DeHilite();
  }
  row_pos_ = std::clamp(n, 1, std::max(row_count_, 1));
  if (const int last = LastFilledRow(); last > 0 && NextStale() == 0) {
    row_pos_ = std::min(row_pos_, last);
  }
  stable_ = false;
}

void TBrowse::set_col_pos(int n) {
  if (highlighted_) {
    DeHilite();
  }
  col_pos_ = n;
  layout_pending_ = true;
  stable_ = false;
}

void TBrowse::RefreshAll() {
  MarkAll(RowState::kStale);
  read_up_ = false;
  frames_dirty_ = true;
  highlighted_ = false;
  stable_ = false;
}

void TBrowse::RefreshCurrent() {
  if (row_pos_ >= 1 && row_pos_ <= static_cast<int>(rows_.size())) {
    Row& row = rows_[static_cast<size_t>(row_pos_ - 1)];
    row.state = RowState::kStale;
    row.dirty = true;
  }
  highlighted_ = false;
  stable_ = false;
}

void TBrowse::Invalidate() {
  for (Row& row : rows_) {
    row.dirty = true;
  }
  frames_dirty_ = true;
  highlighted_ = false;
  stable_ = false;
}

void TBrowse::Configure() {
  configure_pending_ = true;
  highlighted_ = false;
  stable_ = false;
}

void TBrowse::Request(Move m) {
  hit_top_ = hit_bottom_ = false;
  if (highlighted_) {
    DeHilite();
  }
  if (pending_ != Move::kNone) {
    ApplyPending();
  }
  pending_ = m;
  stable_ = false;
}

void TBrowse::Down() { Request(Move::kDown); }
void TBrowse::Up() { Request(Move::kUp); }
void TBrowse::PageDown() { Request(Move::kPageDown); }
void TBrowse::PageUp() { Request(Move::kPageUp); }
void TBrowse::GoTop() { Request(Move::kTop); }
void TBrowse::GoBottom() { Request(Move::kBottom); }

// ---- Data ----

int TBrowse::Skip(int n) {
  if (!skip_.IsBlock()) {
    return 0;
  }
  const Value moved = base::Eval(skip_, {Value::Int(n)});
  const int got =
      moved.IsNumber() ? static_cast<int>(moved.number().ToInt(INT_MIN, INT_MAX).value_or(0)) : 0;
  data_row_ += got;
  return got;
}

void TBrowse::MarkAll(RowState state) {
  for (Row& row : rows_) {
    row.state = state;
    row.dirty = true;
    row.values.clear();
    row.colors.clear();
    row.rect.clear();
  }
}

void TBrowse::ScrollRows(int n) {
  const int count = static_cast<int>(rows_.size());
  n = std::clamp(n, -count, count);
  if (n > 0) {
    rows_.erase(rows_.begin(), rows_.begin() + n);
    rows_.resize(static_cast<size_t>(count));
  } else if (n < 0) {
    rows_.erase(rows_.end() + n, rows_.end());
    rows_.insert(rows_.begin(), static_cast<size_t>(-n), Row{});
  }
  for (Row& row : rows_) {
    row.dirty = true;
  }
}

// The data source is not where the screen says it should be (records vanished under us):
// the record it stands on becomes the current row's and the rows are read again.
void TBrowse::Resync() {
  data_row_ = row_pos_;
  MarkAll(RowState::kStale);
  read_up_ = false;
}

void TBrowse::ApplyPending() {
  if (configure_pending_) {
    ConfigureNow();
  }
  const Move m = std::exchange(pending_, Move::kNone);
  if (row_count_ == 0) {
    return;
  }
  switch (m) {
    case Move::kDown:
      ApplyDown(1);
      break;
    case Move::kUp:
      ApplyDown(-1);
      break;
    case Move::kPageDown:
      ApplyPage(1);
      break;
    case Move::kPageUp:
      ApplyPage(-1);
      break;
    case Move::kTop:
      ApplyEnd(true);
      break;
    case Move::kBottom:
      ApplyEnd(false);
      break;
    case Move::kNone:
      break;
  }
}

void TBrowse::ApplyDown(int step) {
  const int target = row_pos_ + step;
  Skip(target - data_row_);
  if (data_row_ != target) {
    if (data_row_ == row_pos_) {
      (step > 0 ? hit_bottom_ : hit_top_) = true;
    } else {
      Resync();
    }
    return;
  }
  if (target >= 1 && target <= row_count_) {
    row_pos_ = target;
    Row& row = rows_[static_cast<size_t>(target - 1)];
    if (row.state == RowState::kEmpty) {  // a record appeared since the row was painted
      row.state = RowState::kStale;
    }
    return;
  }
  ScrollRows(step);  // only the row that comes in is read
  data_row_ = row_pos_;
}

void TBrowse::ApplyPage(int direction) {
  Skip(row_pos_ - data_row_ + direction * row_count_);
  const int moved = (data_row_ - row_pos_) * direction;
  if (moved <= 0) {
    if (moved == 0) {
      (direction > 0 ? hit_bottom_ : hit_top_) = true;
    } else {
      Resync();
    }
    return;
  }
  if (moved == row_count_) {  // a whole page: same screen row, every row new
    data_row_ = row_pos_;
    MarkAll(RowState::kStale);
    read_up_ = false;
    return;
  }
  const int end = row_pos_ + direction * moved;  // where the end record shows now
  if (end >= 1 && end <= row_count_) {
    row_pos_ = end;
    Row& row = rows_[static_cast<size_t>(end - 1)];
    if (row.state == RowState::kEmpty) {
      row.state = RowState::kStale;
    }
    return;
  }
  // The end record goes to the end row; the screen row of the highlight stays.
  data_row_ = direction > 0 ? row_count_ : 1;
  MarkAll(RowState::kStale);
  read_up_ = direction > 0;
}

void TBrowse::ApplyEnd(bool top) {
  if (top) {
    if (go_top_.IsBlock()) {
      base::Eval(go_top_, {});
    }
    row_pos_ = 1;
  } else {
    if (go_bottom_.IsBlock()) {
      base::Eval(go_bottom_, {});
    }
    data_row_ = 0;
    const int back = Skip(-(row_count_ - 1));
    row_pos_ = 1 - back;  // the last record's row
  }
  data_row_ = 1;
  MarkAll(RowState::kStale);
  read_up_ = false;
}

int TBrowse::NextStale() const {
  const int n = static_cast<int>(rows_.size());
  for (int k = 0; k < n; ++k) {
    const int r = read_up_ ? n - k : k + 1;
    if (rows_[static_cast<size_t>(r - 1)].state == RowState::kStale) {
      return r;
    }
  }
  return 0;
}

int TBrowse::LastFilledRow() const {
  for (int r = static_cast<int>(rows_.size()); r >= 1; --r) {
    if (rows_[static_cast<size_t>(r - 1)].state == RowState::kRead) {
      return r;
    }
  }
  return 0;
}

void TBrowse::ReadRow(int r) {
  const int want = r - data_row_;
  const int got = Skip(want);
  if (got != want) {
    if (want > 0) {  // past the last record: this row and the ones below are blank
      for (int k = r; k <= row_count_; ++k) {
        Row& row = rows_[static_cast<size_t>(k - 1)];
        row = Row{};
        row.state = RowState::kEmpty;
        PaintRow(k);
      }
      PlaceCursor(r);
    } else {
      // Fewer records above than rows: the first record goes to row 1 and the rows are laid
      // out again from it. The highlight moves up with the record it was on, so that the
      // current record stays the one the data source was on.
      row_pos_ = std::max(1, row_pos_ - (data_row_ - 1));
      data_row_ = 1;
      MarkAll(RowState::kStale);
      read_up_ = false;
    }
    return;
  }
  Row& row = rows_[static_cast<size_t>(r - 1)];
  row = Row{};
  for (const TBColumnRef& c : columns_) {
    row.values.push_back(c->CurrentValue());
    row.colors.push_back(c->CellColors(row.values.back()));
  }
  row.rect.resize(columns_.size());
  row.state = RowState::kRead;
  PaintRow(r);
  PlaceCursor(r);
}

void TBrowse::Finish() {
  const int last = LastFilledRow();
  if (last > 0) {
    row_pos_ = std::min(row_pos_, last);
    if (data_row_ != row_pos_) {
      Skip(row_pos_ - data_row_);
    }
  }
  stable_ = true;
  if (auto_lite_) {
    Hilite();
  } else {
    PlaceCursor(row_pos_);
  }
}

bool TBrowse::Stabilize() {
  if (configure_pending_) {
    ConfigureNow();
  }
  if (row_count_ == 0) {
    stable_ = true;
    return true;
  }
  if (pending_ != Move::kNone) {
    ApplyPending();
  }
  if (layout_pending_) {
    LayOut();
  }
  {
    // Painting only: the data evaluators run outside any batch, so that whatever they show
    // (an error dialog) reaches the screen.
    term::DispBatch batch;
    if (frames_dirty_) {
      DrawFrames();
    }
    PaintDirtyRows();
  }
  if (const int r = NextStale(); r > 0) {
    ReadRow(r);
    stable_ = false;
    return false;
  }
  if (!stable_) {
    Finish();
  } else if (auto_lite_ && !highlighted_) {
    Hilite();
  }
  return true;
}

void TBrowse::ForceStable() {
  // Each call reads a row or re-lays the rows out from the first record; the bound only
  // guards against a skip evaluator that contradicts itself.
  for (int guard = 4 * (row_count() + 2); guard > 0 && !Stabilize(); --guard) {
  }
}

}  // namespace tavix::rt::ui
