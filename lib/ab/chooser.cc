// AB_BROWSE: the chooser over a list of rows used by the table, index and order pickers.
#include <memory>
#include <utility>

#include "lib/ab/ab_internal.h"
#include "lib/ab/array_browse.h"
#include "lib/win/palette.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"

namespace tavix::lib::ab {

namespace base = rt::base;
namespace term = rt::term;
namespace key = term::key;
namespace ui = rt::ui;
using base::Value;

namespace {

// The separators are single-byte frame characters: heading/column joints, the gap between columns
// and the footer joints.
constexpr std::string_view kHeadSep = "\xCD\xD1\xCD";  // ═╤═
constexpr std::string_view kColSep = " \xB3 ";         //  │
constexpr std::string_view kFootSep = "\xCD\xCF\xCD";  // ═╧═

// Paints until the grid is stable or a key is waiting.
void Paint(ui::TBrowse& grid) {
  // Stabilize returns true once the whole grid is painted. A waiting key stops painting early, so
  // movement stays responsive on long lists.
  while (!grid.Stabilize()) {
    if (term::NEXTKEY() != 0) {
      return;
    }
  }
}

}  // namespace

int AB_BROWSE(int top, int left, int bottom, int right, const base::ListRef& rows,
              const std::vector<std::string>& headings, const std::vector<Value>& evaluators,
              const std::vector<int>& widths, bool shadow) {
  // A null list counts as empty. The count is captured once, so rows appended during the browse
  // are never reached.
  const int count = rows ? static_cast<int>(rows->items.size()) : 0;
  // The row number is shared by the row-source closures and every column block; the shared pointer
  // keeps it alive as long as any block copy.
  auto current = std::make_shared<int>(1);
  const bool colour = term::ISCOLOR();
  win::WindowRecord w =
      win::WINOPEN(top, left, bottom, right,
                   {.footer = "Enter=Seleziona",
                    .frame_colour = win::palette::kRedFrame.Pick(),
                    .body_colour = colour ? "GR+/W,W/GR+,,,W/R" : "W+/N,W/N,,,N/W",
                    .shadow = shadow,
                    .shadow_attribute = colour ? 8 : 0});
  // The grid sits one cell inside the frame on each side.
  ui::TBrowseRef grid = ui::TBROWSE(top + 1, left + 1, bottom - 1, right - 1);
  grid->set_head_sep(std::string(kHeadSep));
  grid->set_col_sep(std::string(kColSep));
  grid->set_foot_sep(std::string(kFootSep));
  // The grid moves only through these closures over 1..count; with no rows, go-bottom sets the row
  // to 0.
  internal::AttachRows(
      *grid, [current]() -> int& { return *current; }, [count] { return count; });
  for (size_t i = 0; i < evaluators.size(); ++i) {
    const Value evaluator = evaluators[i];
    ui::TBColumnRef column =
        ui::TBCOLUMN(i < headings.size() ? headings[i] : std::string(),
                     base::MakeBlock([rows, current, evaluator, count](std::span<const Value>) {
                       const Value row = *current >= 1 && *current <= count
                                             ? rows->items[static_cast<size_t>(*current - 1)]
                                             : Value();
                       return evaluator.IsBlock() ? base::Eval(evaluator, {row}) : Value();
                     }));
    if (i < widths.size()) {
      column->set_width(widths[i]);
    }
    grid->AddColumn(std::move(column));
  }
  // Keys other than movement keys, Esc and Enter fall through and are ignored.
  for (;;) {
    Paint(*grid);
    const int k = term::INKEY(0);
    if (internal::MovementKey(*grid, k)) {
      continue;
    }
    if (k == key::kEsc) {
      *current = 0;
      break;
    }
    if (k == key::kEnter) {
      break;
    }
  }
  win::WINCLOSE(w);
  // An empty list gives 0 even after Enter, because the row number starts at 1.
  return count == 0 ? 0 : *current;
}

// Safe on any argument: a missing argument, a non-list row or a short row all yield NIL.
Value RowElement(size_t index) {
  return Value(base::MakeBlock([index](std::span<const Value> a) {
    if (a.empty() || !a[0].IsList() || index >= a[0].list()->items.size()) {
      return Value();
    }
    return a[0].list()->items[index];
  }));
}

}  // namespace tavix::lib::ab
