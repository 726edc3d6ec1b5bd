// The command table: what each menu entry id runs, whether it runs framed (through GETPROC,
// with the menu bar's keys alive inside its entry forms) and what happens before and after.
// An id without a command, or whose command is not part of the program yet, shows
// "Tasto non gestito" and nothing else. Adding a command is one line of the table in
// dispatch.cc: its function in place of the empty one.
#ifndef TAVIX_APP_DISPATCH_H_
#define TAVIX_APP_DISPATCH_H_

#include <functional>

namespace tavix::app {

// The ids of the menu entries: the bar records the chosen one and the command loop dispatches
// it. The toggles (40 to 42) switch a setting inside the menu and have no command of their own.
enum CommandId : int {
  kExit = 0,  // ends the command loop
  kDbfSel = 10,
  kNtxSel = 11,
  kNtxDump = 12,
  kListTb = 13,
  kDbfPrt = 14,
  kDbfChk = 15,
  kHbRun = 16,
  kStru5 = 20,
  kAllinea = 21,
  kPentium = 22,
  kReset = 30,
  kToggleBell = 40,
  kToggleWrap = 41,
  kToggleConfirm = 42,
  kCnfPrintCustom = 50,  // 50 to 54: the printer configuration, one id per printer
  kCnfPrintEpson = 51,
  kCnfPrintIbm = 52,
  kCnfPrintFujitsu = 53,
  kCnfPrintHp = 54,
  kMyHelp = 60,
  kColori = 61,
  kPcInspect = 62,
  kStress = 70,
  kBlocchi = 71,
  kOplock = 72,
  kCreaFile = 73,
  kCodePage = 80,
};

struct Command {
  CommandId id = kExit;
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

// The reset entry (kReset): no table name and no index selected, every table closed, DBFNTX the
// default driver again.
void ResetSelection();

}  // namespace tavix::app

#endif  // TAVIX_APP_DISPATCH_H_
