// The record browser of the open table: a row per record, the three status columns (record
// number, deletion flag, lock state seen from this workstation) and a column per field, edited
// in place; function keys run the record commands (record_commands.h).
#ifndef TAVIX_APP_LIST_TB_H_
#define TAVIX_APP_LIST_TB_H_

#include <vector>

#include "lib/tb/browse.h"

namespace tavix::app {

// Browses the table of the current work area in a window at rows 3 to the last row - 2 titled
// "DBF:" + DBFSEL() + " .ntx:" + NTXNUM() in 2 characters, in the controlling order, from its
// first record, with the keys of BrowserKeys(). Returns true unless it was left with Esc.
// With no table open it shows "NO DBF" and returns false. An index found damaged while it
// runs and let go by the operator (Default) is detached at the browse's next move (the other
// indexes stay attached, the index list and the title follow: "(FILE.ntx danneggiato)"); its
// later errors are not asked again meanwhile.
bool LIST_TB();

// The browser's columns for the current table: "Recno" (the record number in 7 characters),
// "Del" ("Delete" or 6 blanks), "Lck" ("Lock" when another workstation holds the record, else
// 4 blanks), then one per field headed and footed by its name: memo fields read-only, showing
// "Si" when not empty; the others editable, confirm on.
std::vector<lib::tb::ColumnSpec> BrowserColumns();

// The extra keys: F2 append, F3 delete/recall, Alt-F3 blank, F4 find, F5 pack, Alt-F5 zap,
// F6 fields, F7 information, F8 print, F9 order, F12 typed command. Each first finishes painting
// the grid, so that it acts on the highlighted record even when typed ahead, and returns true
// (every row repainted), except a pack or zap that leaves no table to show and a typed command
// that closed the table or selected another work area (NIL: the browser ends).
std::vector<lib::tb::KeyCommand> BrowserKeys();

// Whether another workstation holds the current record: one lock attempt that releases the
// area's other locks; when it succeeds every lock of the area is released again and the
// answer is false.
bool ISLOCKED();

}  // namespace tavix::app

#endif  // TAVIX_APP_LIST_TB_H_
