// The record commands of the record browser.
#include "app/record_commands.h"

#include <string>
#include <vector>

#include "app/index_orders.h"
#include "app/ntx_select.h"
#include "lib/ab/array_browse.h"
#include "lib/db/net.h"
#include "lib/db/order.h"
#include "lib/tb/browse.h"
#include "lib/win/alert.h"
#include "lib/win/display.h"
#include "lib/win/entry.h"
#include "rt/base/callstack.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/expr/compiler.h"
#include "rt/rdd/db_functions.h"

namespace tavix::app {

namespace base = rt::base;
namespace db = lib::db;
namespace rdd = rt::rdd;
namespace win = lib::win;
using base::Value;

namespace {

bool Confirmed(std::string_view question) {
  return win::ALERT(Value(question), {Value("No"), Value("Si")}) == 2;
}

void CommitAndUnlock() {
  rdd::DBCOMMIT();
  rdd::DBUNLOCK();
}

// Puts the exclusive setting back when the scope ends.
class ExclusiveScope {
 public:
  ExclusiveScope() : previous_(base::settings().exclusive) { base::settings().exclusive = true; }
  ~ExclusiveScope() { base::settings().exclusive = previous_; }
  ExclusiveScope(const ExclusiveScope&) = delete;
  ExclusiveScope& operator=(const ExclusiveScope&) = delete;

 private:
  bool previous_;
};

// Closes every table and opens `alias` again exclusively with its indexes. When that is
// refused, says so and opens it shared again so that the browser still has its table. Returns
// whether the table is open exclusively; `open` tells whether it is open at all.
bool ReopenExclusive(const std::string& alias, const char* what, bool* open) {
  const bool had_indexes = NTXNUM() > 0;
  rdd::DBCLOSEALL();
  const bool exclusive = db::USENET(true, alias, true, alias) && rdd::ALIAS() == alias;
  if (!exclusive) {
    win::ALERT(std::string("IMPOSSIBILE eseguire ") + what + " del file:" + alias);
    rdd::DBCLOSEALL();
    const bool shared = db::USENET(true, alias, false, alias) && rdd::ALIAS() == alias;
    if (!shared) {
      NTXSEL();
    } else if (had_indexes) {
      NTX_ALL();
    }
    *open = shared;
    return false;
  }
  NTX_ALL();
  *open = true;
  return true;
}

// The common part of pack and zap; `run` asks and does the work on the exclusive table.
Value Maintain(const char* what, void (*run)()) {
  const std::string alias = rdd::ALIAS();
  ExclusiveScope exclusive;
  if (!rdd::FLOCK()) {
    return Value(true);
  }
  bool open = false;
  if (ReopenExclusive(alias, what, &open)) {
    run();
  }
  return open ? Value(true) : Value();
}

void Pack() {
  if (Confirmed("Confermi COMPATTAMENTO FILE")) {
    rdd::DBPACK_();
  }
}

void Zap() {
  if (!Confirmed("Conferma ZAP FILE")) {
    return;
  }
  win::BEEP();
  if (Confirmed("Conferma ZAP FILE;?????")) {
    rdd::DBZAP_();
  }
}

}  // namespace

bool MYAPPEND() {
  base::CallFrame frame("MYAPPEND", __LINE__);
  if (!db::FIL_LOCK(1)) {
    win::ALERT("Impossibile aggiungere un record");
    return true;
  }
  db::ADD_REC(1);
  CommitAndUnlock();
  return true;
}

bool MYDELETE() {
  base::CallFrame frame("MYDELETE", __LINE__);
  if (!db::REC_LOCK(1)) {
    win::ALERT("In uso da altro utente");
    return true;
  }
  if (rdd::DELETED()) {
    rdd::DBRECALL();
  } else {
    rdd::DBDELETE();
    win::BEEP();
  }
  CommitAndUnlock();
  return true;
}

bool MYBLANK() {
  base::CallFrame frame("MYBLANK", __LINE__);
  if (!db::REC_LOCK(1)) {
    win::ALERT("In uso da altro utente");
    return true;
  }
  if (!rdd::DELETED()) {
    win::ALERT("ATTIVA SOLO SU RECORD DELETED");
  } else if (Confirmed("BLANK RECORD") && db::REC_LOCK(1)) {
    db::BLKREC();
  }
  CommitAndUnlock();
  return true;
}

bool MYFIND() {
  base::CallFrame frame("MYFIND", __LINE__);
  if (ControllingOrder() == 0) {
    const Value recno = win::WINCAMPO(Value::Int(rdd::RECNO()), "Ricerca", "Recno", "@S45");
    if (recno.IsNumber()) {
      rdd::DBGOTO(recno.number().ToInt().value_or(-1));  // no such record: past the end
    }
    return true;
  }
  const Value current = rt::expr::EvalText(OrderKey(0));
  Value wanted = win::WINCAMPO(current, "Ricerca", "Val", "@S45");
  if (wanted.IsText()) {
    wanted = Value(base::ALLTRIM(wanted.text()));
  }
  SeekKey(wanted);
  return true;
}

Value MYPACK(rt::ui::TBrowse& browse) {
  (void)browse;
  base::CallFrame frame("MYPACK", __LINE__);
  return Maintain("PACK", Pack);
}

Value MYZAP(rt::ui::TBrowse& browse) {
  (void)browse;
  base::CallFrame frame("MYZAP", __LINE__);
  return Maintain("ZAP", Zap);
}

Value MYORDER(rt::ui::TBrowse& browse) {
  base::CallFrame frame("MYORDER", __LINE__);
  std::vector<Value> rows = {Value::NewList({Value::Int(0), Value(""), Value("Recno()")})};
  for (int i = 1; !OrderKey(i).empty(); ++i) {
    FocusOrder(i);
    rows.push_back(Value::NewList(
        {Value::Int(i), Value(NTXFILENAME(i)), Value(NTXEXPRESSION(i).value_or(""))}));
  }
  const Value number = Value(base::MakeBlock([](std::span<const Value> a) {
    return Value(base::STR(a[0].list()->items[0].number(), 2));
  }));
  const base::ListRef list = Value::NewList(std::move(rows)).list();
  const int chosen =
      lib::ab::AB_BROWSE(6, 4, 16, 75, list, {"N\xF8", "File name", "Index Expr"},
                         {number, lib::ab::RowElement(1), lib::ab::RowElement(2)}, {3, 9, 50});
  if (chosen != 0) {
    lib::tb::TBORDER(browse, list->items[static_cast<size_t>(chosen) - 1].list()->items[0]);
  }
  db::SETORDER(lib::tb::TBORDER(browse));
  return Value(true);
}

bool RUNCMD() {
  base::CallFrame frame("RUNCMD", __LINE__);
  const Value typed =
      win::WINCAMPO(Value(std::string(80, ' ')), "Esegui comando", "CmbLine", "@s40");
  if (!typed.IsText() || base::ALLTRIM(typed.text()).empty()) {
    return true;
  }
  const std::string text = base::ALLTRIM(typed.text());
  auto block = rt::expr::CompileBlock("{||" + text + "}");
  if (!block.ok()) {
    rt::expr::RaiseSyntaxError(text, block.status());
    return true;
  }
  // The command runs under the current record's lock, so that it may change the record as an
  // edit does; everything it wrote is committed and every lock of the area released after it.
  const bool locked = !rdd::EOF_() && db::REC_LOCK(1);
  base::Eval(Value(*block));
  if (locked || !rdd::DBRLOCKLIST().empty()) {
    CommitAndUnlock();
  }
  return true;
}

}  // namespace tavix::app
