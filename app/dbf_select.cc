// The table picker and the table views.
#include "app/dbf_select.h"

#include <string>
#include <vector>

#include "app/file_pick.h"
#include "app/list_tb.h"
#include "app/ntx_select.h"
#include "lib/ab/array_browse.h"
#include "lib/db/net.h"
#include "lib/win/alert.h"
#include "lib/win/output.h"
#include "lib/win/palette.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/transform.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/work_area.h"
#include "rt/term/input.h"

namespace tavix::app {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace win = lib::win;
using base::Value;

namespace {

// A function-local static, so the selection lasts for the whole run; it is empty until DBFSEL is
// first given a name.
std::optional<std::string>& Selected() {
  static std::optional<std::string> name;
  return name;
}

// value_or("") turns a failed TRANSFORM into empty text instead of an error.
std::string Figure(int64_t n) { return base::TRANSFORM(Value::Int(n), "999,999").value_or(""); }

// Moves the record pointer through records 1 to LASTREC with DBGOTO and counts those marked
// deleted. The caller must restore the record afterwards, as INFO does.
int64_t CountDeleted() {
  int64_t deleted = 0;
  const int64_t count = rdd::LASTREC();
  for (int64_t r = 1; r <= count; ++r) {
    rdd::DBGOTO(r);
    deleted += rdd::DELETED() ? 1 : 0;
  }
  return deleted;
}

}  // namespace

// With a name it replaces the stored one; either way it returns the current value, so DBFSEL()
// only reads it.
std::optional<std::string> DBFSEL(std::optional<std::string_view> name) {
  if (name) {
    Selected() = std::string(*name);
  }
  return Selected();
}

void DBF_SEL() {
  base::CallFrame frame("DBF_SEL", __LINE__);
  const auto entries = ListFiles("*.dbf");
  if (entries.empty()) {
    win::ALERT("NO DBF");
    return;
  }
  // 0 means Esc; any other value is a 1-based position in entries.
  const int chosen = PickFile(entries);
  // Every table is closed before the choice is examined, so even Esc leaves none open.
  rdd::DBCLOSEALL();
  if (chosen == 0) {
    DBFSEL("");
    return;
  }
  const std::string name = entries[static_cast<size_t>(chosen) - 1].name;
  if (!lib::db::USENET(true, name, false, rdd::AliasFromFileName(name))) {
    DBFSEL("");
    return;
  }
  DBFSEL(name);
  // Selected and indexed before the browser starts, since the browser shows the name and index
  // count in its title.
  NTX_ALL();
  LIST_TB();
}

bool INFO() {
  base::CallFrame frame("INFO", __LINE__);
  // Saved before CountDeleted moves the pointer, and restored after the window closes.
  const int64_t recno = rdd::RECNO();
  const std::string alias = rdd::ALIAS();
  win::WindowRecord w = win::WINOPEN(6, 10, 19, 75,
                                     {.title = "File info DBF:" + alias,
                                      .footer = "Batti un tasto per continuare",
                                      .frame_colour = win::palette::kRedFrame.Pick(),
                                      .body_colour = win::palette::kDataBody.Pick(),
                                      .shadow = true});
  win::WINPUSH(w, "Indici attivi:");
  win::WINPUSH(w, "--------------");
  for (const IndexEntry& e : IndexList()) {
    win::WINPUSH(w, e.name + " " + e.key.value_or(""));
  }
  const int64_t deleted = CountDeleted();
  win::WINSAY(w, 1, 2, Value("File: " + alias));
  win::WINSAY(w, 3, 2, Value("Record count  :" + Figure(rdd::LASTREC())));
  win::WINSAY(w, 4, 2, Value("Record number :" + Figure(recno)));
  win::WINSAY(w, 5, 2, Value("Deleted record:" + Figure(deleted)));
  // INKEY(0) waits without time limit for any key.
  rt::term::INKEY(0);
  win::WINCLOSE(w);
  rdd::DBGOTO(recno);
  return true;
}

void DBF_STRU() {
  base::CallFrame frame("DBF_STRU", __LINE__);
  const Value structure = rdd::DBSTRUCT();
  if (!structure.IsList() || structure.list()->items.empty()) {
    win::ALERT("NO DBF");
    return;
  }
  lib::ab::AB_BROWSE(10, 10, 20, 72, structure.list(),
                     {"Field name", "Field type", "Fileld len", "Field dec"},
                     {lib::ab::RowElement(0), lib::ab::RowElement(1), lib::ab::RowElement(2),
                      lib::ab::RowElement(3)},
                     {12, 10, 10, 10});
}

}  // namespace tavix::app
