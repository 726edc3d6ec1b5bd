// The screen model: a grid of cells, each a byte, an attribute byte (bits 0-3 foreground, 4-6
// background, 7 blink / bright background) and the code page the byte was written under, so
// that text drawn under one page keeps its glyphs after another is selected. Pure: it knows
// nothing of terminals; the drivers render it and the terminal module (terminal.h) owns the
// one instance the program draws on. Every operation clips to the grid.
#ifndef TAVIX_RT_TERM_SCREEN_H_
#define TAVIX_RT_TERM_SCREEN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::rt::term {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  uint8_t page = 0;  // the code page's ordinal (rt/base/codepage.h): 0 is cp437
  friend bool operator==(const Cell&, const Cell&) = default;
};

// An inclusive rectangle of cells.
struct Rect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  int height() const { return bottom - top + 1; }
  int width() const { return right - left + 1; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Frame strings in the active code page (cp437 bytes).
inline constexpr std::string_view kBoxSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kBoxDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
inline constexpr std::string_view kBoxSingleDouble = "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA";
inline constexpr std::string_view kBoxDoubleSingle = "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3";

class Screen {
 public:
  Screen(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  bool Contains(int row, int col) const {
    return row >= 0 && row < rows_ && col >= 0 && col < cols_;
  }
  // REQUIRES: Contains(row, col).
  const Cell& at(int row, int col) const { return cells_[Index(row, col)]; }
  void Set(int row, int col, Cell cell) {
    if (Contains(row, col)) {
      cells_[Index(row, col)] = cell;
    }
  }
  const std::vector<Cell>& cells() const { return cells_; }

  // Changes the size; cells inside both sizes keep their contents, new ones are blank
  // (space, attribute 0x07).
  void Resize(int rows, int cols);
  // Every cell becomes `cell`.
  void Fill(Cell cell);

  // Writes `bytes` of code page `page` from (row, col) rightwards in `attr`; what falls off
  // the grid is dropped.
  void Write(int row, int col, std::string_view bytes, uint8_t attr, uint8_t page = 0);
  // Draws a frame (up to 9 bytes: TL T TR R BR B BL L fill) on `r`, which must be ordered.
  // Fewer than 8 bytes are padded with the last one, "" means nine blanks; a ninth byte fills
  // the interior, otherwise the interior is untouched. A one-row rectangle is a line of the
  // top byte, a one-column rectangle a line of the right byte.
  void Box(Rect r, std::string_view frame, uint8_t attr, uint8_t page = 0);
  // Moves the contents of `r` up by `rows` (down when negative) and left by `cols` (right
  // when negative); the cells uncovered become blanks in `attr`. 0,0 or a count reaching the
  // height/width clears the whole rectangle.
  void Scroll(Rect r, int rows, int cols, uint8_t attr);

  // The cells of `r` row by row, two bytes each (character, attribute; the code page is not
  // kept: restored cells are cp437). REQUIRES: `r` is ordered and inside the grid (see
  // ClampRect).
  std::string Save(Rect r) const;
  // Writes saved cells row-major into `r` (a differently shaped rectangle re-flows them);
  // missing bytes count as zero (NUL on black). REQUIRES: as Save.
  void Restore(Rect r, std::string_view saved);

  // The bytes of one row (REQUIRES: 0 <= row < rows()).
  std::string RowBytes(int row) const;

 private:
  size_t Index(int row, int col) const { return static_cast<size_t>(row) * cols_ + col; }

  int rows_;
  int cols_;
  std::vector<Cell> cells_;
};

// Orders the corners (a reversed pair is swapped) and clamps them to a rows x cols grid, as
// SAVESCREEN, RESTSCREEN and SCROLL do; nullopt when nothing of it lies on the grid.
std::optional<Rect> ClampRect(Rect r, int rows, int cols);

// A saved rectangle (Screen::Save) with every cell's character kept and its attribute
// replaced by `attr`: the cells of a shadow.
std::string WithAttribute(std::string_view saved, uint8_t attr);

}  // namespace tavix::rt::term

#endif  // TAVIX_RT_TERM_SCREEN_H_
