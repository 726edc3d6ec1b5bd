// A column of the browse grid: pure formatting of headings and cells.
#include "rt/ui/column.h"

#include <algorithm>

#include "rt/base/transform.h"

namespace tavix::rt::ui {

using base::Value;

// A column's footing starts empty, its width unset, its picture empty and its colours {1, 2}; the
// setters change these after construction.
TBColumn::TBColumn(std::string heading, Value block)
    : heading_(std::move(heading)), block_(std::move(block)) {}

// Returns shared ownership, so the grid and the caller hold the same column object and a change
// made through either reference is seen by both.
TBColumnRef TBCOLUMN(std::string heading, Value block) {
  return std::make_shared<TBColumn>(std::move(heading), std::move(block));
}

std::vector<std::string> SplitHeading(std::string_view text) {
  std::vector<std::string> lines;
  // Only one trailing ";" is dropped, so ";" alone leaves nothing and gives no line, while "a;;"
  // becomes "a;" and gives "a" and an empty line.
  if (!text.empty() && text.back() == ';') {
    text.remove_suffix(1);
  }
  if (text.empty()) {
    return lines;
  }
  size_t start = 0;
  for (;;) {
    const size_t semi = text.find(';', start);
    // With no ";" left, npos as the count takes the rest of the text. For "Ok;stampa", semi is 2,
    // giving "Ok"; start moves to 3, then npos gives "stampa".
    lines.emplace_back(text.substr(start, semi == text.npos ? semi : semi - start));
    if (semi == text.npos) {
      return lines;
    }
    start = semi + 1;
  }
}

Value TBColumn::CurrentValue() const {
  return block_.IsBlock() ? base::Eval(block_, {}) : base::Value();
}

std::vector<std::string> TBColumn::HeadingLines() const { return SplitHeading(heading_); }
std::vector<std::string> TBColumn::FootingLines() const { return SplitHeading(footing_); }

int TBColumn::ValueWidth(const base::Value& v) const {
  // A value TRANSFORM cannot format gives no text and so counts as width 0.
  return static_cast<int>(base::TRANSFORM(v, picture_).value_or(std::string()).size());
}

int TBColumn::LayoutWidth(const base::Value& v) const {
  // An explicit width wins over the content, and a negative one is clamped to 0.
  if (width_) {
    return std::max(*width_, 0);
  }
  size_t w = static_cast<size_t>(ValueWidth(v));
  for (const std::string& l : HeadingLines()) {
    w = std::max(w, l.size());
  }
  for (const std::string& l : FootingLines()) {
    w = std::max(w, l.size());
  }
  return static_cast<int>(w);
}

int TBColumn::CellOffset(const base::Value& v, int width) const {
  const int len = ValueWidth(v);
  // A text as wide as the cell or wider starts at 0 and is cut by CellText.
  if (len >= width) {
    return 0;
  }
  if (v.IsNumber()) {
    return width - len;
  }
  // Logicals centre with integer division: width 5 and "T" give (5-1)/2 = 2 blanks before it.
  return v.IsLogical() ? (width - len) / 2 : 0;
}

std::string TBColumn::CellText(const base::Value& v, int width) const {
  const size_t w = static_cast<size_t>(std::max(width, 0));
  std::string text = base::TRANSFORM(v, picture_).value_or(std::string());
  // Cutting keeps the left part, so a right-padded number loses its digits first: "    123456" in
  // 4 cells becomes four blanks.
  if (text.size() >= w) {
    text.resize(w);
    return text;
  }
  // The blanks before the text come from CellOffset; the resize then pads the right side up to the
  // width.
  std::string out(static_cast<size_t>(CellOffset(v, width)), ' ');
  out += text;
  out.resize(w, ' ');
  return out;
}

std::pair<int, int> TBColumn::CellColors(const base::Value& v) const {
  // Missing def_color entries fall back to 1 and 2.
  std::pair<int, int> pair{def_color_.size() > 0 ? def_color_[0] : 1,
                           def_color_.size() > 1 ? def_color_[1] : 2};
  if (color_block_.IsBlock()) {
    const base::Value c = base::Eval(color_block_, {v});
    if (c.IsList()) {
      const auto& items = c.list()->items;
      if (!items.empty() && items[0].IsNumber()) {
        // Each element of the evaluator's list overrides one colour only when it is a number that
        // converts into 0..65535; otherwise the def_color value stays.
        pair.first = static_cast<int>(items[0].number().ToInt(0, 65535).value_or(pair.first));
      }
      if (items.size() > 1 && items[1].IsNumber()) {
        pair.second = static_cast<int>(items[1].number().ToInt(0, 65535).value_or(pair.second));
      }
    }
  }
  return pair;
}

int TBColumn::HeadingColor() const {
  // The third entry, else the first, else 1: def_color {5, 6} gives 5.
  return def_color_.size() > 2 ? def_color_[2] : (def_color_.empty() ? 1 : def_color_[0]);
}

int TBColumn::FootingColor() const {
  return def_color_.size() > 3 ? def_color_[3] : (def_color_.empty() ? 1 : def_color_[0]);
}

}  // namespace tavix::rt::ui
