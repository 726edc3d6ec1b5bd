// The file and record lock test.
#include "app/blocchi.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/scratch_tables.h"
#include "lib/db/index.h"
#include "lib/db/net.h"
#include "lib/db/order.h"
#include "lib/win/alert.h"
#include "lib/win/entry.h"
#include "lib/win/output.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/number_format.h"
#include "rt/base/value.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/terminal.h"

namespace tavix::app {

namespace base = rt::base;
namespace db = lib::db;
namespace rdd = rt::rdd;
namespace win = lib::win;
using base::Number;
using base::Value;

namespace {

constexpr int kRecords = 100000;
constexpr std::string_view kTable = "_BLKTEST.DBF";
constexpr std::string_view kIndex = "_BLKTEST.NTX";
constexpr std::string_view kKey = "_blktest->numero";
const std::array<rdd::FieldSpec, 2> kFields = {{{"NUMERO", 'N', 10, 0}, {"STRINGA", 'C', 25, 0}}};

std::string Right10(int64_t n) { return base::STR(Number::Int(n), 10); }

// Fills the empty table with the records 1 to kRecords; Esc makes the current pass the last.
void Fill(win::WindowRecord& w) {
  win::WINPUSH(w, "Attendere prego, creazione del database di test");
  for (int64_t i = 1; i <= kRecords; ++i) {
    if (win::INTERRUZIONE()) {
      i = kRecords;
    }
    if (db::ADD_REC(1)) {
      rdd::FIELDPUT(1, Value::Int(i));
      rdd::FIELDPUT(2, Value(base::STRZERO(Number::Int(i), 10)));
    } else {
      win::ALERT("impossibile aggiungere un record a _BLKTEST");
    }
    rt::term::DISPBEGIN();  // the line shows in one screen update
    win::WINPUSH(w, Right10(i));
    rt::term::DISPEND();
  }
}

// Locks the records the operator asks for, one at a time, until a number of 0 or less.
void LockLoop(win::WindowRecord& w) {
  int64_t number = 10;
  for (;;) {
    const Value asked = win::WINCAMPO(Value::Int(number), "numero record da bloccare");
    if (asked.IsNumber()) {
      number = static_cast<int64_t>(asked.number().AsDouble());
    }
    if (number <= 0) {
      return;
    }
    number = std::min(number, rdd::RECCOUNT());
    db::GOTOREC(number);
    const std::string message = db::REC_LOCK(1)
                                    ? "Il Record:" + Right10(number) + " e' stato bloccato"
                                    : "IMPOSSIBILE BLOCCARE il Record:" + Right10(number) +
                                          ";risulta gi\x85 bloccato da un'altra macchina";
    win::WINPUSH(w, message);
    win::ALERT(message);  // the lock is held while the operator reads this
    rdd::DBUNLOCK();
  }
}

}  // namespace

bool BLOCCHI() {
  base::CallFrame frame("BLOCCHI", __LINE__);
  const ScratchState table = CheckScratchTable(kTable, kFields);
  const ScratchState index = CheckScratchIndex(kIndex, kKey);
  if (table == ScratchState::kForeign || index == ScratchState::kForeign) {
    ReportForeignFile(table == ScratchState::kForeign ? kTable : kIndex);
    return true;
  }
  if (table == ScratchState::kMissing) {
    win::ALERT("NON ESISTE: creo il file di test _BLKTEST.DBF");
    DeleteScratchIndex(kIndex, kKey);  // left by an earlier run: it would not match the table
    rdd::DBCREATE(kTable, {kFields.begin(), kFields.end()});
  }
  win::WindowRecord w = win::WINOPEN(10, 10, 20, 70, {.title = "_BLKTEST"});
  rdd::DBSELECTAREA(0);
  const bool open = db::USENET(true, "_BLKTEST", false, "_BLKTEST") && rdd::USED() &&
                    db::BCREANTX(true, "_BLKTEST", "_BLKTEST", kKey) && rdd::USED();
  if (open) {
    if (rdd::RECCOUNT() == 0) {
      Fill(w);
    }
    LockLoop(w);
  }
  win::WINCLOSE(w);
  rdd::DBCLOSEAREA();
  DeleteScratchTable(kTable, kFields);
  DeleteScratchIndex(kIndex, kKey);
  return true;
}

}  // namespace tavix::app
