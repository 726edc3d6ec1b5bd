// The record commands of the record browser.
#include "app/record_commands.h"

#include <functional>
#include <string>
#include <vector>

#include "app/error_handler.h"
#include "app/index_orders.h"
#include "app/ntx_select.h"
#include "lib/db/net.h"
#include "lib/db/order.h"
#include "lib/tb/browse.h"
#include "lib/win/alert.h"
#include "lib/win/display.h"
#include "lib/win/entry.h"
#include "rt/base/callstack.h"
#include "rt/base/error.h"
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
  if (const std::optional<int> chosen = PickOrder(/*focus_each=*/true)) {
    lib::tb::TBORDER(browse, Value::Int(*chosen));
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
  // The operator may let any error of the command go (Default), also one that offers no
  // default of its own (a typo, an unknown name): the command ends there and the browser
  // goes on.
  ErrorFilter let_go([](const base::ErrorRef& e, const ErrorFilter::PassOn& pass_on) {
    if (e->can_default) {
      return pass_on();
    }
    e->can_default = true;
    const Value answer = pass_on();
    if (answer.IsLogical() && !answer.logical()) {
      base::Break();
    }
    return answer;
  });
  // A BREAK (also the one above) leaves the command, not the browser.
  const auto run = [](const std::function<void()>& step) {
    try {
      step();
    } catch (const base::BreakSignal&) {
    }
  };
  auto block = rt::expr::CompileBlock("{||" + text + "}");
  if (!block.ok()) {
    run([&] { rt::expr::RaiseSyntaxError(text, block.status()); });
    return true;
  }
  // The command runs under the current record's lock, so that it may change the record as an
  // edit does; everything it wrote is committed and every lock of the area released after it,
  // also when it ends early.
  const bool locked = !rdd::EOF_() && db::REC_LOCK(1);
  run([&] { base::Eval(Value(*block)); });
  if (rdd::USED() && (locked || !rdd::DBRLOCKLIST().empty())) {  // the command may close it
    CommitAndUnlock();
  }
  return true;
}

}  // namespace tavix::app
