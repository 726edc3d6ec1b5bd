// The program's own routines made callable by name from compiled expressions, so that an
// operator's typed command (F12 in the record browser) reaches them as it reaches the standard
// functions and the table functions: the alert, the windows and their output, the display and
// colour utilities (lib/win), the table routines (lib/db), the small utilities (lib/str), the
// backup and the event log (lib/log), and the table views and index list of the shell. Arguments
// are checked: a wrong kind or a value out of range raises the argument error BASE/3012 instead of
// reaching the routine. The commands that take the whole screen over (the pickers, the browser, the
// menus) are left out.
#ifndef TAVIX_APP_PROGRAM_FUNCTIONS_H_
#define TAVIX_APP_PROGRAM_FUNCTIONS_H_

namespace tavix::app {

// Registers all of them (main.cc calls it at start). Calling it again changes nothing.
void RegisterProgramFunctions();

// The groups, each in its own file.
void RegisterWindowFunctions();
void RegisterTableRoutines();

}  // namespace tavix::app

#endif  // TAVIX_APP_PROGRAM_FUNCTIONS_H_
