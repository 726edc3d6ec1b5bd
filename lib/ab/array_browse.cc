// The editable array browse (ABMAKE, ABACTIVATE, ABCLOSE) and its cell editor.
#include "lib/ab/array_browse.h"

#include <algorithm>
#include <any>
#include <memory>
#include <utility>

#include "lib/ab/ab_internal.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"
#include "rt/ui/get.h"
#include "rt/ui/read.h"

namespace tavix::lib::ab {

namespace base = rt::base;
namespace term = rt::term;
namespace key = term::key;
namespace ui = rt::ui;
using base::Value;

namespace {

// Element `column` (1-based) of row `row` of `rows`, or nullptr.
Value* Element(const base::ListRef& rows, int row, int column) {
  // A null list, or a row outside 1..size, gives nullptr before any indexing; row 1 maps to
  // items[0].
  if (!rows || row < 1 || row > static_cast<int>(rows->items.size())) {
    return nullptr;
  }
  const Value& r = rows->items[static_cast<size_t>(row - 1)];
  // A row that is not itself a list has no elements, so every column of it gives nullptr, as does
  // a column past the end of a short row.
  if (!r.IsList() || column < 1 || column > static_cast<int>(r.list()->items.size())) {
    return nullptr;
  }
  return &r.list()->items[static_cast<size_t>(column - 1)];
}

// The grid's column count comes from the first row only; an empty list or a first row that is not
// a list gives 0, and ABMAKE then adds no columns.
int FirstRowLength(const base::ListRef& rows) {
  if (!rows || rows->items.empty() || !rows->items[0].IsList()) {
    return 0;
  }
  return static_cast<int>(rows->items[0].list()->items.size());
}

// The width is the widest of the heading and each element's DATALEN; rows too short for the column
// are skipped. E.g. heading "Nome" (4) over "Rossi" (5) and "Bo" (2) gives 5. ABMAKE calls this
// only while FirstRowLength is positive, so rows is non-null here.
int ColumnWidth(const base::ListRef& rows, const std::string& heading, int column) {
  int width = static_cast<int>(heading.size());
  for (size_t r = 1; r <= rows->items.size(); ++r) {
    if (const Value* v = Element(rows, static_cast<int>(r), column)) {
      width = std::max(width, DATALEN(*v));
    }
  }
  return width;
}

// Puts back the cursor, the exit and confirm settings and the Ins binding after an edit.
class CellEditScope {
 public:
  // The destructor hands back exactly what these calls return: the cursor place and shape, the
  // value ReadExit(true) returns, the confirm flag and the Ins binding.
  CellEditScope()
      : row_(term::ROW()),
        col_(term::COL()),
        shape_(term::SETCURSOR()),
        exit_(ui::ReadExit(true)),
        confirm_(base::settings().confirm),
        ins_(term::SETKEY(key::kIns)) {}
  // Restoring in the destructor returns the browse to its own cursor and Ins key however READMODAL
  // ends.
  ~CellEditScope() {
    term::SETPOS(row_, col_);
    term::SETCURSOR(shape_);
    ui::ReadExit(exit_);
    base::settings().confirm = confirm_;
    term::SETKEY(key::kIns, ins_);
  }
  CellEditScope(const CellEditScope&) = delete;
  CellEditScope& operator=(const CellEditScope&) = delete;
  int row() const { return row_; }
  int col() const { return col_; }

 private:
  int row_;
  int col_;
  int shape_;
  bool exit_;
  bool confirm_;
  Value ins_;
};

// Shape 2 in insert mode, 1 in overwrite mode.
void ShowInsertShape() { term::SETCURSOR(ui::ReadInsert() ? 2 : 1); }

// Edits the highlighted cell in place (ABEDIT): the edit is stored in the caller's list.
void EditCell(ui::TBrowse& grid) {
  // Declared first so it records the cursor position before the edit moves it; the Get below is
  // placed at that saved position.
  CellEditScope scope;
  // While editing, Ins toggles insert mode and shows the new mode at once through the cursor
  // shape; the scope puts the old binding back.
  term::SETKEY(key::kIns, base::MakeBlock([](std::span<const Value>) {
                 ui::ReadInsert(!ui::ReadInsert());
                 ShowInsertShape();
                 return Value();
               }));
  ShowInsertShape();
  ArrayBrowse& record = ArrayRecord(grid);
  // The list, row and column are captured by value, so the Get edits that one element even if the
  // browse row changes. The element is looked up on every call: if it no longer exists, the block
  // returns NIL and drops the write.
  const base::ListRef rows = record.rows;
  const int row = record.current;
  const int column = grid.col_pos();
  Value block = base::MakeBlock([rows, row, column](std::span<const Value> args) {
    Value* element = Element(rows, row, column);
    if (element == nullptr) {
      return Value();
    }
    if (!args.empty()) {
      *element = args[0];
    }
    return *element;
  });
  ui::GetRef get = ui::MakeGet(scope.row(), scope.col(), std::move(block), "ar");
  // A NIL element gets an edit field as wide as its column.
  get->set_nil_width(grid.ColWidth(column));
  get->Display();
  ui::READMODAL({get});
}

// "F10=Exit" followed by each command label and a space; RTRIM drops the last space, so one label
// "F2=Add" gives "F10=Exit F2=Add".
std::string Footer(const std::vector<tb::KeyCommand>& keys) {
  std::string text = "F10=Exit ";
  for (const tb::KeyCommand& k : keys) {
    text += k.label + " ";
  }
  return base::RTRIM(text);
}

}  // namespace

// Display length by type: bytes of text or memo, element count of a list, length of the STR text
// of a number, 1 for a logical, 10 for a date, 3 for NIL and 0 otherwise.
int DATALEN(const Value& v) {
  switch (v.type()) {
    case base::Type::kText:
    case base::Type::kMemo:
      return static_cast<int>(v.text().size());
    case base::Type::kList:
      return static_cast<int>(v.list()->items.size());
    case base::Type::kNumber:
      return static_cast<int>(base::STR(v.number()).size());
    case base::Type::kLogical:
      return 1;
    case base::Type::kDate:
      return 10;
    case base::Type::kNil:
      return 3;
    default:
      return 0;
  }
}

// std::any_cast to a reference throws std::bad_any_cast unless the cargo holds an ArrayBrowse, as
// ABMAKE sets it.
ArrayBrowse& ArrayRecord(ui::TBrowse& browse) {
  return std::any_cast<ArrayBrowse&>(browse.cargo());
}

ui::TBrowseRef ABMAKE(const base::ListRef& rows, const std::vector<std::string>& headings,
                      const std::string& title, int top, int left, int bottom, int right) {
  ui::TBrowseRef grid = ui::TBROWSE(top, left, bottom, right);
  grid->cargo() = ArrayBrowse{.current = 1, .rows = rows, .window = std::nullopt};
  // The closures handed to the grid capture a weak pointer, since a strong one would let the grid
  // keep itself alive.
  std::weak_ptr<ui::TBrowse> weak = grid;
  internal::AttachRows(
      *grid,
      [weak]() -> int& {
        // Once the grid is gone, movement works on one static row shared by every such detached
        // grid.
        static int detached = 1;
        ui::TBrowseRef self = weak.lock();
        return self ? ArrayRecord(*self).current : detached;
      },
      [rows] { return rows ? static_cast<int>(rows->items.size()) : 0; });
  grid->set_head_sep(std::string(tb::kHeadSep));
  grid->set_col_sep(std::string(tb::kColSep));
  grid->set_foot_sep(std::string(tb::kFootSep));
  grid->set_color_spec(term::ISCOLOR() ? "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG"
                                       : "N/W,W/N,N/W,W/N,N/W,W/N,N/W,W/N");
  // Rows past the first with more elements get no column for the extras; headings missing from the
  // list are empty.
  for (int i = 1; i <= FirstRowLength(rows); ++i) {
    const std::string heading =
        i <= static_cast<int>(headings.size()) ? headings[static_cast<size_t>(i - 1)] : "";
    ui::TBColumnRef column =
        ui::TBCOLUMN(heading, base::MakeBlock([weak, i](std::span<const Value>) {
                       ui::TBrowseRef self = weak.lock();
                       if (!self) {
                         return Value();
                       }
                       const ArrayBrowse& r = ArrayRecord(*self);
                       const Value* v = Element(r.rows, r.current, i);
                       return v != nullptr ? *v : Value();
                     }));
    // The width is fixed from the contents at creation; later edits do not widen the column.
    column->set_width(ColumnWidth(rows, heading, i));
    grid->AddColumn(std::move(column));
  }
  const bool colour = term::ISCOLOR();
  // The window frames the grid one cell out on the sides and bottom and two rows above: a grid at
  // 5,10,20,70 gets a window at 3,9,21,71.
  ArrayRecord(*grid).window = win::WINOPEN(top - 2, left - 1, bottom + 1, right + 1,
                                           {.title = title,
                                            .frame_colour = colour ? "W/G,G/W" : "W+/N,N/W",
                                            .body_colour = colour ? "N/W,N/BG" : "N/W,N/W"});
  return grid;
}

int ABACTIVATE(ui::TBrowse& browse, const std::vector<tb::KeyCommand>& keys) {
  // The cursor is hidden while browsing; its old shape is put back on leaving.
  const int shape = term::SETCURSOR(0);
  std::optional<std::string> footer;
  if (ArrayRecord(browse).window) {
    footer = win::WINTIT(*ArrayRecord(browse).window, 1, Footer(keys));
  }
  bool escaped = false;
  for (bool done = false; !done;) {
    // Keeps the highlight off frozen columns: with freeze 1, column 1 is moved to column 2.
    if (browse.col_pos() <= browse.freeze()) {
      browse.set_col_pos(browse.freeze() + 1);
    }
    browse.ForceStable();
    browse.Hilite();
    const int k = term::INKEY(0);
    const auto command =
        std::find_if(keys.begin(), keys.end(), [k](const tb::KeyCommand& c) { return c.key == k; });
    if (command != keys.end()) {
      // A command returning logical true redraws every row; any other result redraws only the
      // current one.
      const Value result = command->action ? command->action(browse) : Value();
      result.IsLogical() && result.logical() ? browse.RefreshAll() : browse.RefreshCurrent();
    } else if (internal::MovementKey(browse, k)) {
      continue;  // the grid moves at the next stabilize
    } else if (k == key::kEsc || k == key::kF10) {
      browse.RefreshCurrent();
      escaped = k == key::kEsc;
      done = true;
    } else if (k == key::kEnter || k == key::kDel || (k >= 33 && k <= 254)) {
      if (k != key::kEnter) {
        term::PutBackKey(k);
      }
      EditCell(browse);
      browse.RefreshCurrent();
    }
  }
  term::SETCURSOR(shape);
  ArrayBrowse& record = ArrayRecord(browse);
  if (record.window) {
    if (footer) {
      win::WINTIT(*record.window, 1, *footer);
    }
    win::WINCLOSE(*record.window);
  }
  // Esc gives 0, F10 the current row number.
  return escaped ? 0 : record.current;
}

ui::TBrowse& ABCLOSE(ui::TBrowse& browse) {
  ArrayBrowse& record = ArrayRecord(browse);
  if (record.window) {
    win::WINCLOSE(*record.window);
    // Resetting the window keeps a later ABACTIVATE or a second ABCLOSE from closing it again.
    record.window.reset();
  }
  return browse;
}

base::ListRef ABARRAY(ui::TBrowse& browse) { return ArrayRecord(browse).rows; }

Value ABELEMENTO(ui::TBrowse& browse, std::optional<int> column) {
  const ArrayBrowse& record = ArrayRecord(browse);
  if (column) {
    const Value* v = Element(record.rows, record.current, *column);
    return v != nullptr ? *v : Value();
  }
  // Without a column, the whole current row is returned, or NIL when the row is out of range.
  if (!record.rows || record.current < 1 ||
      record.current > static_cast<int>(record.rows->items.size())) {
    return Value();
  }
  return record.rows->items[static_cast<size_t>(record.current - 1)];
}

}  // namespace tavix::lib::ab
