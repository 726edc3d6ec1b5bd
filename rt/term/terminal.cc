/*
 * Owns the single terminal state: the active driver, the screen grid the program draws on, the
 * cursor, the DISPBEGIN depth and the silent flag. Drawing calls change the grid and then call
 * Refresh. Refresh presents the grid through the driver, unless a DISPBEGIN block is open or the
 * terminal is smaller than the grid; in the second case a centred size message is shown instead.
 * Swapping drivers or modes resizes the grid and invalidates the driver, which forces a full
 * redraw.
 */
#include "rt/term/terminal.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rt/base/codepage.h"
#include "rt/base/settings.h"
#include "rt/term/colour.h"
#include "rt/term/driver_headless.h"
#include "rt/term/input.h"
#include "rt/term/mouse.h"

namespace tavix::rt::term {

namespace {

struct TerminalState {
  // The state starts headless at 25 x 80, so calls work before StartTerminal installs another
  // driver.
  std::unique_ptr<Driver> driver = std::make_unique<HeadlessDriver>(25, 80);
  Screen screen{25, 80};
  int row = 0;
  int col = 0;
  int depth = 0;
  bool silent = false;
  bool too_small = false;  // the terminal shows the size message instead of the screen
};

TerminalState& state() {
  static TerminalState s;
  return s;
}

int Shape() { return static_cast<int>(base::settings().cursor); }

// What a terminal smaller than the screen shows instead: one line in its middle.
Screen SizeMessage(TerminalSize terminal, const Screen& screen) {
  Screen message(std::max(terminal.rows, 1), std::max(terminal.cols, 1));
  const std::string text = "Terminale troppo piccolo: servono " + std::to_string(screen.cols()) +
                           " x " + std::to_string(screen.rows()) + " caratteri, ora " +
                           std::to_string(terminal.cols) + " x " + std::to_string(terminal.rows);
  // Centres the text; when the text is wider than the terminal the column is 0 and Write drops the
  // overflow.
  const int col = std::max(0, (message.cols() - static_cast<int>(text.size())) / 2);
  message.Write(message.rows() / 2, col, text, 0x07);
  return message;
}

// The rectangle of a screen call with optional bottom/right, clamped to the screen.
std::optional<Rect> CallRect(int top, int left, std::optional<int> bottom,
                             std::optional<int> right) {
  Screen& s = state().screen;
  // A missing bottom or right defaults to the last row or column; e.g. CallRect(5, 10, nullopt,
  // nullopt) on 25 x 80 covers rows 5-24 and columns 10-79.
  return ClampRect({top, left, bottom.value_or(s.rows() - 1), right.value_or(s.cols() - 1)},
                   s.rows(), s.cols());
}

}  // namespace

bool StartTerminal(const StartOptions& options, std::string* error) {
  // On failure this returns false and leaves the earlier driver in place.
  std::unique_ptr<Driver> driver = MakeNcursesDriver({.glyphs = options.glyphs}, error);
  if (!driver) {
    return false;
  }
  SetIsColor(DecideIsColor(driver->Colors(), NoColorRequested(), options.mono));
  driver->SetMonochrome(!ISCOLOR());
  SetSilent(options.silent);
  // Mouse reporting is switched after SetDriver, because SetMouseReporting sends to
  // CurrentDriver().
  SetDriver(std::move(driver));
  SetMouseReporting(options.mouse);
  return true;
}

std::unique_ptr<Driver> SetDriver(std::unique_ptr<Driver> driver) {
  TerminalState& s = state();
  std::unique_ptr<Driver> previous = std::exchange(s.driver, std::move(driver));
  TerminalSize size = s.driver->Size();
  // The grid takes the new driver's size, and Invalidate makes the following Refresh redraw all of
  // it.
  s.screen.Resize(size.rows, size.cols);
  ResetInput();
  s.driver->Invalidate();
  Refresh();
  return previous;
}

Driver& CurrentDriver() { return *state().driver; }

Screen& screen() { return state().screen; }

void Refresh() {
  TerminalState& s = state();
  // Inside a DISPBEGIN/DISPEND block nothing is shown; DISPEND refreshes once when the depth
  // returns to 0.
  if (s.depth != 0) {
    return;
  }
  const TerminalSize size = s.driver->Size();
  if (size.rows < s.screen.rows() || size.cols < s.screen.cols()) {
    s.too_small = true;
    s.driver->Present(SizeMessage(size, s.screen), {0, 0, 0});
    return;
  }
  // Leaving the too-small state invalidates the driver, so the size message is fully replaced by
  // the screen.
  if (std::exchange(s.too_small, false)) {
    s.driver->Invalidate();
  }
  s.driver->Present(s.screen, {s.row, s.col, Shape()});
}

void ResetScreen() {
  TerminalState& s = state();
  s.screen.Fill({' ', 0x07});
  // Also closes any open DISPBEGIN blocks, so that SETPOS can present the cleared grid.
  s.depth = 0;
  SETPOS(0, 0);
}

void CheckResize() {
  TerminalState& s = state();
  if (s.driver->TakeResize()) {
    s.driver->Invalidate();
    Refresh();
  }
}

bool SETMODE(int rows, int cols) {
  TerminalState& s = state();
  TerminalSize size = s.driver->RequestSize(rows, cols);
  s.screen.Resize(size.rows, size.cols);
  s.driver->Invalidate();
  Refresh();
  // The driver may grant a different size; the grid takes whatever size is returned, and the
  // result reports whether it matches the request.
  return size.rows == rows && size.cols == cols;
}

int MAXROW() { return state().screen.rows() - 1; }
int MAXCOL() { return state().screen.cols() - 1; }

void SETPOS(int row, int col) {
  state().row = row;
  state().col = col;
  Refresh();
}

int ROW() { return state().row; }
int COL() { return state().col; }
void DEVPOS(int row, int col) { SETPOS(row, col); }

int SETCURSOR() { return Shape(); }

int SETCURSOR(int shape) {
  int previous = Shape();
  if (shape < 0 || shape > 4) {
    // Out-of-range shapes become 1; e.g. SETCURSOR(7) stores shape 1 and returns the old shape.
    shape = 1;
  }
  base::settings().cursor = static_cast<base::CursorShape>(shape);
  Refresh();
  return previous;
}

void DISPOUT(std::string_view text, std::string_view colour) {
  TerminalState& s = state();
  s.screen.Write(s.row, s.col, text, AttributeOf(colour), base::ActiveCodePage().ordinal);
  // The cursor advances by the full text length, even when Write dropped bytes past the right
  // edge.
  s.col += static_cast<int>(text.size());
  Refresh();
}

void DISPOUTAT(int row, int col, std::string_view text, std::string_view colour) {
  state().row = row;
  state().col = col;
  DISPOUT(text, colour);
}

void DEVOUT(std::string_view text, std::string_view colour) { DISPOUT(text, colour); }

void DISPBOX(int top, int left, int bottom, int right, std::string_view frame,
             std::string_view colour) {
  TerminalState& s = state();
  Rect r{std::min(top, bottom), std::min(left, right), std::max(top, bottom),
         std::max(left, right)};
  s.screen.Box(r, frame, AttributeOf(colour), base::ActiveCodePage().ordinal);
  // Leaves the cursor just inside the top-left corner of the ordered box.
  s.row = r.top + 1;
  s.col = r.left + 1;
  Refresh();
}

void DISPBOX(int top, int left, int bottom, int right, int frame, std::string_view colour) {
  // Any frame number other than 2 gives the single frame.
  DISPBOX(top, left, bottom, right, frame == 2 ? kBoxDouble : kBoxSingle, colour);
}

void SCROLL(int top, int left, std::optional<int> bottom, std::optional<int> right, int rows,
            int cols) {
  if (std::optional<Rect> r = CallRect(top, left, bottom, right)) {
    state().screen.Scroll(*r, rows, cols, CurrentAttribute());
    Refresh();
  }
}

void CLS() {
  state().screen.Fill({' ', CurrentAttribute()});
  SETPOS(0, 0);
}

std::string SAVESCREEN(int top, int left, std::optional<int> bottom, std::optional<int> right) {
  std::optional<Rect> r = CallRect(top, left, bottom, right);
  return r ? state().screen.Save(*r) : std::string();
}

void RESTSCREEN(int top, int left, std::optional<int> bottom, std::optional<int> right,
                std::string_view saved) {
  if (std::optional<Rect> r = CallRect(top, left, bottom, right)) {
    state().screen.Restore(*r, saved);
    Refresh();
  }
}

void DISPBEGIN() { ++state().depth; }

void DISPEND() {
  TerminalState& s = state();
  // An unmatched DISPEND at depth 0 does nothing.
  if (s.depth > 0 && --s.depth == 0) {
    Refresh();
  }
}

int DISPCOUNT() { return state().depth; }

void WriteTerminalControl(std::string_view bytes) { state().driver->WriteControl(bytes); }

void TONE(double frequency, double ticks) {
  if (state().silent) {
    return;
  }
  // Ticks convert to milliseconds at 1000 / 18.2 each: 18.2 ticks give 1000 ms and 1 tick about 55
  // ms. Negative ticks become 0.
  double ms = std::max(ticks, 0.0) * 1000.0 / 18.2;
  state().driver->Tone(frequency, static_cast<int>(std::lround(ms)));
}

bool SetSilent(bool on) { return std::exchange(state().silent, on); }
bool Silent() { return state().silent; }

}  // namespace tavix::rt::term
