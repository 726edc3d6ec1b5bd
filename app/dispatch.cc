#include "app/dispatch.h"

#include <algorithm>
#include <vector>

#include "app/links.h"
#include "app/menu_bar.h"
#include "app/shell.h"
#include "lib/win/alert.h"
#include "rt/base/callstack.h"
#include "rt/base/settings.h"

namespace tavix::app {

namespace {

void CloseAllTables() { links().close_all_tables(); }

// The table. A command not yet part of the program has an empty function.
const std::vector<Command>& Table() {
  static const std::vector<Command> table = {
      {10, "DBF_SEL", true, {}, {}, AfterDbfSelect},
      {11, "NTX_SEL", true, {}, {}, AfterNtxSelect},
      {12, "NTX_DUMP", true, {}, {}, {}},
      {13, "LIST_TB", true, {}, {}, {}},
      {14, "DBF_PRT", true, {}, {}, {}},
      {15, "DBF_CHK", true, {}, {}, {}},
      {16, "HBRUN", true, [](int) { lib::win::ALERT(" scrivere funzione tipo HBrun()"); }, {}, {}},
      {20, "STRU5", true, {}, CloseAllTables, {}},
      {21, "ALLINEA", true, {}, CloseAllTables, {}},
      {22, "PENTIUM", true, {}, {}, {}},
      {30, "RESET", false, [](int) { ResetSelection(); }, {}, {}},
      {50, "CNFPRINT", true, {}, {}, {}},
      {51, "CNFPRINT", true, {}, {}, {}},
      {52, "CNFPRINT", true, {}, {}, {}},
      {53, "CNFPRINT", true, {}, {}, {}},
      {54, "CNFPRINT", true, {}, {}, {}},
      {60, "MYHELP", true, [](int) { MYHELP(); }, {}, {}},
      {61, "COLORI", false, {}, {}, {}},
      {62, "PCINSPECT", true, {}, {}, {}},
      {70, "STRESS", false, {}, {}, {}},
      {71, "BLOCCHI", false, {}, {}, {}},
      {72, "OPLOCK", false, {}, {}, {}},
      {73, "CREAFILE", false, {}, {}, {}},
      {80, "CODEPAGE", false, {}, {}, {}},
  };
  return table;
}

}  // namespace

const Command* FindCommand(int id) {
  const auto& table = Table();
  auto it = std::find_if(table.begin(), table.end(), [id](const Command& c) { return c.id == id; });
  return it == table.end() ? nullptr : &*it;
}

void Dispatch(int id) {
  const Command* c = FindCommand(id);
  if (c == nullptr || !c->run) {
    lib::win::ALERT("Tasto non gestito");
    return;
  }
  if (c->before) {
    c->before();
  }
  if (c->framed) {
    GETPROC([c, id] { c->run(id); });
  } else {
    c->run(id);
  }
  if (c->after) {
    c->after();
  }
}

void ResetSelection() {
  rt::base::CallFrame frame("RESET", __LINE__);
  links().forget_table();
  links().forget_indexes();
  links().close_all_tables();
  rt::base::settings().default_rdd = "DBFNTX";
}

}  // namespace tavix::app
