// Painting helpers shared by the UI classes. Unlike DISPOUT they leave the screen cursor
// alone: the classes place it themselves.
#ifndef TAVIX_RT_UI_DRAW_INTERNAL_H_
#define TAVIX_RT_UI_DRAW_INTERNAL_H_

#include <cstdint>
#include <string_view>

#include "rt/term/terminal.h"

namespace tavix::rt::ui {

// Writes `text` at (row, col) in `attr` (clipped to the screen) and shows it.
inline void PutText(int row, int col, std::string_view text, uint8_t attr) {
  term::screen().Write(row, col, text, attr);
  term::Refresh();
}

// Sets the cursor shape for its lifetime and puts the previous one back, however the scope
// ends.
class CursorShapeGuard {
 public:
  explicit CursorShapeGuard(int shape) : previous_(term::SETCURSOR(shape)) {}
  ~CursorShapeGuard() { term::SETCURSOR(previous_); }
  CursorShapeGuard(const CursorShapeGuard&) = delete;
  CursorShapeGuard& operator=(const CursorShapeGuard&) = delete;

 private:
  int previous_;
};

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_DRAW_INTERNAL_H_
