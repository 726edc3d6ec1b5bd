// A column of the browse grid (TBCOLUMN): heading, footing, the evaluator that gives the
// cell value on the data source's current record, and how that value is shown (picture,
// width, colours). The grid reads these when it lays itself out; change a column the grid
// already holds and call TBrowse::Configure.
#ifndef TAVIX_RT_UI_COLUMN_H_
#define TAVIX_RT_UI_COLUMN_H_

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"

namespace tavix::rt::ui {

class TBColumn {
 public:
  // `block` is an evaluator called with no argument; it returns the cell value.
  TBColumn(std::string heading, base::Value block);

  const std::string& heading() const { return heading_; }
  void set_heading(std::string s) { heading_ = std::move(s); }
  const std::string& footing() const { return footing_; }
  void set_footing(std::string s) { footing_ = std::move(s); }
  const base::Value& block() const { return block_; }
  void set_block(base::Value b) { block_ = std::move(b); }
  // Explicit width: > 0 fixes it, 0 hides the column (still evaluated, passed over by the
  // cursor), nullopt lets the grid size it.
  std::optional<int> width() const { return width_; }
  void set_width(std::optional<int> w) { width_ = w; }
  const std::string& picture() const { return picture_; }
  void set_picture(std::string p) { picture_ = std::move(p); }
  // Separators of this column; nullopt takes the grid's.
  const std::optional<std::string>& col_sep() const { return col_sep_; }
  void set_col_sep(std::optional<std::string> s) { col_sep_ = std::move(s); }
  const std::optional<std::string>& head_sep() const { return head_sep_; }
  void set_head_sep(std::optional<std::string> s) { head_sep_ = std::move(s); }
  const std::optional<std::string>& foot_sep() const { return foot_sep_; }
  void set_foot_sep(std::optional<std::string> s) { foot_sep_ = std::move(s); }
  // Colour indexes into the grid's colour string (1-based): cell, highlighted cell,
  // heading, footing; heading and footing default to the first.
  const std::vector<int>& def_color() const { return def_color_; }
  void set_def_color(std::vector<int> c) { def_color_ = std::move(c); }
  // An evaluator given the cell value; a list {std, sel} of colour indexes it returns
  // replaces def_color for that cell. NIL: none.
  const base::Value& color_block() const { return color_block_; }
  void set_color_block(base::Value b) { color_block_ = std::move(b); }
  // Free for the caller.
  std::any& cargo() { return cargo_; }

  // The cell value on the current record (NIL without an evaluator).
  base::Value CurrentValue() const;
  // Heading / footing lines: the text split at ";", a trailing ";" ignored, "" none.
  std::vector<std::string> HeadingLines() const;
  std::vector<std::string> FootingLines() const;
  // Length of `v` formatted by the picture (texts, memos, numbers, dates, logicals; 0 for
  // other types).
  int ValueWidth(const base::Value& v) const;
  // The width the grid gives the column when `v` is the value at configure time: the
  // explicit width, else the largest of the value width and the heading and footing lines.
  int LayoutWidth(const base::Value& v) const;
  // The cell text of `v` in `width` columns: formatted by the picture, numbers right-aligned,
  // logicals centred, everything else left-aligned; cut at `width`.
  std::string CellText(const base::Value& v, int width) const;
  // Where that text puts the formatted value: the cells before it.
  int CellOffset(const base::Value& v, int width) const;
  // The colours {std, sel} of a cell holding `v`: the colour evaluator's answer when it
  // gives a list of numbers, else def_color's first two (defaults 1 and 2).
  std::pair<int, int> CellColors(const base::Value& v) const;
  int HeadingColor() const;
  int FootingColor() const;

 private:
  std::string heading_;
  std::string footing_;
  base::Value block_;
  std::optional<int> width_;
  std::string picture_;
  std::optional<std::string> col_sep_;
  std::optional<std::string> head_sep_;
  std::optional<std::string> foot_sep_;
  std::vector<int> def_color_ = {1, 2};
  base::Value color_block_;
  std::any cargo_;
};

using TBColumnRef = std::shared_ptr<TBColumn>;

// TBCOLUMN(heading, block): a new column.
TBColumnRef TBCOLUMN(std::string heading, base::Value block);

// Splits a heading or footing at ";" (a trailing ";" ignored; "" gives no line).
std::vector<std::string> SplitHeading(std::string_view text);

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_COLUMN_H_
