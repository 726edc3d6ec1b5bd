#include "app/links.h"

#include "rt/expr/registry.h"
#include "rt/rdd/db_functions.h"

namespace tavix::app {

namespace {

// The links of the modules the program holds today: tables are those of the table engine's
// work areas, functions those of the expression registry. Until the table and index pickers
// exist there is no selection to forget and no index selected.
ShellLinks BuiltIn() {
  ShellLinks l;
  l.table_open = [] { return !rt::rdd::ALIAS().empty(); };
  l.selected_indexes = [] { return 0; };
  l.close_all_tables = [] { rt::rdd::DBCLOSEALL(); };
  l.forget_table = [] {};
  l.forget_indexes = [] {};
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
