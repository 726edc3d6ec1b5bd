#include "app/links.h"

#include "app/dbf_select.h"
#include "app/ntx_select.h"
#include "rt/expr/registry.h"
#include "rt/rdd/db_functions.h"

namespace tavix::app {

namespace {

// The links of the modules the program holds: tables are those of the table engine's work
// areas, the selection that of the table and index pickers, functions those of the expression
// registry.
ShellLinks BuiltIn() {
  ShellLinks l;
  l.table_open = [] { return !rt::rdd::ALIAS().empty(); };
  l.selected_indexes = [] { return NTXNUM(); };
  l.close_all_tables = [] { rt::rdd::DBCLOSEALL(); };
  l.forget_table = [] { DBFSEL(""); };
  l.forget_indexes = [] { NTXSEL(); };
  l.function_exists = [](std::string_view name) { return rt::expr::Exists(name); };
  l.call_function = [](std::string_view name) { rt::expr::CallFunction(name, {}); };
  return l;
}

}  // namespace

ShellLinks& links() {
  static ShellLinks l = BuiltIn();
  return l;
}

void ResetLinks() { links() = BuiltIn(); }

}  // namespace tavix::app
