// The key loop of a table browse (TBACTIVATE), its help screen and its footer, and feeding
// text to the keyboard. Keys of the loop: the movement keys (arrows, PgUp/PgDn, Ctrl-PgUp/
// Ctrl-PgDn, Home/End, Ctrl-arrows, Ctrl-Home/Ctrl-End and their Ctrl-letter twins), a left
// click on a cell (moves there and edits it), Enter or a character 33..254 (edits the cell,
// see doget.h), F1 (help), Alt-V (paste after confirmation), Esc and F10 (leave); any other
// key sounds 4800 Hz. Caller keys (KeyCommand) are looked at first.
#ifndef TAVIX_LIB_TB_ACTIVATE_H_
#define TAVIX_LIB_TB_ACTIVATE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/tb/browse.h"
#include "rt/ui/browse.h"

namespace tavix::lib::tb {

// Runs the browse until Esc, F10, an edit ended with Ctrl-W/F10, or a caller key whose action
// returns NIL. Paints incrementally (a waiting key stops the painting), highlights the current
// row only off the phantom record, sounds 125 Hz when a movement ran into an end, runs the
// hook (TBUDF) after movement and edit keys and after caller keys, and repaints every
// TBAUTOREFRESH seconds while waiting. The window's footer reads "F10=Exit " + TBISTRUZIONI
// meanwhile; footer and cursor shape are put back at the end, the event mask (every event)
// and the visible mouse pointer stay. Returns true.
bool TBACTIVATE(rt::ui::TBrowse& browse, const std::vector<KeyCommand>& keys);

// The help window: the standard keys, then (with `keys`) "----------" and each caller label;
// 4800 Hz, then waits for a key and closes.
void TBHELP(rt::ui::TBrowse& browse, const std::vector<KeyCommand>* keys = nullptr);

// The caller labels joined by one blank, trailing blanks removed.
std::string TBISTRUZIONI(rt::ui::TBrowse& browse, const std::vector<KeyCommand>& keys);

// Puts Enter (when `enter_first`) and then one keystroke per character of `text` with a code
// 32..126 (others are dropped) behind the keystrokes already waiting. Returns true.
bool PUTINKEYBOARD(std::string_view text, bool enter_first);

// The clipboard text as a paste takes it: NUL characters as blanks, trimmed at both ends.
std::string PasteText();

}  // namespace tavix::lib::tb

#endif  // TAVIX_LIB_TB_ACTIVATE_H_
