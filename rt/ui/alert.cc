// The alert box: a pure layout step, then drawing and a key loop over the saved screen.
#include "rt/ui/alert.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "rt/base/codepage.h"
#include "rt/term/colour.h"
#include "rt/term/driver.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/mouse.h"
#include "rt/term/terminal.h"
#include "rt/ui/draw_internal.h"

namespace tavix::rt::ui {

namespace {

// Wraps one message line into pieces no longer than DefW where blanks allow.
void WrapLine(std::string s, size_t def_w, size_t max_w, std::vector<std::string>& out) {
  // Each pass cuts one piece off the front; once the rest is at most DefW it ends the loop and is
  // pushed whole, so an empty line still yields one empty piece.
  while (s.size() > def_w) {
    size_t p = s.rfind(' ', def_w);
    if (p == s.npos) {
      // No blank at or before DefW, so take the first blank after it. A blank exactly at DefW was
      // already found by rfind.
      p = s.find(' ', def_w + 1);
      // No blank within MaxW: a rest that fits MaxW stays whole (70 'z' with MaxW 76), otherwise
      // it is cut hard every MaxW characters (100 'z' gives 76 and 24).
      if (p == s.npos || p > max_w) {
        if (s.size() <= max_w) {
          break;
        }
        out.push_back(s.substr(0, max_w));
        s.erase(0, max_w);
        continue;
      }
    }
    // The blank at p goes to neither piece.
    out.push_back(s.substr(0, p));
    s.erase(0, p + 1);
  }
  out.push_back(std::move(s));
}

// The button's first non-blank character as a one-character view; empty when the button is all
// blanks, so such a button never matches a letter.
std::string_view Label(const std::string& button) {
  const size_t first = button.find_first_not_of(' ');
  return first == button.npos ? std::string_view() : std::string_view(button).substr(first, 1);
}

// Holds a reference to the layout and a span over the caller's buttons, so both must outlive the
// box; HB_GTALERT declares both before the box.
class AlertBox {
 public:
  AlertBox(const AlertLayout& layout, std::span<const std::string> buttons, uint8_t normal,
           uint8_t high)
      : layout_(layout), buttons_(buttons), normal_(normal), high_(high) {}
  void Draw() const;
  void DrawButtons(int selected) const;
  // The button whose text holds the cell, -1 when none.
  int ButtonAt(int row, int col) const;
  // The first button whose first non-blank character is `key` in either case, -1 when none.
  int ButtonByLetter(int key) const;

 private:
  const AlertLayout& layout_;
  std::span<const std::string> buttons_;
  uint8_t normal_;
  uint8_t high_;
};

void AlertBox::Draw() const {
  std::string frame(term::kBoxSingle);
  frame += ' ';
  term::screen().Box(layout_.box, frame, normal_);
  for (size_t i = 0; i < layout_.lines.size(); ++i) {
    term::screen().Write(layout_.box.top + 1 + static_cast<int>(i), layout_.line_cols[i],
                         layout_.lines[i], normal_);
  }
}

void AlertBox::DrawButtons(int selected) const {
  term::DispBatch batch;
  // Buttons sit at rising columns, so once one starts past the frame every later one does too, and
  // the loop stops there.
  const int limit = layout_.box.right - 1;  // buttons never cross the frame
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const int col = layout_.button_cols[i];
    if (col > limit) {
      break;
    }
    std::string text = " " + buttons_[i] + " ";
    // Cuts the padded text so its last cell is at most `limit`: a button at limit - 2 shows " Ok"
    // instead of " Ok ".
    text.resize(std::min<size_t>(text.size(), static_cast<size_t>(limit - col + 1)));
    PutText(layout_.button_row, col, text, static_cast<int>(i) == selected ? high_ : normal_);
  }
}

int AlertBox::ButtonAt(int row, int col) const {
  if (row != layout_.button_row || col >= layout_.box.right) {
    return -1;
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    // `start` skips the leading blank, so a click counts only on the text itself, not on the
    // padding blanks around it.
    const int start = layout_.button_cols[i] + 1;
    if (col >= start && col < start + static_cast<int>(buttons_[i].size())) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int AlertBox::ButtonByLetter(int key) const {
  // Control codes, the space bar (handled as "choose") and key codes beyond one byte never select
  // by letter.
  if (key <= ' ' || key > 255) {
    return -1;
  }
  // Both the key and the label go through the active code page's upper-case table, so 's' and 'S'
  // find "Si" alike.
  const auto& upper = base::ActiveCodePage().upper;
  const uint8_t wanted = upper[static_cast<uint8_t>(key)];
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const std::string_view l = Label(buttons_[i]);
    if (!l.empty() && upper[static_cast<uint8_t>(l[0])] == wanted) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Puts the cursor and the covered cells back when the box ends, however it ends.
class ScreenKeeper {
 public:
  // Saves the cells under the box and the cursor position, then hides the cursor; SETCURSOR(0)
  // returns the shape to put back.
  explicit ScreenKeeper(term::Rect r)
      : r_(r),
        saved_(term::SAVESCREEN(r.top, r.left, r.bottom, r.right)),
        row_(term::ROW()),
        col_(term::COL()),
        shape_(term::SETCURSOR(0)) {}
  // Puts the cells and the cursor back in one batch, so the terminal gets a single update on every
  // way out of HB_GTALERT.
  ~ScreenKeeper() {
    term::DispBatch batch;
    term::RESTSCREEN(r_.top, r_.left, r_.bottom, r_.right, saved_);
    term::SETCURSOR(shape_);
    term::SETPOS(row_, col_);
  }
  ScreenKeeper(const ScreenKeeper&) = delete;
  ScreenKeeper& operator=(const ScreenKeeper&) = delete;

 private:
  term::Rect r_;
  std::string saved_;
  int row_;
  int col_;
  int shape_;
};

// What one key does: a chosen result, a new selection, or nothing.
std::optional<int> HandleKey(const AlertBox& box, int code, int& selected, int count) {
  namespace key = term::key;
  switch (code) {
    case key::kLeft:
    case key::kShiftTab:
      // Adding count - 1 instead of subtracting 1 keeps the value non-negative: with two buttons,
      // 0 becomes 1. Needs count > 0.
      selected = (selected + count - 1) % count;
      return std::nullopt;
    case key::kRight:
    case key::kTab:
      selected = (selected + 1) % count;
      return std::nullopt;
    case key::kEnter:
    case ' ':
      // Results are 1-based so that 0 can stand for Esc.
      return selected + 1;
    case key::kEsc:
      return 0;
    case key::kLeftDown:
    case key::kLeftDouble: {
      const int b = box.ButtonAt(term::MROW(), term::MCOL());
      return b >= 0 ? std::optional<int>(b + 1) : std::nullopt;
    }
    default: {
      const int b = box.ButtonByLetter(code);
      return b >= 0 ? std::optional<int>(b + 1) : std::nullopt;
    }
  }
}

}  // namespace

AlertLayout LayoutAlert(std::string_view message, std::span<const std::string> buttons, int rows,
                        int cols) {
  AlertLayout out;
  // At least 1 keeps DefW and the cut length positive on very narrow screens.
  const int max_w = std::max(cols - 4, 1);
  const int def_w = max_w * 3 / 4;
  size_t start = 0;
  for (;;) {
    // With no further line feed, substr to npos takes the rest; a trailing line feed leaves an
    // empty last line.
    const size_t lf = message.find('\n', start);
    WrapLine(std::string(message.substr(start, lf == message.npos ? lf : lf - start)),
             static_cast<size_t>(def_w), static_cast<size_t>(max_w), out.lines);
    if (lf == message.npos) {
      break;
    }
    start = lf + 1;
  }
  // Keeps at most rows - 4 lines (at least one), room for the frame, the blank row and the button
  // row.
  out.lines.resize(std::min(out.lines.size(), static_cast<size_t>(std::max(rows - 4, 1))));
  int w = 0;
  for (const std::string& l : out.lines) {
    w = std::max(w, static_cast<int>(l.size()));
  }
  // One short line gets up to 4 extra columns, never past DefW.
  if (out.lines.size() == 1 && w < def_w) {
    w += std::min(4, def_w - w);
  }
  int buttons_w = 0;
  for (const std::string& b : buttons) {
    buttons_w += static_cast<int>(b.size()) + 4;
  }
  buttons_w = std::min(buttons_w, max_w);
  w = std::min(std::max(w, buttons_w), max_w);
  const int l = static_cast<int>(out.lines.size());
  // "Hello world" on 53 x 132: W = 15, L = 1, top = (53 - 1 - 4) / 2 = 24, left = (132 - 15 - 4) /
  // 2 = 56, bottom 28, right 74.
  out.box.top = std::max((rows - l - 4) / 2, 0);
  out.box.left = std::max((cols - w - 4) / 2, 0);
  out.box.bottom = out.box.top + l + 3;
  out.box.right = out.box.left + w + 3;
  for (const std::string& line : out.lines) {
    // The + 1 rounds the odd spare column to the left margin: (15 - 11 + 1) / 2 = 2, so the text
    // starts at 60.
    out.line_cols.push_back(out.box.left + 2 + (w - static_cast<int>(line.size()) + 1) / 2);
  }
  out.button_row = out.box.bottom - 1;
  // Each button takes its length + 4: " text " plus the two-column gap. For one "Ok" in the box
  // above: 56 + 3 + (15 - 6) / 2 = 63.
  int col = out.box.left + 3 + (w - buttons_w) / 2;
  for (const std::string& b : buttons) {
    out.button_cols.push_back(col);
    col += static_cast<int>(b.size()) + 4;
  }
  return out;
}

int HB_GTALERT(std::string_view message, std::span<const std::string> buttons,
               std::string_view normal, std::string_view high, double seconds) {
  // Static storage, so the span pointing at it stays valid after the call.
  static const std::string kOk[] = {"Ok"};
  if (buttons.empty()) {
    buttons = kOk;
  }
  const AlertLayout layout = LayoutAlert(message, buttons, term::MAXROW() + 1, term::MAXCOL() + 1);
  const AlertBox box(layout, buttons, term::AttributeOf(normal.empty() ? "W+/R" : normal),
                     term::AttributeOf(high.empty() ? "W+/B" : high));
  // Declared after `layout` and `box` and so destroyed before them, restoring the screen on every
  // return.
  ScreenKeeper keeper(layout.box);
  {
    term::DispBatch batch;
    box.Draw();
  }
  const int count = static_cast<int>(buttons.size());
  int selected = 0;
  term::Driver& driver = term::CurrentDriver();
  // Rounds to milliseconds but keeps at least 1, so a tiny positive time still counts as a limit
  // rather than as none.
  const int64_t limit_ms = seconds > 0 ? std::max<int64_t>(std::llround(seconds * 1000), 1) : 0;
  int64_t deadline = driver.NowMs() + limit_ms;
  for (;;) {
    box.DrawButtons(selected);
    int key = 0;
    if (limit_ms == 0) {
      key = term::INKEY(0, term::event::kAll);
    } else if (const int64_t left = deadline - driver.NowMs(); left > 0) {
      key = term::INKEY(static_cast<double>(left) / 1000.0, term::event::kAll);
    }
    // Clearing LASTKEY makes a timeout visible to the program as key 0.
    if (key == 0 && limit_ms > 0) {
      term::SetLastKey(0);
      return selected + 1;  // the time ran out
    }
    // Mouse movement alone does not restart the count; any other event does.
    if (key != term::key::kMouseMove) {
      deadline = driver.NowMs() + limit_ms;  // the operator is there: count again
    }
    if (std::optional<int> chosen = HandleKey(box, key, selected, count)) {
      return *chosen;
    }
  }
}

}  // namespace tavix::rt::ui
