// The shell's links to modules that live elsewhere or plug in later: the table engine (is a
// table open, close them all), the table and index pickers (their selected table name and
// index list) and the function registry (does a function exist, call it). The shell and the
// error handler reach them only through links(), so that each module wires itself in at one
// place and tests can stand in for any of them. Single-threaded.
#ifndef TAVIX_APP_LINKS_H_
#define TAVIX_APP_LINKS_H_

#include <functional>
#include <string_view>

namespace tavix::app {

struct ShellLinks {
  // Whether the current work area holds a table (it has an alias).
  std::function<bool()> table_open;
  // The number of indexes selected for the current table (NTXNUM).
  std::function<int()> selected_indexes;
  // Closes every open table (DBCLOSEALL).
  std::function<void()> close_all_tables;
  // Forgets the selected table name (DBFSEL("")) and the selected index list (NTXSEL()).
  std::function<void()> forget_table;
  std::function<void()> forget_indexes;
  // Whether the program has a function of that name, and calling it without arguments.
  std::function<bool(std::string_view)> function_exists;
  std::function<void(std::string_view)> call_function;
};

// The links in force.
ShellLinks& links();
// Back to the links of the modules built into the program (tests).
void ResetLinks();

}  // namespace tavix::app

#endif  // TAVIX_APP_LINKS_H_
