// The mouse: reporting on the terminal, the position of the last mouse event (MROW/MCOL) and
// the visibility of the mouse pointer. Events themselves travel through the key queue with
// codes 1001..1015 (see keys.h); the event mask decides which ones INKEY returns.
#ifndef TAVIX_RT_TERM_MOUSE_H_
#define TAVIX_RT_TERM_MOUSE_H_

#include <optional>

namespace tavix::rt::term {

// MROW()/MCOL(): the cell of the last mouse event taken from the key queue (returned or
// discarded by the mask); 0, 0 before any.
int MROW();
int MCOL();

// Switches the terminal's mouse reporting (xterm button-event tracking, SGR reports) on or
// off; returns the previous state.
bool SetMouseReporting(bool on);
bool MouseReporting();

// MSETCURSOR(): whether the mouse pointer is shown. MSETCURSOR(on) sets it and returns the
// previous state. Terminals draw their own pointer; the driver honours this as it can.
bool MSETCURSOR(std::optional<bool> visible = std::nullopt);
// MSHOW()/MHIDE(): MSETCURSOR(true)/MSETCURSOR(false).
void MSHOW();
void MHIDE();

// Records the cell of a mouse event leaving the key queue (the key queue calls it).
void NoteMouseEvent(int row, int col);
// Back to the state before any event, reporting off, pointer hidden (tests).
void ResetMouse();

}  // namespace tavix::rt::term

#endif  // TAVIX_RT_TERM_MOUSE_H_
