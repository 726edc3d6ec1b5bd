// Global key handlers (SETKEY): a table from key code to evaluator. INKEY never looks at it;
// the input loops that honour handlers (entry forms, choice lists, prompt menus) call
// RunKeyHandler for each key they read and skip their own handling when it ran.
//
// Re-entrance: a handler may run input loops of its own, and those may run other handlers.
// While a key's handler runs, that same key's handler is blocked: inside it the key is an
// ordinary key for the loops it runs (a menu pulled down by F10 from an entry form does not
// pull itself down again on F10). The handler being run is held for the whole call, so a
// handler may replace or remove its own table entry safely.
#ifndef TAVIX_RT_TERM_SETKEY_H_
#define TAVIX_RT_TERM_SETKEY_H_

#include <optional>
#include <string_view>

#include "rt/base/value.h"

namespace tavix::rt::term {

// SETKEY(key): the evaluator installed for `key`, NIL when none.
base::Value SETKEY(int key);
// SETKEY(key, block): installs `block` (NIL removes the entry) and returns the previous
// evaluator or NIL. Key code 0 is never stored. A value that is neither NIL nor an evaluator
// changes nothing.
base::Value SETKEY(int key, base::Value block);

// True when a handler for `key` is installed and not running (RunKeyHandler would run it).
bool KeyHandlerReady(int key);

// Runs the handler of `key` with (procedure name, line, variable name) when one is installed
// and not already running; returns its result, or nullopt when nothing ran. Errors and BREAK
// raised by the handler pass through (the key is unblocked on the way out).
std::optional<base::Value> RunKeyHandler(int key, std::string_view procedure, int line,
                                         std::string_view variable);

// Removes every handler (tests, program end).
void ClearKeyHandlers();

}  // namespace tavix::rt::term

#endif  // TAVIX_RT_TERM_SETKEY_H_
