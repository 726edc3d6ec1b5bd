// The program's error handler. Every runtime error reaches DEFERROR (ERRORSYS installs it as
// the error block): division by zero gives 0, a refused open (sharing violation) and a failed
// append lock only set the network-error flag when they may fail with their default; anything
// else asks Quit/Retry/Default, and Quit shows the error with its call stack in a red window,
// appends them to the file `Error`, lets the event log mark the station as gone (OUTLOG) and
// ends the program with exit code 1. Exceptions that escape the command loop end the program
// the same way, through FatalException.
#ifndef TAVIX_APP_ERROR_HANDLER_H_
#define TAVIX_APP_ERROR_HANDLER_H_

#include <functional>
#include <string>
#include <string_view>

#include "rt/base/error.h"
#include "rt/base/value.h"

namespace tavix::app {

// Installs DEFERROR as the error block. Its block runs as the call level "(b)ERRORSYS".
void ERRORSYS();

// The handler. Returns 0 for a division by zero, .F. after setting the network-error flag for
// a refused open (general code 21, OS code 32) or a failed append lock (40) that can default,
// .T. when the operator answers Retry and .F. for Default. Quit does not return: the program
// ends through the runtime's end (the terminal restored) with exit code 1.
rt::base::Value DEFERROR(const rt::base::ErrorRef& e);

// The one-line text of an error: "Error " (severity above 1) or "Warning ", the subsystem
// ("???" when it has none), "/" and the subcode, two blanks and the description when there
// is one, then ": " and the file name, or else ": " and the operation, when not empty.
std::string ERRORMESSAGE(const rt::base::ErrorObject& e);

// Ends the program after a fault that no handler can answer (an exception out of the command
// loop): appends the dashes, the date, "Unrecoverable error: " + `what` and the active call
// levels to `Error`, restores the terminal, repeats the text on standard error and quits with
// exit code 1.
[[noreturn]] void FatalException(std::string_view what);

// Runs `body`; an exception that leaves it (BREAK outside any recovery scope, memory
// exhausted, a fault of the runtime) ends the program through FatalException.
void RunGuarded(const std::function<void()>& body);

// Puts a filter in front of the error block in force, for the filter's lifetime (the block is
// put back at the end, however the scope is left). Each error raised meanwhile goes to `fn`
// with a way to pass it on to that block; `fn` answers for the handler: the block's answer,
// its own, or a BREAK (BreakSignal) to leave the failing work.
class ErrorFilter {
 public:
  using PassOn = std::function<rt::base::Value()>;
  using Fn = std::function<rt::base::Value(const rt::base::ErrorRef& e, const PassOn& pass_on)>;
  explicit ErrorFilter(Fn fn);
  ~ErrorFilter();
  ErrorFilter(const ErrorFilter&) = delete;
  ErrorFilter& operator=(const ErrorFilter&) = delete;

 private:
  Fn fn_;
  rt::base::Value previous_;
};

// Makes every way out of the program (the end of MAIN, Quit after an error, BY, a signal that
// ends it, the terminal gone) commit and close every open table with its indexes and memos
// before the terminal is put back. A close that fails is appended to `Error` (dashes, date,
// "Chiusura tabelle non riuscita: " and the reason). main.cc calls it once, after the terminal
// is started; later calls change nothing.
void CloseTablesAtExit();

// The log file the handler appends to ("Error" in the current directory); tests point it
// elsewhere. Returns the previous name.
std::string SetErrorLogName(std::string name);

}  // namespace tavix::app

#endif  // TAVIX_APP_ERROR_HANDLER_H_
