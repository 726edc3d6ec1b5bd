/*
 * Implements the cell grid as a row-major vector of rows_ x cols_ cells, where Index maps (row,
 * col) to row * cols_ + col. Write, Box (through Set) and Scroll clip each cell against the grid.
 * Save, Restore and RowBytes index directly, so callers must clamp first with ClampRect. Save and
 * Restore share a two-bytes-per-cell format, and WithAttribute rewrites that format.
 */
#include "rt/term/screen.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tavix::rt::term {

// Sizes are floored at 1 so the grid is never empty; e.g. Screen(0, 80) is 1 x 80.
Screen::Screen(int rows, int cols)
    : rows_(std::max(rows, 1)),
      cols_(std::max(cols, 1)),
      cells_(static_cast<size_t>(rows_) * cols_) {}

void Screen::Resize(int rows, int cols) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  // The new grid is built separately because Index still uses the old cols_. Copying the overlap
  // (min rows x min cols) before the swap keeps each surviving cell at its (row, col).
  std::vector<Cell> next(static_cast<size_t>(rows) * cols);
  for (int r = 0; r < std::min(rows, rows_); ++r) {
    for (int c = 0; c < std::min(cols, cols_); ++c) {
      next[static_cast<size_t>(r) * cols + c] = at(r, c);
    }
  }
  rows_ = rows;
  cols_ = cols;
  cells_ = std::move(next);
}

void Screen::Fill(Cell cell) { std::fill(cells_.begin(), cells_.end(), cell); }

void Screen::Write(int row, int col, std::string_view bytes, uint8_t attr, uint8_t page) {
  if (row < 0 || row >= rows_) {
    return;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The column is computed in long so that col plus the offset cannot overflow int. Cells left
    // of column 0 are skipped, so Write(0, -2, "abcd", ...) puts "cd" at columns 0 and 1.
    long c = static_cast<long>(col) + static_cast<long>(i);
    if (c >= cols_) {
      break;
    }
    if (c >= 0) {
      cells_[Index(row, static_cast<int>(c))] = {static_cast<uint8_t>(bytes[i]), attr, page};
    }
  }
}

void Screen::Box(Rect r, std::string_view frame, uint8_t attr, uint8_t page) {
  // Normalise the frame to 8 or 9 glyphs.
  std::string f;
  if (frame.empty()) {
    f.assign(9, ' ');
  } else {
    // A longer frame keeps its first nine bytes; a shorter one repeats its last byte, so "ab"
    // becomes "abbbbbbb".
    f.assign(frame.substr(0, 9));
    while (f.size() < 8) {
      f.push_back(f.back());
    }
  }
  auto put = [&](int row, int col, char ch) {
    Set(row, col, {static_cast<uint8_t>(ch), attr, page});
  };
  // The one-row and one-column cases return early, because the corner code below would overwrite
  // their ends with corner glyphs.
  if (r.top == r.bottom) {
    for (int c = r.left; c <= r.right; ++c) {
      put(r.top, c, f[1]);
    }
    return;
  }
  if (r.left == r.right) {
    for (int row = r.top; row <= r.bottom; ++row) {
      put(row, r.left, f[3]);
    }
    return;
  }
  put(r.top, r.left, f[0]);
  put(r.top, r.right, f[2]);
  put(r.bottom, r.right, f[4]);
  put(r.bottom, r.left, f[6]);
  for (int c = r.left + 1; c < r.right; ++c) {
    put(r.top, c, f[1]);
    put(r.bottom, c, f[5]);
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    put(row, r.right, f[3]);
    put(row, r.left, f[7]);
    if (f.size() == 9) {
      for (int c = r.left + 1; c < r.right; ++c) {
        put(row, c, f[8]);
      }
    }
  }
}

void Screen::Scroll(Rect r, int rows, int cols, uint8_t attr) {
  std::optional<Rect> clamped = ClampRect(r, rows_, cols_);
  if (!clamped) {
    return;
  }
  r = *clamped;
  const Cell blank{' ', attr};
  // When clear is set, every target becomes blank; e.g. scrolling a 5-row rectangle by 5 or -7
  // rows blanks it.
  bool clear =
      (rows == 0 && cols == 0) || std::abs(rows) >= r.height() || std::abs(cols) >= r.width();
  // Each target cell takes the cell `rows` below and `cols` to the right of it, or a blank
  // when that source lies outside the rectangle. Walk in the direction that reads every
  // source before it is overwritten.
  int r0 = rows >= 0 ? r.top : r.bottom, r1 = rows >= 0 ? r.bottom + 1 : r.top - 1;
  int dr = rows >= 0 ? 1 : -1;
  int c0 = cols >= 0 ? r.left : r.right, c1 = cols >= 0 ? r.right + 1 : r.left - 1;
  int dc = cols >= 0 ? 1 : -1;
  // With rows = 1 the walk goes top to bottom, so row r reads row r+1 before row r+1 is rewritten.
  // With rows = -1 it goes bottom to top for the same reason; columns follow the same rule.
  for (int row = r0; row != r1; row += dr) {
    for (int c = c0; c != c1; c += dc) {
      int sr = row + rows, sc = c + cols;
      bool inside = !clear && sr >= r.top && sr <= r.bottom && sc >= r.left && sc <= r.right;
      cells_[Index(row, c)] = inside ? cells_[Index(sr, sc)] : blank;
    }
  }
}

std::string Screen::Save(Rect r) const {
  std::string out;
  out.reserve(static_cast<size_t>(r.height()) * r.width() * 2);
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int c = r.left; c <= r.right; ++c) {
      const Cell& cell = at(row, c);
      out.push_back(static_cast<char>(cell.ch));
      out.push_back(static_cast<char>(cell.attr));
    }
  }
  return out;
}

void Screen::Restore(Rect r, std::string_view saved) {
  size_t i = 0;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int c = r.left; c <= r.right; ++c, i += 2) {
      // Bytes run out cell by cell: restoring a four-byte string into three cells gives the third
      // cell character 0 and attribute 0. The page is always reset to 0.
      uint8_t ch = i < saved.size() ? static_cast<uint8_t>(saved[i]) : 0;
      uint8_t attr = i + 1 < saved.size() ? static_cast<uint8_t>(saved[i + 1]) : 0;
      cells_[Index(row, c)] = {ch, attr, 0};
    }
  }
}

std::string Screen::RowBytes(int row) const {
  std::string out;
  out.reserve(static_cast<size_t>(cols_));
  for (int c = 0; c < cols_; ++c) {
    out.push_back(static_cast<char>(at(row, c).ch));
  }
  return out;
}

std::optional<Rect> ClampRect(Rect r, int rows, int cols) {
  if (r.top > r.bottom) {
    std::swap(r.top, r.bottom);
  }
  if (r.left > r.right) {
    std::swap(r.left, r.right);
  }
  // This check runs after ordering, so a rectangle wholly off one side is rejected rather than
  // squashed onto an edge; e.g. top 30 on a 25-row grid gives nullopt.
  if (r.bottom < 0 || r.right < 0 || r.top >= rows || r.left >= cols) {
    return std::nullopt;
  }
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, rows - 1);
  r.right = std::min(r.right, cols - 1);
  return r;
}

std::string WithAttribute(std::string_view saved, uint8_t attr) {
  std::string out(saved);
  // The odd offsets are the attribute bytes of Save's character/attribute pairs; a trailing lone
  // character byte is left as it is.
  for (size_t i = 1; i < out.size(); i += 2) {
    out[i] = static_cast<char>(attr);
  }
  return out;
}

}  // namespace tavix::rt::term
