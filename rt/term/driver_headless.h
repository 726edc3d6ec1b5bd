// The headless terminal: an in-memory terminal for tests. It shows what the runtime last
// presented (so DISPBEGIN/DISPEND are visible), reads back rows as UTF-8 or bytes and the
// attribute of any cell, takes keys or raw bytes as input, counts tones, and runs a virtual
// clock: a timed wait returns at once with the clock moved to its deadline, and a wait
// without limit on empty input throws InputExhausted instead of hanging.
#ifndef TAVIX_RT_TERM_DRIVER_HEADLESS_H_
#define TAVIX_RT_TERM_DRIVER_HEADLESS_H_

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rt/term/driver.h"

namespace tavix::rt::term {

class HeadlessDriver : public Driver {
 public:
  // Thrown by a wait without time limit when no input is left.
  struct InputExhausted : std::runtime_error {
    InputExhausted() : std::runtime_error("headless terminal: waiting for a key with none left") {}
  };

  HeadlessDriver(int rows, int cols, int colors = 256);

  // Test side.
  // Queues a key code (a mouse code with its cell) behind the input already queued. It
  // arrives `after_ms` of virtual time after the input before it has been read (0: already
  // typed).
  void FeedKey(int code, int row = -1, int col = -1, int64_t after_ms = 0);
  // Queues raw terminal bytes, delivered in one read, `after_ms` as for FeedKey.
  void FeedBytes(std::string_view bytes, int64_t after_ms = 0);
  size_t pending_input() const { return input_.size(); }
  // Row `row` as shown, in UTF-8 (each cell through the code page it was written under) / as
  // bytes.
  std::string RowText(int row) const;
  std::string RowBytes(int row) const;
  // `count` cells of row `row` from column `col`, in UTF-8 (cells off the screen are left out).
  std::string TextAt(int row, int col, int count) const;
  uint8_t AttrAt(int row, int col) const;
  uint8_t CharAt(int row, int col) const;
  const CursorState& cursor() const { return cursor_; }
  int tones() const { return tones_; }
  int presents() const { return presents_; }
  bool mouse_reporting() const { return mouse_reporting_; }
  bool mouse_cursor() const { return mouse_cursor_; }
  bool monochrome() const { return monochrome_; }
  // The control sequences written (WriteControl), in order.
  const std::vector<std::string>& controls() const { return controls_; }
  // What the next resize request makes of the size (default: honoured as asked).
  void set_size_limit(TerminalSize limit) { limit_ = limit; }
  // Simulates the window being resized by the user.
  void SimulateResize(int rows, int cols);
  void AdvanceClock(int64_t ms) { now_ms_ += ms; }

  // Driver.
  TerminalSize Size() const override { return size_; }
  TerminalSize RequestSize(int rows, int cols) override;
  std::optional<TerminalSize> TakeResize() override;
  void Present(const Screen& screen, const CursorState& cursor) override;
  void Invalidate() override {}
  int64_t NowMs() override { return now_ms_; }
  bool Read(int64_t deadline_ms, InputChunk& out) override;
  // Fed input stands for keys the user types later: it is kept.
  void DiscardInput() override {}
  void Tone(double frequency, int duration_ms) override;
  void SetMouseReporting(bool on) override { mouse_reporting_ = on; }
  void SetMouseCursor(bool visible) override { mouse_cursor_ = visible; }
  void SetMonochrome(bool mono) override { monochrome_ = mono; }
  void WriteControl(std::string_view bytes) override { controls_.emplace_back(bytes); }
  int Colors() const override { return colors_; }
  TermFamily Family() const override { return TermFamily::kXterm; }

 private:
  TerminalSize size_;
  TerminalSize limit_{10000, 10000};
  std::optional<TerminalSize> resized_;
  int colors_;
  Screen shown_;
  CursorState cursor_;
  struct Item {
    std::variant<KeyEvent, std::string> what;
    int64_t after_ms = 0;
  };
  std::deque<Item> input_;
  int64_t now_ms_ = 1'000'000;
  int tones_ = 0;
  int presents_ = 0;
  bool mouse_reporting_ = false;
  bool mouse_cursor_ = false;
  bool monochrome_ = false;
  std::vector<std::string> controls_;
};

// Switches the runtime to a new headless terminal of rows x cols (the screen is resized and
// cleared, the cursor put at 0,0, DISPBEGIN nesting, key queue and LASTKEY reset) and returns it;
// it stays owned by the runtime until another driver is installed.
HeadlessDriver& UseHeadlessDriver(int rows = 53, int cols = 132);

}  // namespace tavix::rt::term

#endif  // TAVIX_RT_TERM_DRIVER_HEADLESS_H_
