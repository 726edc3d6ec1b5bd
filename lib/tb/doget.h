// Editing one cell of a table browse in place: the record is locked, the field is edited with
// the runtime's entry field, the locks are released, and the key that ended the edit is passed
// on so that the grid moves (Up, Down, PgUp, PgDn again; Right after Enter or after typing past
// the end). When the edit changed the key of the browse's order, the browse repaints around
// the record so that the highlight stays on it.
#ifndef TAVIX_LIB_TB_DOGET_H_
#define TAVIX_LIB_TB_DOGET_H_

#include "rt/ui/browse.h"

namespace tavix::lib::tb {

// Edits the current cell. During the edit F10 ends it keeping the value (it feeds Ctrl-W),
// Alt-C copies the field to the clipboard ("Copiato:" + text), Alt-V pastes after asking
// "Incollo:" + text ("Nulla da incollare" when the clipboard is empty), Ins toggles insert
// mode (cursor shape 3 insert, 4 overwrite); the exit setting is on, so Up, Down, PgUp and
// PgDn end the edit too. Nothing happens on the phantom record (waiting keys are dropped). A
// record another workstation holds gives 1400 Hz and "Record in uso da altro utente"; a
// read-only column or browse 1400 Hz only. Settings and key bindings are put back afterwards.
// Returns false when the edit ended with Ctrl-W (F10), else true.
bool TBDOGET(rt::ui::TBrowse& browse);

}  // namespace tavix::lib::tb

#endif  // TAVIX_LIB_TB_DOGET_H_
