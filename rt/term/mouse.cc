/*
 * Keeps one process-wide mouse record: the cell of the last event noted, plus the reporting and
 * pointer flags mirrored to the current driver. Each setter tells the driver first, then swaps in
 * the stored flag and returns the old one.
 */
#include "rt/term/mouse.h"

#include <utility>

#include "rt/term/driver.h"
#include "rt/term/terminal.h"

namespace tavix::rt::term {

namespace {

struct MouseState {
  int row = 0;
  int col = 0;
  bool reporting = false;
  bool visible = false;
};

MouseState& state() {
  static MouseState s;
  return s;
}

}  // namespace

int MROW() { return state().row; }
int MCOL() { return state().col; }

bool SetMouseReporting(bool on) {
  CurrentDriver().SetMouseReporting(on);
  return std::exchange(state().reporting, on);
}

bool MouseReporting() { return state().reporting; }

bool MSETCURSOR(std::optional<bool> visible) {
  bool previous = state().visible;
  if (visible) {
    state().visible = *visible;
    CurrentDriver().SetMouseCursor(*visible);
  }
  return previous;
}

void MSHOW() { MSETCURSOR(true); }
void MHIDE() { MSETCURSOR(false); }

// Negative coordinates are ignored, so the previous cell is kept.
void NoteMouseEvent(int row, int col) {
  if (row >= 0 && col >= 0) {
    state().row = row;
    state().col = col;
  }
}

void ResetMouse() { state() = MouseState{}; }

}  // namespace tavix::rt::term
