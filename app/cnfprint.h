// The printer configuration of the Print menu (entries 50 to 54): the profile of
// lib/prt/profile.h shown and edited on one screen and saved as SETPRINT.MEM in the current
// directory. There is one profile: the file holds the one saved last, whichever entry was
// used; an entry of a printer fills in its built-in set only when the profile names no
// printer yet.
#ifndef TAVIX_APP_CNFPRINT_H_
#define TAVIX_APP_CNFPRINT_H_

#include "lib/prt/profile.h"

namespace tavix::app {

// The printer of a Print menu entry (50 CUSTOM ... 54 HP_LASER); CUSTOM for any other id.
lib::prt::Printer PrinterOfCommand(int id);

// The command: LEGGI, MODIFICA, and SALVA when the screen was left to save.
void CNFPRINT(int id);

// Loads SETPRINT.MEM (when it exists) over `profile`; then, when PRT_TYPE is empty and the
// entry is a printer's (51 to 54), takes that printer's built-in set.
void LEGGI(int id, lib::prt::PrinterProfile& profile);

// The editing screen: a window (rows 1-24, columns 0-79) titled "Configurazione stampante:" +
// the printer name, with a ruler over the 13 byte groups and one field per item. For the HP
// entry with an HP_LASER profile the control items are shown as text with "<esc>" for each
// ESC (HP text mode); otherwise as digit groups, the sixteen code items taking digits only
// (code mode). Keys: Up/Down and Enter move between fields (Enter on the last one, PgDn,
// Ctrl-W or F10 save and leave); Esc leaves without saving, asking first when something was
// changed ("Uscire senza salvare le modifiche?", No goes back to the form). Returns true
// when the screen was left to save, with `profile` holding the edited items (converted back
// to their stored form, not yet trimmed).
bool MODIFICA(int id, lib::prt::PrinterProfile& profile);

// Trims every item and writes SETPRINT.MEM, replacing the file once the new one is complete.
// A failure goes to the error handler (create error, retry offered).
void SALVA(lib::prt::PrinterProfile& profile);

}  // namespace tavix::app

#endif  // TAVIX_APP_CNFPRINT_H_
