// The form loop (READMODAL): runs the fields of an entry list, maps keys to the fields'
// editing operations, moves between fields and ends the form. Key handlers (SETKEY) are
// honoured: a handler may run input loops of its own, another READMODAL included, and may
// end this form by stuffing Ctrl-W (KEYBOARD) or calling ReadKill. Single-threaded; nested
// forms keep their own state.
//
// Keys: Enter (and typing past the last position unless SET CONFIRM is on) goes to the next
// field and ends the form after the last; Down/Tab and Up/Shift-Tab move and end the form at
// its ends only with SET EXIT (ReadExit) on, else the end field is entered again; PgUp, PgDn
// and Ctrl-W keep every edit and end the form; Ctrl-Home goes to the first field; Esc (SET
// ESCAPE on) puts back the value the current field had and ends the form. Inside a field:
// Left, Right, Home, End, Ctrl-Left, Ctrl-Right, Backspace, Del, Ctrl-Y, Ctrl-T, Ctrl-U
// (undo), Ins (toggles SET INSERT and shows the insert or normal cursor shape).
#ifndef TAVIX_RT_UI_READ_H_
#define TAVIX_RT_UI_READ_H_

#include <optional>
#include <string>

#include "rt/ui/get.h"

namespace tavix::rt::ui {

struct ReadOptions {
  // What key handlers receive as the procedure name and line of the form.
  std::string procedure;
  int line = 0;
  // The field the form starts on (1-based, clamped).
  int start = 1;
};

// Runs the form. Returns true when any field's value was assigned (a changed field is
// assigned when it is left and before a VALID or key handler runs). LASTKEY is the key that
// ended the form; the cursor ends at (MAXROW() - 1, 0) with the shape it had before. An empty
// list returns false at once.
bool READMODAL(const GetList& gets, const ReadOptions& options = {});

// The field with the focus in the innermost running form; nullptr outside a form.
GetRef GetActive();
// READVAR(): the active field's name in upper case; "" outside a form.
std::string READVAR();
// ReadKill([on]): ends the innermost form after the current key, without VALID (keys
// already typed stay in the buffer). Returns the previous state.
bool ReadKill(std::optional<bool> on = {});
// ReadUpdated([on]): whether the running form (outside one: the last form) assigned a
// value; returns the previous state.
bool ReadUpdated(std::optional<bool> on = {});
// Updated(): ReadUpdated().
bool Updated();
// ReadInsert([on]) / ReadExit([on]): get and set SET INSERT / SET EXIT; return the old value.
bool ReadInsert(std::optional<bool> on = {});
bool ReadExit(std::optional<bool> on = {});

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_READ_H_
