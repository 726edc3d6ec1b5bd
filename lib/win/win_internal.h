// Helpers shared by the window library's files: keeping the current colour, the cursor
// position and the cursor shape across an operation, so that callers see no side effect
// other than the cells drawn.
#ifndef TAVIX_LIB_WIN_WIN_INTERNAL_H_
#define TAVIX_LIB_WIN_WIN_INTERNAL_H_

#include <string>

#include "rt/term/colour.h"
#include "rt/term/terminal.h"

namespace tavix::lib::win::internal {

// Restores the current colour on destruction.
class KeepColour {
 public:
  KeepColour() : colour_(rt::term::SETCOLOR()) {}
  ~KeepColour() { rt::term::SETCOLOR(colour_); }
  KeepColour(const KeepColour&) = delete;
  KeepColour& operator=(const KeepColour&) = delete;

 private:
  std::string colour_;
};

// Restores the cursor position on destruction.
class KeepCursor {
 public:
  KeepCursor() : row_(rt::term::ROW()), col_(rt::term::COL()) {}
  ~KeepCursor() { rt::term::SETPOS(row_, col_); }
  KeepCursor(const KeepCursor&) = delete;
  KeepCursor& operator=(const KeepCursor&) = delete;

 private:
  int row_;
  int col_;
};

// Restores the cursor shape on destruction; the constructor may set a new shape.
class KeepCursorShape {
 public:
  KeepCursorShape() : shape_(rt::term::SETCURSOR()) {}
  explicit KeepCursorShape(int new_shape) : shape_(rt::term::SETCURSOR(new_shape)) {}
  ~KeepCursorShape() { rt::term::SETCURSOR(shape_); }
  KeepCursorShape(const KeepCursorShape&) = delete;
  KeepCursorShape& operator=(const KeepCursorShape&) = delete;

 private:
  int shape_;
};

}  // namespace tavix::lib::win::internal

#endif  // TAVIX_LIB_WIN_WIN_INTERNAL_H_
