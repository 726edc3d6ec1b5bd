// TBDOGET: one cell edited in place under a record lock.
#include "lib/tb/doget.h"

#include <cctype>
#include <string>
#include <utility>

#include "lib/db/net.h"
#include "lib/db/order.h"
#include "lib/tb/activate.h"
#include "lib/tb/browse.h"
#include "lib/win/alert.h"
#include "lib/win/display.h"
#include "lib/win/tones.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/expr/compiler.h"
#include "rt/expr/operators.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"
#include "rt/ui/clipboard.h"
#include "rt/ui/get.h"
#include "rt/ui/read.h"

namespace tavix::lib::tb {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace term = rt::term;
namespace key = term::key;
namespace ui = rt::ui;
using base::Value;

namespace {

// The settings and key bindings an edit changes, put back when it ends (also when an error
// handler's BREAK passes through).
class EditScope {
 public:
  EditScope()
      : exit_(ui::ReadExit(true)),
        confirm_(base::settings().confirm),
        ins_(term::SETKEY(key::kIns)),
        f10_(term::SETKEY(key::kF10)),
        alt_c_(term::SETKEY(key::kAltC)),
        alt_v_(term::SETKEY(key::kAltV)) {}
  ~EditScope() {
    ui::ReadExit(exit_);
    base::settings().confirm = confirm_;
    term::SETKEY(key::kIns, ins_);
    term::SETKEY(key::kF10, f10_);
    term::SETKEY(key::kAltC, alt_c_);
    term::SETKEY(key::kAltV, alt_v_);
  }
  EditScope(const EditScope&) = delete;
  EditScope& operator=(const EditScope&) = delete;
  bool confirm() const { return confirm_; }

 private:
  bool exit_;
  bool confirm_;
  Value ins_;
  Value f10_;
  Value alt_c_;
  Value alt_v_;
};

// The text Alt-C puts on the clipboard: a text trimmed, any other value's display text.
std::string CopyText(const Value& v) {
  return v.IsText() ? base::ALLTRIM(v.text()) : win::VARTRIM(v);
}

void BindEditKeys(const Value& cell) {
  term::SETKEY(key::kF10, base::MakeBlock([](std::span<const Value>) {
                 term::KEYBOARD(std::string(1, static_cast<char>(key::kCtrlW)));
                 return Value();
               }));
  term::SETKEY(key::kAltC, base::MakeBlock([cell](std::span<const Value>) {
                 const std::string text = CopyText(base::Eval(cell, {}));
                 ui::SetClipboardText(text);
                 win::ALERT(Value("Copiato:" + text));
                 return Value();
               }));
  term::SETKEY(key::kAltV, base::MakeBlock([](std::span<const Value>) {
                 if (ui::GetClipboardText().empty()) {
                   win::ALERT(Value("Nulla da incollare"));
                   return Value();
                 }
                 const std::string text = PasteText();
                 if (win::ALERT(Value("Incollo:" + text), {Value("No"), Value("Si")}) == 2) {
                   PUTINKEYBOARD(text, false);
                 }
                 return Value();
               }));
}

void ShowInsertShape() { term::SETCURSOR(ui::ReadInsert() ? 3 : 4); }

// The grid row showing record `rec` (0 when none): the rows above and below the current one
// are walked in the browse's order, and the table comes back to the current record.
int RowOfRecord(ui::TBrowse& browse, int64_t rec) {
  const Value order = BrowseRecord(browse).order;
  const int64_t current = rdd::RECNO();
  int found = current == rec ? browse.row_pos() : 0;
  for (int step : {-1, 1}) {
    for (int r = browse.row_pos() + step; found == 0 && r >= 1 && r <= browse.row_count();
         r += step) {
      if (db::SKIPIN(step, order) == 0) {
        break;
      }
      found = rdd::RECNO() == rec ? r : 0;
    }
    rdd::DBGOTO(current);
  }
  return found;
}

// After the edited record moved in the browse's order: every row is read again around it and
// the highlight goes to the row that shows it.
void RepaintFollowing(ui::TBrowse& browse) {
  const int64_t rec = rdd::RECNO();
  browse.RefreshAll();
  while (!browse.stable()) {
    browse.Stabilize();
    browse.DeHilite();
  }
  if (const int row = RowOfRecord(browse, rec); row > 0) {
    browse.DeHilite();
    browse.set_row_pos(row);
  }
}

// The value of the order's key expression on the current record (NIL without an order key).
class OrderKey {
 public:
  explicit OrderKey(const Value& order) {
    const std::string text = db::OrderKeyText(order);
    if (!text.empty()) {
      if (auto e = rt::expr::Compile(text); e.ok()) {
        expression_ = *e;
      }
    }
  }
  Value Now() const { return expression_ ? expression_->Evaluate() : Value(); }
  bool Changed(const Value& before) const {
    if (!expression_) {
      return false;
    }
    const Value same = rt::expr::ApplyBinary(rt::expr::BinaryOp::kExactEq, before, Now());
    return !(same.IsLogical() && same.logical());
  }

 private:
  rt::expr::ExpressionRef expression_;
};

// Runs the field editor on the current cell.
void EditCell(ui::TBrowse& browse, const ui::TBColumn& column, const ColumnInfo& info) {
  term::SETKEY(key::kIns, base::MakeBlock([](std::span<const Value>) {
                 ui::ReadInsert(!ui::ReadInsert());
                 ShowInsertShape();
                 return Value();
               }));
  ShowInsertShape();
  if (info.confirm) {
    base::settings().confirm = *info.confirm;
  }
  const OrderKey order_key(BrowseRecord(browse).order);
  const Value before = order_key.Now();
  const std::string name = info.data.IsText() ? info.data.text() : std::string();
  // The field is edited where the cell shows its value (a number right-aligned, a logical
  // centred), so that the edit covers the value shown.
  const int col =
      term::COL() + column.CellOffset(column.CurrentValue(), browse.ColWidth(browse.col_pos()));
  ui::GetRef get =
      ui::MakeGet(term::ROW(), col, column.block(), name, info.picture, browse.color_spec());
  get->set_pre_block(info.pre_edit);
  get->set_post_block(info.validate);
  ui::READMODAL({get});
  term::SETCURSOR(0);
  if (order_key.Changed(before)) {
    term::TONE(win::tone::kKeyChanged);
    RepaintFollowing(browse);
  }
  browse.RefreshCurrent();
}

// Passes the key that ended the edit on to the grid.
void RouteLastKey(bool editable) {
  const int last = term::LASTKEY();
  switch (last) {
    case key::kUp:
    case key::kDown:
    case key::kPgUp:
    case key::kPgDn:
      term::PutBackKey(last);
      return;
    case key::kEnter:
      term::PutBackKey(key::kRight);
      return;
    default:
      if (editable && last >= 0 && last < 128 && std::isalnum(last)) {
        term::PutBackKey(key::kRight);
      }
      return;
  }
}

}  // namespace

bool TBDOGET(ui::TBrowse& browse) {
  EditScope scope;
  ui::TBColumnRef column = browse.GetColumn(browse.col_pos());
  BindEditKeys(column ? column->block() : Value());
  browse.ForceStable();
  if (rdd::EOF_() || column == nullptr) {
    term::ClearTypeahead();
    return term::LASTKEY() != key::kCtrlW;
  }
  browse.Hilite();  // the cursor on the cell: the editor opens there
  const ColumnInfo* info = ColumnInfoOf(browse, browse.col_pos());
  const bool editable = info != nullptr && info->editable && BrowseRecord(browse).editable;
  if (!db::REC_LOCK(1)) {
    term::TONE(win::tone::kAttention);
    win::ALERT(Value("Record in uso da altro utente"));
    term::ClearTypeahead();
  } else {
    if (editable) {
      EditCell(browse, *column, *info);
    } else {
      term::TONE(win::tone::kAttention);
      term::ClearTypeahead();
    }
    rdd::DBUNLOCK();
  }
  RouteLastKey(editable);
  return term::LASTKEY() != key::kCtrlW;
}

}  // namespace tavix::lib::tb
