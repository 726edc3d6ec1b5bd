// Drawing the menu bar row, the titles, the drop-down boxes and their entries.
#include <string>

#include "lib/omenu/activate.h"
#include "lib/omenu/menu.h"
#include "lib/omenu/menu_internal.h"
#include "lib/win/window.h"
#include "rt/term/screen.h"
#include "rt/term/terminal.h"

namespace tavix::lib::omenu {

namespace term = rt::term;

namespace {

// Colour positions of a bar (0-based).
constexpr int kNormal = 0;
constexpr int kHot = 1;
constexpr int kHighlight = 2;
constexpr int kGreyed = 3;
constexpr int kGreyedHighlight = 4;

constexpr char kHorizontal = '\xC4';        // ─
constexpr unsigned char kCheckMark = 0xFB;  // √
constexpr char kSubmenuMark = '\x10';       // ►

// Gives the bar's colour string at a 0-based position. A missing bar or a position past the bar's
// list gives an empty string.
const std::string& Colour(const MenuBar* bar, int position) {
  static const std::string kCurrent;
  return bar != nullptr && static_cast<size_t>(position) < bar->colours.size()
             ? bar->colours[position]
             : kCurrent;
}

// Puts the cursor position back on the way out.
class KeepCursor {
 public:
  KeepCursor() : row_(term::ROW()), col_(term::COL()) {}
  ~KeepCursor() { term::SETPOS(row_, col_); }
  KeepCursor(const KeepCursor&) = delete;
  KeepCursor& operator=(const KeepCursor&) = delete;

 private:
  int row_;
  int col_;
};

// The box frame with a blank fill, by frame style.
std::string BoxFrame(int style) {
  if (style == 1) {
    return std::string(term::kBoxSingle) + " ";
  }
  if (style == 2) {
    return std::string(term::kBoxDouble) + " ";
  }
  return "";  // nine blanks
}

}  // namespace

namespace internal {

// The position is 1-based, and an out-of-range position or a missing menu draws nothing. The
// current title is drawn in the highlight colour without its hot letter. Any other title is drawn
// normally, with the hot letter drawn over it at titleCol + hotPos - 1; for example, hotPos 2 with
// titleCol 5 puts it at column 6.
void DrawTitle(const MenuBar& bar, int position) {
  if (position < 1 || static_cast<size_t>(position) > bar.menus.size()) {
    return;
  }
  const MenuPopup* m = MenuRecord(bar.menus[position - 1]);
  if (m == nullptr) {
    return;
  }
  KeepCursor keep;
  if (bar.currentMenu == position) {
    term::DISPOUTAT(m->titleRow, m->titleCol, m->titleText, Colour(&bar, kHighlight));
    return;
  }
  term::DISPOUTAT(m->titleRow, m->titleCol, m->titleText, Colour(&bar, kNormal));
  if (m->hotPos > 0) {
    term::DISPOUTAT(m->titleRow, m->titleCol + m->hotPos - 1, m->hotLetter, Colour(&bar, kHot));
  }
}

void DrawEntry(const MenuPopup& menu, int position) {
  if (position < 1 || static_cast<size_t>(position) > menu.prompts.size()) {
    return;
  }
  const MenuPrompt& p = menu.prompts[position - 1];
  const MenuBar* bar = menu.bar ? BarRecord(*menu.bar) : nullptr;
  // Without a bar, frame style 1 is used and every colour is the empty string.
  const int style = bar != nullptr ? bar->frameStyle : 1;
  KeepCursor keep;
  // A separator is an entry with no id whose text is one horizontal glyph. It is drawn from the
  // left frame column across the width, with two end glyphs chosen by frame style so that it meets
  // the box sides.
  if (!p.id && p.text == std::string(1, kHorizontal)) {
    const char* ends = style == 1 ? "\xC3\xB4" : style == 2 ? "\xC7\xB6" : "\xC4\xC4";
    term::DISPOUTAT(p.row, menu.left,
                    ends[0] + std::string(static_cast<size_t>(menu.width), kHorizontal) + ends[1],
                    Colour(bar, kNormal));
    return;
  }
  std::string text = p.text;
  // Padding to the box width makes the highlight and greyed colours fill the whole inner row.
  text.resize(static_cast<size_t>(menu.width), ' ');
  if (!text.empty() && p.isChecked) {
    text[0] = static_cast<char>(kCheckMark);
  }
  // This mark is written after the check mark, so an entry that is both checked and a submenu
  // shows the submenu mark.
  if (!text.empty() && p.submenu) {
    text[0] = kSubmenuMark;
  }
  // A current entry uses the highlight or greyed-highlight colour. A greyed entry that is not
  // current gets no hot letter, and only an enabled, non-current entry has its hot letter drawn
  // over it.
  const bool current = menu.currentPrompt == position;
  if (current) {
    term::DISPOUTAT(p.row, p.col, text, Colour(bar, p.isEnabled ? kHighlight : kGreyedHighlight));
  } else if (!p.isEnabled) {
    term::DISPOUTAT(p.row, p.col, text, Colour(bar, kGreyed));
  } else {
    term::DISPOUTAT(p.row, p.col, text, Colour(bar, kNormal));
    if (p.hotPos > 0) {
      term::DISPOUTAT(p.row, p.col + p.hotPos - 1, p.hotLetter, Colour(bar, kHot));
    }
  }
}

// Restores the cells saved by MENUDISPLAY and drops them, so a second call does nothing until the
// box is drawn again.
void EraseMenu(MenuPopup& menu) {
  if (menu.savedCells) {
    term::RESTSCREEN(menu.top, menu.left, menu.bottom, menu.right, *menu.savedCells);
    menu.savedCells.reset();
  }
}

}  // namespace internal

int BARDISPLAY(int bar) {
  MenuBar* b = BarRecord(bar);
  if (b == nullptr) {
    return bar;
  }
  term::DispBatch batch;
  KeepCursor keep;
  term::DISPOUTAT(0, 0, std::string(static_cast<size_t>(win::MYMAXCOL()) + 1, ' '),
                  Colour(b, kNormal));
  // Each title starts where the previous one ended, and its box corner is one column to its left.
  // For example, titles 6 and 8 characters long start at columns 1 and 7, with box corners at
  // columns 0 and 6. A missing menu takes no space, but the positions passed to DrawTitle still
  // count it.
  int col = 1;
  for (size_t i = 0; i < b->menus.size(); ++i) {
    if (MenuPopup* m = MenuRecord(b->menus[i])) {
      m->titleRow = 0;
      m->titleCol = col;
      m->top = 1;
      m->left = col - 1;
      internal::DrawTitle(*b, static_cast<int>(i) + 1);
      col += static_cast<int>(m->titleText.size());
    }
  }
  return bar;
}

int MENUDISPLAY(int menu) {
  MenuPopup* m = MenuRecord(menu);
  if (m == nullptr) {
    return menu;
  }
  const MenuBar* bar = m->bar ? BarRecord(*m->bar) : nullptr;
  // The comparator prefers the longer text, so the result is the longest entry. An empty menu gets
  // width 0.
  const MenuPrompt* longest = ACOMP(m->prompts, [](const MenuPrompt& x, const MenuPrompt& w) {
    return x.text.size() > w.text.size();
  });
  m->width = longest != nullptr ? static_cast<int>(longest->text.size()) : 0;
  const int n = static_cast<int>(m->prompts.size());
  // The frame rows enclose n entry rows, and the frame columns enclose the width. An 8-character
  // entry at left 0 gives a box spanning columns 0 to 9.
  m->bottom = m->top + n + 1;
  m->right = m->left + m->width + 1;
  term::DispBatch batch;
  KeepCursor keep;
  // The cells are saved before anything is drawn, so EraseMenu can later put back exactly what the
  // box covered.
  m->savedCells = term::SAVESCREEN(m->top, m->left, m->bottom, m->right);
  term::DISPBOX(m->top, m->left, m->bottom, m->right, BoxFrame(bar ? bar->frameStyle : 1),
                Colour(bar, kNormal));
  for (int i = 1; i <= n; ++i) {
    MenuPrompt& p = m->prompts[i - 1];
    // Entries go on rows top+1 to top+n at the column inside the left frame. Their positions are
    // stored so that later DrawEntry calls redraw them in place.
    p.row = m->top + i;
    p.col = m->left + 1;
    internal::DrawEntry(*m, i);
  }
  return menu;
}

}  // namespace tavix::lib::omenu
