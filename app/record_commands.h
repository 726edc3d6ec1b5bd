// The record browser's commands on the current record and table: append, delete or recall,
// blank, find, pack, zap, index order and a typed command. Every change is made under the
// lock it needs (the table lock for an append, the record lock otherwise, exclusive use for
// pack and zap), written to disk and the locks released before the command returns.
#ifndef TAVIX_APP_RECORD_COMMANDS_H_
#define TAVIX_APP_RECORD_COMMANDS_H_

#include "rt/base/value.h"
#include "rt/ui/browse.h"

namespace tavix::app {

// Appends a blank record under the table lock (one second of attempts each); it becomes the
// current record. "Impossibile aggiungere un record" when the table lock is refused. The locks
// are released whether the append worked or not. Returns true.
bool MYAPPEND();

// Recalls a deleted record, or deletes it with one beep, under its lock; "In uso da altro
// utente" when another workstation holds it. Returns true.
bool MYDELETE();

// Blanks a deleted record after the confirmation "BLANK RECORD" (No/Si): its fields are
// cleared, it stays deleted and the pointer moves to the next record of the controlling order
// (the first when there is none). "In uso da altro utente" when the record is held elsewhere,
// "ATTIVA SOLO SU RECORD DELETED" when it is not deleted. Returns true.
bool MYBLANK();

// With a controlling order: edits the current record's key ("Ricerca", "Val") and seeks it, a
// text trimmed at both ends and matched as the beginning of a key (a number or date key is
// edited and sought as a number or a date); a key not found leaves the table at end of file.
// Without one: edits the record number ("Recno") and goes there. Returns true.
bool MYFIND();

// Pack and zap: lock the table once (nothing happens when that is refused), close it and open
// it again exclusively under its alias with its indexes, ask ("Confermi COMPATTAMENTO FILE";
// zap: "Conferma ZAP FILE", a beep, then "Conferma ZAP FILE;?????") and on "Si" pack / zap.
// The table stays exclusive afterwards. When the exclusive open is refused ("IMPOSSIBILE
// eseguire PACK del file:" / "ZAP" + alias), the table is opened shared again with its indexes
// and the result is true; NIL (the browser ends) only when even that fails. The exclusive
// setting is put back.
rt::base::Value MYPACK(rt::ui::TBrowse& browse);
rt::base::Value MYZAP(rt::ui::TBrowse& browse);

// Lists the orders ("Recno()" first, then every attached index with its file name and key) and
// gives the chosen one to the browse (TBORDER; the first row keeps the browse's order); the
// browse's order controls afterwards. Returns true.
rt::base::Value MYORDER(rt::ui::TBrowse& browse);

// Asks for a command line ("Esegui comando", "CmbLine", 80 characters) and, when it is not
// blank, compiles it as a block and evaluates it once on the current table, holding the current
// record's lock (when it can be had) so that the command may change the record; afterwards the
// record is committed and the area's locks released. A syntax error or a failure reaches the
// error handler, which then offers Default also where the error itself has none: Default ends
// the command (as does a BREAK in it) and the browser goes on. Any routine registered with the
// expression registry can be called (program_functions.h). Returns true.
bool RUNCMD();

}  // namespace tavix::app

#endif  // TAVIX_APP_RECORD_COMMANDS_H_
