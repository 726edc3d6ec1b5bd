// Output into an open window and the operator pauses around it: a scrolling log line
// (WINPUSH), text at a position (WINSAY), timed and keyed pauses shown in the footer (WINWAIT,
// WINPAUSA) and the Esc check of long loops (INTERRUZIONE). Positions are relative to the
// window's corner: row 1, column 1 is the first interior cell of a framed window. Each call
// leaves the current colour and the cursor as it found them.
#ifndef TAVIX_LIB_WIN_OUTPUT_H_
#define TAVIX_LIB_WIN_OUTPUT_H_

#include <optional>
#include <string_view>

#include "lib/win/window.h"
#include "rt/base/value.h"

namespace tavix::lib::win {

// Appends a line to a scrolling window: the interior scrolls by `lines` (WINSCROLL) and `text`,
// cut to the interior width, is written on the interior's bottom row when lines > 0, else on
// its top row (0 clears the interior first). `colour` "" means bodyColour. With `pause`, every
// (interior height - 2) lines the footer shows "Premi un Tasto" until a key is pressed (the key
// is consumed) and then the previous footer again; a window without frame shows no footer but
// still waits. The count is kept in w.pushedLines.
void WINPUSH(WindowRecord& w, std::string_view text, int lines = 1, bool pause = false,
             std::string_view colour = "");

// Writes VAR2STR(value) at screen row top + row, column left + col in `colour` (default
// bodyColour), cut so that it stops before the right edge. A negative column first blanks the
// row from column |col| to the right edge and then writes there. The cursor is hidden while it
// writes; position and shape are restored.
void WINSAY(const WindowRecord& w, int row, int col, const rt::base::Value& value,
            std::optional<std::string_view> colour = std::nullopt);

// Waits `seconds` showing a countdown in the footer ("Attendi:hh:mm:ss  ■■ Premi RETURN/INVIO
// ■■", whole seconds rounded up); Enter ends it early, other keys are read and dropped. 0 shows
// "Attendi:  0" and pauses as WINPAUSA does. The previous footer comes back at the end. LASTKEY
// is the last key read during the wait, or what it was before when none was read.
void WINWAIT(WindowRecord& w, int seconds);

// A pause chosen by LASTKEY: after Esc the footer "■■ INTERRUZIONE ■■", a short 1400 Hz tone and
// a wait of up to one second for a key; after Ctrl-W nothing; otherwise the footer "Premi un
// tasto" and a wait for any key. The footer is left as shown.
void WINPAUSA(WindowRecord& w);

// The Esc check of long loops: reads one key without waiting (a key other than Esc that was
// waiting is consumed). When that key is Esc, or the last key read before was Esc, shows
// ALERT(message) and returns true; otherwise returns false.
bool INTERRUZIONE(std::string_view message = "INTERRUZIONE");

}  // namespace tavix::lib::win

#endif  // TAVIX_LIB_WIN_OUTPUT_H_
