#include "app/links.h"

namespace tavix::app {

namespace {

// The links of the modules the program holds today. Until the table engine is linked no table
// is ever open, and until the pickers exist there is no selection to forget.
ShellLinks BuiltIn() {
  ShellLinks l;
  l.table_open = [] { return false; };
  l.selected_indexes = [] { return 0; };
  l.close_all_tables = [] {};
  l.forget_table = [] {};
  l.forget_indexes = [] {};
  l.function_exists = [](std::string_view) { return false; };
  l.call_function = [](std::string_view) {};
  return l;
}

}  // namespace

ShellLinks& links() {
  static ShellLinks l = BuiltIn();
  return l;
}

void ResetLinks() { links() = BuiltIn(); }

}  // namespace tavix::app
