#include "app/links.h"

#include "rt/expr/registry.h"

namespace tavix::app {

namespace {

// The links of the modules the program holds today. Until the table engine is linked no table
// is ever open, and until the pickers exist there is no selection to forget. Functions are
// those of the expression registry.
ShellLinks BuiltIn() {
  ShellLinks l;
  l.table_open = [] { return false; };
  l.selected_indexes = [] { return 0; };
  l.close_all_tables = [] {};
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
