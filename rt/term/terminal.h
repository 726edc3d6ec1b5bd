// The program's terminal: the one screen buffer, the cursor, the driver that shows them, and
// the runtime's screen functions (SETMODE, DISPOUT, DISPBOX, SCROLL, SAVESCREEN ...).
// Coordinates are 0-based rows and columns. Every drawing call reaches the terminal at once
// unless DISPBEGIN is in force; then everything goes out in one piece at the DISPEND that
// ends the nesting. Until StartTerminal (or a test driver) the terminal is a headless 25 x 80
// screen. Single-threaded.
#ifndef TAVIX_RT_TERM_TERMINAL_H_
#define TAVIX_RT_TERM_TERMINAL_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rt/term/driver.h"
#include "rt/term/screen.h"

namespace tavix::rt::term {

struct StartOptions {
  bool mono = false;                  // the program's monochrome switch
  bool silent = false;                // tones stay silent
  bool mouse = true;                  // switch the terminal's mouse reporting on
  std::optional<GlyphOutput> glyphs;  // Unicode or stand-ins; nullopt: as the locale says
};

// Opens the process's terminal with the ncurses driver, decides ISCOLOR and installs the
// driver. Returns false with `error` set (and changes nothing) when there is no usable
// terminal.
bool StartTerminal(const StartOptions& options, std::string* error);

// Installs `driver` as the terminal and returns the previous one. The screen buffer takes the
// driver's size (contents kept where they fit) and is shown in full.
std::unique_ptr<Driver> SetDriver(std::unique_ptr<Driver> driver);
// The driver in force.
Driver& CurrentDriver();
// The screen buffer the program draws on. Callers that change it directly call Refresh().
Screen& screen();
// Shows the buffer and the cursor on the terminal unless DISPBEGIN is in force.
void Refresh();
// Blanks the screen (space on W/N), puts the cursor at 0,0 and ends any DISPBEGIN nesting
// (a fresh start, for tests).
void ResetScreen();
// Takes a window-size change of the terminal: the whole buffer is shown again. The buffer
// keeps the size SETMODE gave it (what the program laid out stays); while the terminal is
// smaller than the buffer it shows only the line "Terminale troppo piccolo: servono C x R
// caratteri, ora c x r" and the program goes on drawing into the buffer. Called by the input
// waits; harmless at any time.
void CheckResize();

// SETMODE(rows, cols): asks the terminal for that size; the screen takes the size the
// terminal really has. Returns true when it is the size asked for.
bool SETMODE(int rows, int cols);
int MAXROW();
int MAXCOL();

// SETPOS(row, col): any value is kept (ROW/COL return it); off the screen hides the cursor.
void SETPOS(int row, int col);
int ROW();
int COL();
// DEVPOS(row, col): the screen device's position (the same cursor).
void DEVPOS(int row, int col);
// SETCURSOR(): the shape (0 none, 1 underline, 2 lower half, 3 full block, 4 upper half).
int SETCURSOR();
// SETCURSOR(n): sets the shape (other values become 1) and returns the previous one.
int SETCURSOR(int shape);

// DISPOUT(text, colour): writes code-page bytes at the cursor in `colour` (entry 0 of a
// colour string; "" = the current colour); the cursor ends after the text, even past the
// right edge where the text is clipped.
void DISPOUT(std::string_view text, std::string_view colour = "");
// DISPOUTAT(row, col, text, colour): the same at a position.
void DISPOUTAT(int row, int col, std::string_view text, std::string_view colour = "");
// DEVOUT(text, colour): output to the screen device (DISPOUT at the device position).
void DEVOUT(std::string_view text, std::string_view colour = "");

// DISPBOX(t, l, b, r, frame, colour): a frame of up to nine glyphs (see Screen::Box);
// reversed corners are swapped; the cursor ends at (t + 1, l + 1).
void DISPBOX(int top, int left, int bottom, int right, std::string_view frame = kBoxSingle,
             std::string_view colour = "");
// Numeric frame: 2 is the double line, any other number the single line.
void DISPBOX(int top, int left, int bottom, int right, int frame, std::string_view colour = "");

// SCROLL(t, l, b, r, rows, cols): corners clamped to the screen (missing bottom/right: the
// last row/column); rows > 0 moves the contents up, < 0 down; cols > 0 left, < 0 right;
// 0,0 clears. The blanks take the current colour.
void SCROLL(int top = 0, int left = 0, std::optional<int> bottom = {},
            std::optional<int> right = {}, int rows = 0, int cols = 0);
// CLS: clears the screen in the current colour, cursor to (0, 0).
void CLS();

// SAVESCREEN(t, l, b, r): the cells of the rectangle (clamped and ordered like SCROLL), two
// bytes per cell (character, attribute), row by row. Opaque to callers; "" when the
// rectangle lies off the screen.
std::string SAVESCREEN(int top = 0, int left = 0, std::optional<int> bottom = {},
                       std::optional<int> right = {});
// RESTSCREEN(t, l, b, r, saved): writes the cells back row-major into the rectangle; a short
// `saved` leaves NUL cells on black.
void RESTSCREEN(int top, int left, std::optional<int> bottom, std::optional<int> right,
                std::string_view saved);

// DISPBEGIN/DISPEND nest; output is held while the depth is above 0 and sent by the DISPEND
// that brings it to 0. DISPEND at depth 0 does nothing.
void DISPBEGIN();
void DISPEND();
int DISPCOUNT();

// RAII form of DISPBEGIN/DISPEND.
class DispBatch {
 public:
  DispBatch() { DISPBEGIN(); }
  ~DispBatch() { DISPEND(); }
  DispBatch(const DispBatch&) = delete;
  DispBatch& operator=(const DispBatch&) = delete;
};

// TONE(frequency, ticks): the terminal bell for `ticks` clock ticks (1/18.2 s), silent when
// the silent switch is on.
void TONE(double frequency, double ticks = 1);
// A named sound: TONE's two arguments under one name.
struct Tone {
  double frequency = 0;
  double ticks = 0;
};
inline void TONE(const Tone& tone) { TONE(tone.frequency, tone.ticks); }
// Sends a control sequence to the terminal as it is (see Driver::WriteControl).
void WriteTerminalControl(std::string_view bytes);

// The silent switch; returns the previous state.
bool SetSilent(bool on);
bool Silent();

}  // namespace tavix::rt::term

#endif  // TAVIX_RT_TERM_TERMINAL_H_
