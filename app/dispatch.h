// The command table: what each menu entry id runs, whether it runs framed (through GETPROC,
// with the menu bar's keys alive inside its entry forms) and what happens before and after.
// An id without a command, or whose command is not part of the program yet, shows
// "Tasto non gestito" and nothing else. Adding a command is one line of the table in
// dispatch.cc: its function in place of the empty one.
#ifndef TAVIX_APP_DISPATCH_H_
#define TAVIX_APP_DISPATCH_H_

#include <functional>

namespace tavix::app {

struct Command {
  int id = 0;
  const char* name = "";  // what the command is called (COLORI, STRESS ...)
  bool framed = false;
  std::function<void(int id)> run;  // empty: not part of the program yet
  std::function<void()> before;
  std::function<void()> after;
};

// The entry of `id` in the table, or nullptr.
const Command* FindCommand(int id);

// Runs the command of `id`: before, the command (through GETPROC when framed), after. An id
// with no runnable command shows the alert "Tasto non gestito".
void Dispatch(int id);

// The reset entry (30): no table name and no index selected, every table closed, DBFNTX the
// default driver again.
void ResetSelection();

}  // namespace tavix::app

#endif  // TAVIX_APP_DISPATCH_H_
