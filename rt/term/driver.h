// The terminal driver interface: what the runtime needs from a real or simulated terminal.
// The driver renders the screen model, reports the terminal's size, delivers raw input bytes
// (the key queue decodes them with KeyDecoder) and sounds tones. Two implementations:
// driver_ncurses.cc (a real terminal through terminfo) and driver_headless.h (tests).
#ifndef TAVIX_RT_TERM_DRIVER_H_
#define TAVIX_RT_TERM_DRIVER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/term/glyphs.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"

namespace tavix::rt::term {

struct TerminalSize {
  int rows = 25;
  int cols = 80;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// Where the cursor is and how it looks; shape 0 hides it (see SETCURSOR). A position off the
// screen hides it too.
struct CursorState {
  int row = 0;
  int col = 0;
  int shape = 1;
};

// What one read delivered: raw bytes to decode, and events a test driver hands over ready.
struct InputChunk {
  std::string bytes;
  std::vector<KeyEvent> events;
};

class Driver {
 public:
  static constexpr int64_t kForever = -1;

  virtual ~Driver() = default;

  // The size the terminal has now.
  virtual TerminalSize Size() const = 0;
  // Asks the terminal to become rows x cols and returns the size it really has afterwards.
  virtual TerminalSize RequestSize(int rows, int cols) = 0;
  // The new size when the terminal was resized since the last call, else nullopt.
  virtual std::optional<TerminalSize> TakeResize() = 0;

  // Makes the terminal show `screen` and the cursor, sending only what differs from what it
  // showed after the last call (everything after Invalidate).
  virtual void Present(const Screen& screen, const CursorState& cursor) = 0;
  virtual void Invalidate() = 0;

  // Milliseconds of a monotonic clock.
  virtual int64_t NowMs() = 0;
  // Waits for input until the clock reaches `deadline_ms` (kForever: no limit; a deadline
  // already passed only polls). Returns true with what arrived, false on time-out.
  virtual bool Read(int64_t deadline_ms, InputChunk& out) = 0;
  // Drops input typed but not read yet (CLEAR TYPEAHEAD).
  virtual void DiscardInput() = 0;

  // Sounds a tone (the terminal bell) and waits for its duration.
  virtual void Tone(double frequency, int duration_ms) = 0;
  // Switches the terminal's mouse reporting on or off.
  virtual void SetMouseReporting(bool on) = 0;
  // Shows or hides the mouse pointer as far as the terminal allows.
  virtual void SetMouseCursor(bool visible) = 0;
  // Renders attributes in monochrome (true) or colour.
  virtual void SetMonochrome(bool mono) = 0;
  // Sends a control sequence to the terminal as it is, outside the screen model (the OSC 52
  // clipboard string, for instance). A terminal that has no use for it ignores it.
  virtual void WriteControl(std::string_view /*bytes*/) {}

  // Number of colours the terminal offers (0 when none).
  virtual int Colors() const = 0;
  // The key sequences the terminal sends.
  virtual TermFamily Family() const = 0;
};

// Options of the real terminal.
struct NcursesOptions {
  int in_fd = 0;   // raw key bytes are read here
  int out_fd = 1;  // the terminal's output
  // Terminal type; "" takes TERM (and "xterm-256color" when TERM is unset or "dumb").
  std::string term;
  // When set, output goes to this function instead of out_fd (benchmarks); input is off.
  std::function<void(std::string_view)> sink;
  int sink_rows = 53;  // size assumed with a sink
  // Unicode or the stand-ins of glyphs.h; nullopt: as the locale's character set says.
  std::optional<GlyphOutput> glyphs;
  int sink_cols = 132;
  // Restore the terminal on fatal signals, end through the program's exit path on SIGTERM,
  // SIGHUP and SIGINT (at the next wait for input), and follow window-size changes.
  bool handle_signals = true;
};

// Opens the real terminal: raw mode (no echo, no signals, no flow control), the code page's
// glyphs in UTF-8 (or as stand-ins where the locale is not UTF-8), colours from terminfo. The
// terminal is restored when the driver is destroyed, at program end (exit hook) and on fatal
// signals; a request to end (SIGTERM, SIGHUP, SIGINT) makes the next wait for input end the program
// with Quit(128 + signal), a second one before that ends it at once. Returns nullptr with `error`
// set when the terminal cannot be used.
std::unique_ptr<Driver> MakeNcursesDriver(const NcursesOptions& options, std::string* error);
// True when the NO_COLOR environment variable is set and not empty.
bool NoColorRequested();

}  // namespace tavix::rt::term

#endif  // TAVIX_RT_TERM_DRIVER_H_
