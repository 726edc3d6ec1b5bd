// The light-bar prompt menu (@ ... PROMPT / MENU TO): prompts at screen positions, one of
// them highlighted, moved with the arrows and chosen with Enter or a prompt's first letter.
// The choice lives in a variable reached through a get/set evaluator, so that key handlers
// run during the menu can read and move it. Single-threaded.
#ifndef TAVIX_RT_UI_PROMPT_MENU_H_
#define TAVIX_RT_UI_PROMPT_MENU_H_

#include <span>
#include <string>
#include <string_view>

#include "rt/base/value.h"

namespace tavix::rt::ui {

struct MenuPrompt {
  int row = 0;
  int col = 0;
  std::string text;
};

struct MenuOptions {
  // What key handlers receive as the procedure name and line of the menu.
  std::string procedure;
  int line = 0;
};

// @ row, col PROMPT text: draws `text` at once in the current colour and queues the prompt
// for the next MENUTO.
void PROMPT(int row, int col, std::string_view text);

// MENU TO: runs the queued prompts (see RunPromptMenu) and empties the queue. No prompts
// queued: returns 0 and writes 0 to the variable.
int MENUTO(const base::Value& getset, std::string_view variable, const MenuOptions& options = {});

// Runs a menu over `prompts` and returns the chosen prompt's number (1-based), 0 for Esc; the
// result is also written to the variable. `getset` is an evaluator: called with no argument
// it returns the variable, with one it assigns it; `variable` is the name READVAR and key
// handlers see (upper-cased).
// Start: the variable's value when it is a number (below 1 counts as 1, above the count as
// the last prompt), else 1. The current prompt shows in entry 1 of the current colour setting
// (entry 0 with SET INTENSITY OFF), the others in entry 0; the cursor is hidden meanwhile.
// Keys: Down/Right next, Up/Left previous (at the ends they stay, or wrap with SET WRAP ON),
// Home first, End last; Enter, PgUp and PgDn choose the current prompt; Esc gives 0; a
// printable key equal (either case) to the first non-blank character of a prompt chooses the
// first such prompt, counting from prompt 1; a left click on a prompt moves to it, a double
// click chooses it (as far as the event mask lets clicks through). Other keys are ignored.
// Key handlers (SETKEY) run with (procedure, line, variable): the current prompt is written
// to the variable before and read back after, so a handler can move the bar; the key is
// consumed. Afterwards the cursor stands at (MAXROW() - 1, 0) with its shape as before.
int RunPromptMenu(std::span<const MenuPrompt> prompts, const base::Value& getset,
                  std::string_view variable, const MenuOptions& options = {});

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_PROMPT_MENU_H_
