/*
 * An in-memory terminal for tests: Present copies the screen model and cursor for the test side to
 * read back, and fed keys and bytes wait in one queue, each with a delay in virtual milliseconds.
 * Read releases queued input against a virtual clock that reads, tones and AdvanceClock move.
 * UseHeadlessDriver installs a fresh driver and resets the runtime's screen and key state around
 * it.
 */
#include "rt/term/driver_headless.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "rt/base/codepage.h"
#include "rt/term/input.h"
#include "rt/term/terminal.h"

namespace tavix::rt::term {

HeadlessDriver::HeadlessDriver(int rows, int cols, int colors)
    : size_{rows, cols}, colors_(colors), shown_(rows, cols) {}

void HeadlessDriver::FeedKey(int code, int row, int col, int64_t after_ms) {
  input_.push_back({KeyEvent{code, row, col}, after_ms});
}

void HeadlessDriver::FeedBytes(std::string_view bytes, int64_t after_ms) {
  input_.push_back({std::string(bytes), after_ms});
}

std::string HeadlessDriver::RowText(int row) const {
  return row < 0 || row >= shown_.rows() ? std::string() : TextAt(row, 0, shown_.cols());
}

std::string HeadlessDriver::RowBytes(int row) const {
  if (row < 0 || row >= shown_.rows()) {
    return "";
  }
  return shown_.RowBytes(row);
}

std::string HeadlessDriver::TextAt(int row, int col, int count) const {
  std::string text;
  // Starts at column max(col, 0) and stops at the first cell off the screen, so col -2 with count
  // 5 yields cells 0 to 2.
  for (int c = std::max(col, 0); c < col + count && shown_.Contains(row, c); ++c) {
    const Cell& cell = shown_.at(row, c);
    base::AppendUtf8(base::DisplayGlyph(base::CodePageByOrdinal(cell.page), cell.ch), text);
  }
  return text;
}

uint8_t HeadlessDriver::AttrAt(int row, int col) const {
  return shown_.Contains(row, col) ? shown_.at(row, col).attr : 0;
}

uint8_t HeadlessDriver::CharAt(int row, int col) const {
  return shown_.Contains(row, col) ? shown_.at(row, col).ch : 0;
}

void HeadlessDriver::SimulateResize(int rows, int cols) {
  size_ = {rows, cols};
  resized_ = size_;
}

TerminalSize HeadlessDriver::RequestSize(int rows, int cols) {
  size_ = {std::clamp(rows, 1, limit_.rows), std::clamp(cols, 1, limit_.cols)};
  // A requested size supersedes a pending user resize, so TakeResize reports nothing afterwards.
  resized_.reset();
  return size_;
}

std::optional<TerminalSize> HeadlessDriver::TakeResize() { return std::exchange(resized_, {}); }

void HeadlessDriver::Present(const Screen& screen, const CursorState& cursor) {
  shown_ = screen;
  cursor_ = cursor;
  ++presents_;
}

bool HeadlessDriver::Read(int64_t deadline_ms, InputChunk& out) {
  if (input_.empty()) {
    if (deadline_ms == kForever) {
      throw InputExhausted();
    }
    // std::max keeps the clock from going back when the deadline has already passed.
    now_ms_ = std::max(now_ms_, deadline_ms);
    return false;
  }
  Item& front = input_.front();
  // Example: clock 1000, item delay 300, deadline 1100; the item is not due, its delay drops to
  // 200 and the clock moves to 1100, so a later read with deadline 1300 delivers it.
  if (deadline_ms != kForever && now_ms_ + front.after_ms > deadline_ms) {
    // Not typed yet when the wait ends.
    front.after_ms -= std::max<int64_t>(deadline_ms - now_ms_, 0);
    now_ms_ = std::max(now_ms_, deadline_ms);
    return false;
  }
  // The delay counts from the clock at this read.
  now_ms_ += front.after_ms;
  auto item = std::move(front.what);
  input_.pop_front();
  if (auto* ev = std::get_if<KeyEvent>(&item)) {
    out.events.push_back(*ev);
  } else {
    out.bytes += std::get<std::string>(item);
  }
  return true;
}

void HeadlessDriver::Tone(double /*frequency*/, int duration_ms) {
  ++tones_;
  now_ms_ += std::max(duration_ms, 0);
}

HeadlessDriver& UseHeadlessDriver(int rows, int cols) {
  auto driver = std::make_unique<HeadlessDriver>(rows, cols);
  // The reference is taken before ownership passes to the runtime.
  HeadlessDriver& ref = *driver;
  SetDriver(std::move(driver));
  ResetScreen();
  ClearTypeahead();
  SetLastKey(0);
  return ref;
}

}  // namespace tavix::rt::term
