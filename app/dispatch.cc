/*
 * Maps each menu command id to one entry of a fixed table and runs that entry. Dispatch finds the
 * entry through FindCommand. An id with no entry, or an entry with an empty run, gets the alert
 * and nothing else. Otherwise it calls the entry's before hook, then run (inside GETPROC when
 * framed), then its after hook, in that order. The table is built once and never changes, so the
 * pointers FindCommand hands out stay valid for the rest of the program. ResetSelection is the run
 * of the reset entry.
 */
#include "app/dispatch.h"

#include <algorithm>
#include <vector>

#include "app/allinea.h"
#include "app/blocchi.h"
#include "app/cnfprint.h"
#include "app/code_page.h"
#include "app/colour_chart.h"
#include "app/dbf_chk.h"
#include "app/dbf_prt.h"
#include "app/dbf_select.h"
#include "app/links.h"
#include "app/list_tb.h"
#include "app/machine_info.h"
#include "app/menu_bar.h"
#include "app/ntx_dump.h"
#include "app/ntx_select.h"
#include "app/oplock.h"
#include "app/shell.h"
#include "app/stress.h"
#include "app/stru5.h"
#include "lib/win/alert.h"
#include "rt/base/callstack.h"
#include "rt/base/settings.h"

namespace tavix::app {

namespace {

// Before hook of STRU5 and ALLINEA: every table is closed before those commands start.
void CloseAllTables() { links().close_all_tables(); }

// The table. A command not yet part of the program has an empty function.
const std::vector<Command>& Table() {
  // Built on the first call and kept for the program's life. Lookup takes the first entry with a
  // matching id, so a duplicate id would never be reached. kHbRun has no run and so answers with
  // the alert. The five CNFPRINT entries share one function, and it receives the id as its
  // argument.
  static const std::vector<Command> table = {
      {.id = kDbfSel,
       .name = "DBF_SEL",
       .framed = true,
       .run = [](int) { DBF_SEL(); },
       .after = AfterDbfSelect},
      {.id = kNtxSel,
       .name = "NTX_SEL",
       .framed = true,
       .run = [](int) { NTX_SEL(); },
       .after = AfterNtxSelect},
      {.id = kNtxDump,
       .name = "NTX_DUMP",
       .framed = true,
       .run = [](int) { NTX_DUMP(NTXFILENAME()); }},
      {.id = kListTb, .name = "LIST_TB", .framed = true, .run = [](int) { LIST_TB(); }},
      {.id = kDbfPrt, .name = "DBF_PRT", .framed = true, .run = [](int) { DBF_PRT(); }},
      {.id = kDbfChk, .name = "DBF_CHK", .framed = true, .run = [](int) { DBF_CHK(); }},
      {.id = kHbRun, .name = "HBRUN", .framed = true},
      {.id = kStru5,
       .name = "STRU5",
       .framed = true,
       .run = [](int) { STRU5(); },
       .before = CloseAllTables},
      {.id = kAllinea,
       .name = "ALLINEA",
       .framed = true,
       .run = [](int) { ALLINEA(); },
       .before = CloseAllTables},
      {.id = kPentium, .name = "PENTIUM", .framed = true, .run = [](int) { PENTIUM(); }},
      {.id = kReset, .name = "RESET", .run = [](int) { ResetSelection(); }},
      {.id = kCnfPrintCustom, .name = "CNFPRINT", .framed = true, .run = CNFPRINT},
      {.id = kCnfPrintEpson, .name = "CNFPRINT", .framed = true, .run = CNFPRINT},
      {.id = kCnfPrintIbm, .name = "CNFPRINT", .framed = true, .run = CNFPRINT},
      {.id = kCnfPrintFujitsu, .name = "CNFPRINT", .framed = true, .run = CNFPRINT},
      {.id = kCnfPrintHp, .name = "CNFPRINT", .framed = true, .run = CNFPRINT},
      {.id = kMyHelp, .name = "MYHELP", .framed = true, .run = [](int) { MYHELP(); }},
      {.id = kColori, .name = "COLORI", .run = [](int) { COLORI(); }},
      {.id = kPcInspect, .name = "PCINSPECT", .framed = true, .run = [](int) { PCINSPECT(); }},
      {.id = kStress, .name = "STRESS", .run = [](int) { STRESS(); }},
      {.id = kBlocchi, .name = "BLOCCHI", .run = [](int) { BLOCCHI(); }},
      {.id = kOplock, .name = "OPLOCK", .run = [](int) { OPLOCK(); }},
      {.id = kCreaFile, .name = "CREAFILE", .run = [](int) { CREAFILE(); }},
      {.id = kCodePage, .name = "CODEPAGE", .run = [](int) { CODEPAGE(); }},
  };
  // A reference to the static table, which is what lets FindCommand return pointers into it.
  return table;
}

}  // namespace

const Command* FindCommand(int id) {
  const auto& table = Table();
  // Linear search. kExit and the toggles 40 to 42 have no entry and give nullptr.
  auto it = std::find_if(table.begin(), table.end(), [id](const Command& c) { return c.id == id; });
  return it == table.end() ? nullptr : &*it;
}

void Dispatch(int id) {
  const Command* c = FindCommand(id);
  // Neither before nor after runs for an id that is only alerted.
  if (c == nullptr || !c->run) {
    lib::win::ALERT("Tasto non gestito");
    return;
  }
  if (c->before) {
    c->before();
  }
  if (c->framed) {
    // Capturing the pointer is valid because it points into the static table.
    GETPROC([c, id] { c->run(id); });
  } else {
    c->run(id);
  }
  // Runs only once run has returned, for example AfterDbfSelect after DBF_SEL.
  if (c->after) {
    c->after();
  }
}

void ResetSelection() {
  // Records the call level RESET while the reset runs.
  rt::base::CallFrame frame("RESET", __LINE__);
  links().forget_table();
  links().forget_indexes();
  links().close_all_tables();
  // The driver is put back only after the selection is forgotten and the tables are closed.
  rt::base::settings().default_rdd = "DBFNTX";
}

}  // namespace tavix::app
