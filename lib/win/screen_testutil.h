// Test helpers for code that draws: a headless 132 x 53 terminal with the runtime's settings
// and colours reset, a screen pattern in which neighbouring cells differ, and a snapshot of
// every shown cell for exact before/after comparisons.
#ifndef TAVIX_LIB_WIN_SCREEN_TESTUTIL_H_
#define TAVIX_LIB_WIN_SCREEN_TESTUTIL_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rt/base/settings.h"
#include "rt/term/colour.h"
#include "rt/term/driver_headless.h"
#include "rt/term/screen.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"

namespace tavix::lib::testutil {

// A headless terminal that keeps what it showed each time the program waited for input with a
// screen different from the last one kept: what the operator saw at each key.
class WaitRecorder : public rt::term::HeadlessDriver {
 public:
  struct Frame {
    std::vector<std::string> rows;  // UTF-8
    std::vector<uint8_t> attrs;     // row by row
    int cols = 0;
    int cursor_shape = 0;
    uint8_t Attr(int row, int col) const { return attrs[row * cols + col]; }
    // The first row holding `text`, or -1.
    int Find(std::string_view text) const {
      for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].find(text) != std::string::npos) {
          return static_cast<int>(r);
        }
      }
      return -1;
    }
    // The screen column where `text` starts in row `row`, or -1.
    int Column(int row, std::string_view text) const {
      size_t at = rows[row].find(text);
      if (at == std::string::npos) {
        return -1;
      }
      int col = 0;
      for (size_t i = 0; i < at; ++i) {
        col += (static_cast<unsigned char>(rows[row][i]) & 0xC0) != 0x80 ? 1 : 0;
      }
      return col;
    }
    bool operator==(const Frame&) const = default;
  };

  WaitRecorder() : HeadlessDriver(53, 132) {}
  bool Read(int64_t deadline_ms, rt::term::InputChunk& out) override {
    Frame f;
    f.cols = Size().cols;
    f.cursor_shape = cursor().shape;
    for (int r = 0; r < Size().rows; ++r) {
      f.rows.push_back(RowText(r));
      for (int c = 0; c < f.cols; ++c) {
        f.attrs.push_back(AttrAt(r, c));
      }
    }
    if (frames.empty() || !(frames.back() == f)) {
      frames.push_back(std::move(f));
    }
    return HeadlessDriver::Read(deadline_ms, out);
  }
  std::vector<Frame> frames;
};

// A fixture on a fresh 53 x 132 headless terminal, colour screen, default settings.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::base::ResetSettings();
    rt::term::ResetColors();
    rt::term::SetIsColor(true);
    rt::term::ClearKeyHandlers();
    term_ = &rt::term::UseHeadlessDriver(53, 132);
  }
  void TearDown() override {
    rt::term::ResetColors();
    rt::term::SetIsColor(true);
    rt::term::ClearKeyHandlers();
  }

  // Keys typed one after the other, each arriving 10 ms after the program last waited, so that
  // loops that look for a key without waiting do not take them.
  void Type(std::initializer_list<int> keys) {
    for (int k : keys) {
      term_->FeedKey(k, -1, -1, 10);
    }
  }
  void TypeText(std::string_view text) {
    for (char c : text) {
      term_->FeedKey(static_cast<unsigned char>(c), -1, -1, 10);
    }
  }

  // Installs a WaitRecorder as the terminal.
  WaitRecorder& RecordWaits() {
    auto driver = std::make_unique<WaitRecorder>();
    WaitRecorder& r = *driver;
    rt::term::SetDriver(std::move(driver));
    term_ = &r;
    return r;
  }

  // Fills the screen with letters and attributes that differ between neighbouring cells.
  static void FillPattern() {
    rt::term::Screen& s = rt::term::screen();
    for (int r = 0; r < s.rows(); ++r) {
      for (int c = 0; c < s.cols(); ++c) {
        s.Set(r, c,
              {static_cast<uint8_t>('A' + (r * 7 + c) % 26),
               static_cast<uint8_t>((r * 31 + c * 3 + 1) & 0x7F)});
      }
    }
    rt::term::Refresh();
  }

  // Every cell the terminal shows, row by row.
  std::vector<rt::term::Cell> Shown() const {
    std::vector<rt::term::Cell> cells;
    for (int r = 0; r <= rt::term::MAXROW(); ++r) {
      for (int c = 0; c <= rt::term::MAXCOL(); ++c) {
        cells.push_back({term_->CharAt(r, c), term_->AttrAt(r, c)});
      }
    }
    return cells;
  }

  // The number of cells that differ between two snapshots.
  static int Differences(const std::vector<rt::term::Cell>& a,
                         const std::vector<rt::term::Cell>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      n += a[i] == b[i] ? 0 : 1;
    }
    return n + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  }

  rt::term::HeadlessDriver* term_ = nullptr;
};

}  // namespace tavix::lib::testutil

#endif  // TAVIX_LIB_WIN_SCREEN_TESTUTIL_H_
