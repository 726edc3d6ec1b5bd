// The program's shell: start-up (PARSER, SETUP, the banner, the menu bar), the command loop
// of MAIN, the frame commands run in (GETPROC) so that the menu bar can be pulled down from
// inside their entry forms, and the help box.
#ifndef TAVIX_APP_SHELL_H_
#define TAVIX_APP_SHELL_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavix::app {

// The program: sets the screen to 53 x 132 and clears it, enables every input event and shows
// the mouse pointer, makes DBFNTX the default driver, runs SETUP, draws the banner, sets the
// colour "N/W,W/N" for the whole run and builds the menu bar. Then either the operator's
// choices run one after the other until Exit (kExit) (leaving a menu with Esc or switching a
// toggle runs nothing: the bar is asked again), or, when PARSER gives a command, that
// command runs once without the bar being activated or installed. Ends with a beep and the
// banner area put back as it was before. Only the first argument is looked at.
void MAIN(const std::vector<std::string>& args);

// The command the command line asks for: kStru5 (20) when the first argument is "STRU" in any case,
// nothing otherwise.
std::optional<int> PARSER(const std::vector<std::string>& args);

// The settings of the whole run, set in this order: bell off, century off, confirm on, console
// off, cursor hidden, date format "dd-mm-yy", decimals 9, default directory "", deleted
// records visible, device "SCREEN", escape on, exact on, margin 0, scoreboard off, shared
// opens, century on, epoch 1930, date format "dd-mm-yyyy". Then closes every table.
void SETUP();

// Runs a command inside the menu frame: posts the exit block FORCEGETEXIT, redraws the bar
// row, runs `command`, redraws the bar row and removes the exit block (also when the command
// leaves by an exception).
void GETPROC(const std::function<void()>& command);

// Replaces the waiting keystrokes with Ctrl-W: ends the pending entry form keeping its edits.
void FORCEGETEXIT();

// The help box at rows 10-20, column 18, shown until a key or 20 seconds; the screen under it
// comes back. Leaves the colour "N/W,W/N". Returns true.
bool MYHELP();

// Makes sure the expression registry offers the functions that index keys, filters and the
// operator's expressions may call besides the standard ones: STRZERO, XTOC, LTOC, LTON and
// SOUNDEX. A missing one is raised as "Undefined function" (BASE/1001) to the error handler.
// MAIN calls it at start.
void CheckExpressionFunctions();

// Draws the start-up banner (rows 6-16, column 18, 45 wide) with the code page id at row 12,
// column 44, in the current colour.
void DrawBanner();

}  // namespace tavix::app

#endif  // TAVIX_APP_SHELL_H_
