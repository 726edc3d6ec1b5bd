// Running and drawing the menu bar: the activation loop (BARACTIVATE) and the loop of an open
// menu (MENUACTIVATE), the bar's recorded choice, drawing the bar row and a drop-down box,
// installing the bar's outer keys as global key handlers, and the exit block evaluated before
// a plain entry's id is recorded. Key waits here read the keyboard directly: installed key
// handlers never fire inside them. Single-threaded; re-entered from key handlers.
#ifndef TAVIX_LIB_OMENU_ACTIVATE_H_
#define TAVIX_LIB_OMENU_ACTIVATE_H_

#include <optional>

#include "lib/omenu/menu.h"
#include "rt/base/value.h"

namespace tavix::lib::omenu {

// Draws the bar, then runs its keys until an entry is executed, an open menu is left with Esc,
// or (with `first_key`) the first key is not one of the bar's outer keys. `first_key` is
// looked up in the outer keys before any key is read. Returns the bar's choice: the id of the
// last plain entry chosen in any activation, kNoChoice when there was none. An unknown bar
// returns kNoChoice at once.
int BARACTIVATE(int bar, std::optional<int> first_key = std::nullopt);
// The bar's choice; with `id`, sets it first.
int BARMENUCHOICE(int bar, std::optional<int> id = std::nullopt);
// The id of the plain entry the latest activation of `bar` executed; nullopt when it ended
// otherwise (Esc in a menu, a toggle, a submenu left with Esc, a first key not handled), even
// though BARMENUCHOICE still reports an earlier choice then.
std::optional<int> ChosenEntry(int bar);
// Redraws row 0: blanks it in colour 1 and lays the titles out from column 1, one after the
// other, placing each menu's box corner (row 1, the title's column - 1). Colour and cursor
// position are left as they were. Returns the bar.
int BARDISPLAY(int bar);
// Draws the menu's box at its corner: one row per entry between the frame rows, as wide as
// the longest entry plus the frame; saves the cells under it first. Returns the menu.
int MENUDISPLAY(int menu);
// The loop of an open menu: entry 1 current, the box drawn (the cursor hidden when it lies
// inside), keys read until the bar's request changes, then the box erased.
void MENUACTIVATE(int menu);

// Makes every outer key of `bar` a global key handler (SETKEY) that activates the bar with
// that key as first key, remembering the handlers they replace; a bar installed before is
// deinstalled first. Returns the bar.
int BARINSTALL(int bar);
// Removes the handlers BARINSTALL set and puts back those they replaced, when `bar` is the
// installed bar. Returns the bar.
int BARDEINSTALL(int bar);
// The installed bar, if any.
std::optional<int> InstalledBar();

// Stores the exit block (NIL removes it) and returns the previous one. A plain entry chosen
// evaluates the exit block, when one is posted, before its id is recorded.
rt::base::Value POSTEXITBLOCK(rt::base::Value block = {});

}  // namespace tavix::lib::omenu

#endif  // TAVIX_LIB_OMENU_ACTIVATE_H_
