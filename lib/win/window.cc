// Window primitives: open, save, close, edge texts, shadows, interior scrolling.
#include "lib/win/window.h"

#include <utility>

#include "lib/win/colours.h"
#include "lib/win/display.h"
#include "lib/win/win_internal.h"
#include "rt/term/colour.h"
#include "rt/term/screen.h"
#include "rt/term/terminal.h"

namespace tavix::lib::win {

namespace term = rt::term;

namespace {

// A ninth glyph equal to kFullBlock is not painted: WINOPEN paints the interior with blanks in its
// place.
constexpr char kFullBlock = '\xDB';

// True for an empty string too, so the empty frameGlyphs of a WINSAVE record counts as no frame,
// and an empty STRBRK piece ends WINTITAR's loop.
bool AllBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The width of an edge line: from left + 2 to right - 2, between the corner and its neighbour.
int EdgeWidth(const WindowRecord& w) { return w.right - w.left - 2; }

// Splits the glyph argument of WINOPEN into the eight frame glyphs and the fill glyph.
void SplitGlyphs(const std::optional<std::string>& glyphs, std::string* frame, char* fill) {
  // Only a missing argument gives the default frame; a present but empty string goes on below and
  // becomes eight blanks, which means no frame at all.
  if (!glyphs) {
    *frame = std::string(kDefaultFrame);
    *fill = ' ';
    return;
  }
  *frame = std::string(glyphs->substr(0, 8));
  // Keeps frameGlyphs exactly eight long, which WINTIT's index 5 relies on; "ab" becomes "ab" and
  // six blanks, so only the top-left and top-edge glyphs show.
  frame->resize(8, ' ');
  *fill = glyphs->size() >= 9 ? (*glyphs)[8] : ' ';
}

// Counts the lines WINTITAR wraps the footer into at the edge width; with the two-line flag a
// single line still reserves two rows, while three or more lines stay as they are.
int FooterRows(std::string_view footer, int width, bool two_lines) {
  int rows = static_cast<int>(WINTITAR(footer, width).size());
  if (rows < 1) {
    rows = 1;
  }
  return rows == 1 && two_lines ? 2 : rows;
}

// Writes the shadow strips back, the right strip first: it was saved after the bottom strip
// had been recoloured, so the two cells where they cross come right only in this order.
void RestoreShadow(const WindowRecord& w) {
  if (w.rightShadowCells) {
    term::RESTSCREEN(w.top + 1, w.right + 1, w.bottom + 1, w.right + 2, *w.rightShadowCells);
  }
  if (w.bottomShadowCells) {
    term::RESTSCREEN(w.bottom + 1, w.left + 2, w.bottom + 1, w.right + 2, *w.bottomShadowCells);
  }
}

// Saves a rectangle and rewrites it with every cell's attribute replaced.
std::string ShadeRect(int top, int left, int bottom, int right, int attribute) {
  std::string saved = term::SAVESCREEN(top, left, bottom, right);
  term::RESTSCREEN(top, left, bottom, right,
                   term::WithAttribute(saved, static_cast<uint8_t>(attribute)));
  return saved;
}

int DefaultShadowAttribute() { return term::ISCOLOR() ? 8 : 0; }

}  // namespace

WindowRecord WINOPEN(int top, int left, int bottom, int right, const WinOpenOptions& options) {
  internal::KeepColour keep_colour;
  internal::KeepCursor keep_cursor;
  term::DispBatch batch;

  WindowRecord w;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  // Both defaults are read before any SETCOLOR below, so the frame inverts the caller's colour,
  // never the body colour given here.
  w.bodyColour = options.body_colour ? *options.body_colour : term::SETCOLOR();
  w.frameColour = options.frame_colour ? *options.frame_colour : GETINVERSO();
  char fill = ' ';
  SplitGlyphs(options.frame_glyphs, &w.frameGlyphs, &fill);
  w.title = options.title;
  w.footer = options.footer;
  w.hasShadow = options.shadow;
  // Recorded even when no shadow is asked for, so a later WINSHADOW without an attribute can use
  // it.
  w.shadowAttribute = options.shadow_attribute.value_or(DefaultShadowAttribute());
  // Example: columns 10..29 give an edge width of 29 - 10 - 2 = 17, so an 18-character footer sets
  // the flag.
  w.twoLineFooter =
      options.two_line_footer || static_cast<int>(options.footer.size()) > EdgeWidth(w);
  // WINFBOTTOM subtracts these rows, so the interior stops above a footer that wraps upwards.
  w.footerRows = FooterRows(options.footer, EdgeWidth(w), w.twoLineFooter);
  // Saved before any drawing, so WINCLOSE brings back the screen as it was; the shadow strips are
  // saved separately by WINSHADOW.
  w.savedCells = term::SAVESCREEN(top, left, bottom, right);

  term::SETCOLOR(w.bodyColour);
  // This first box covers the border cells too, so with a blank frame the edges show the fill
  // colour instead of the old screen.
  char paint = fill == kFullBlock ? ' ' : fill;
  term::DISPBOX(top, left, bottom, right, std::string(9, paint));
  if (!AllBlank(w.frameGlyphs)) {
    term::SETCOLOR(w.frameColour);
    term::DISPBOX(top, left, bottom, right, w.frameGlyphs);
    // Passes the texts already stored, only to draw them; with no frame they stay stored but
    // undrawn.
    WINTIT(w, 0, options.title);
    WINTIT(w, 1, options.footer);
  }
  // Cast last, over the finished window; if it does not fit, hasShadow stays true with no strips
  // saved.
  if (options.shadow) {
    WINSHADOW(w, w.shadowAttribute);
  }
  return w;
}

// frameGlyphs stays empty and footerRows stays 1, so WINTIT refuses this record and the interior
// accessors are not meaningful for it.
WindowRecord WINSAVE(int top, int left, int bottom, int right) {
  WindowRecord w;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.savedCells = term::SAVESCREEN(top, left, bottom, right);
  return w;
}

void WINCLOSE(const WindowRecord& w) {
  if (!w.savedCells) {
    return;
  }
  term::DispBatch batch;
  RestoreShadow(w);
  term::RESTSCREEN(w.top, w.left, w.bottom, w.right, *w.savedCells);
}

// Each line is width + 1 characters, starting at left + 1: for width 17 it covers columns left + 1
// .. left + 18, which is right - 1, ending just inside the corner.
std::vector<std::string> WINTITAR(std::string_view text, int width, char fill) {
  std::vector<std::string> lines;
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  // STRBRK with arguments starts the breaking of text and STRBRK() with none returns the next
  // piece, so the calls must stay in this order.
  std::string piece = STRBRK(text, width);
  do {
    std::string line(1, fill);
    line += piece.substr(0, w);
    line.resize(w + 1, fill);
    lines.push_back(std::move(line));
    // The first piece makes a line even when the text is empty, so an empty title still redraws
    // its edge with the fill glyph.
    piece = STRBRK();
  } while (!AllBlank(piece));
  return lines;
}

std::optional<std::string> WINTIT(WindowRecord& w, int edge, std::string_view text,
                                  std::optional<std::string_view> colour) {
  if (AllBlank(w.frameGlyphs)) {
    return std::nullopt;
  }
  // Indexes 1 and 5 are the top and bottom edge glyphs in the TL T TR R BR B BL L order, used as
  // padding around the text.
  size_t glyph = edge == 0 ? 1 : 5;
  char fill = glyph < w.frameGlyphs.size() ? w.frameGlyphs[glyph] : ' ';
  std::string& slot = edge == 0 ? w.title : w.footer;
  // The slot is replaced before drawing and the old text is returned, so a caller can later pass
  // it back to restore the edge.
  std::string previous = std::exchange(slot, std::string(text));
  std::vector<std::string> lines = WINTITAR(text, EdgeWidth(w), fill);

  internal::KeepColour keep_colour;
  term::SETCOLOR(colour ? *colour : std::string_view(w.frameColour));
  if (edge == 0) {
    term::DISPOUTAT(w.top, w.left + 1, lines.front());
  } else {
    const int n = static_cast<int>(lines.size());
    for (int i = 1; i <= n; ++i) {
      // Lines are laid from the bottom up: with n = 4, top 5 and bottom 7 they would go on rows
      // 4..7, and only rows 6 and 7 pass the check.
      int row = w.bottom - (n - i);
      if (row > w.top) {  // a footer never climbs over the title row or out of the window
        term::DISPOUTAT(row, w.left + 1, lines[i - 1]);
      }
    }
  }
  return previous;
}

WindowRecord& WINSHADOW(WindowRecord& w, std::optional<int> attribute) {
  int attr = attribute.value_or(DefaultShadowAttribute());
  // The right strip reaches column right + 2 and the bottom strip row bottom + 1; when either
  // falls off the screen, the record keeps any strips it already had.
  if (w.bottom + 1 > MYMAXROW() || w.right + 2 > MYMAXCOL()) {
    return w;
  }
  term::DispBatch batch;
  // Restoring first makes the new saves capture the cells from before any shadow; the bottom strip
  // is shaded before the right strip is saved, which is why RestoreShadow writes the right strip
  // first.
  RestoreShadow(w);
  w.bottomShadowCells = ShadeRect(w.bottom + 1, w.left + 2, w.bottom + 1, w.right + 2, attr);
  w.rightShadowCells = ShadeRect(w.top + 1, w.right + 1, w.bottom + 1, w.right + 2, attr);
  return w;
}

std::string WINBORDO(const WindowRecord& w) { return w.frameGlyphs; }

bool WINSCROLL(const WindowRecord& w, int lines) {
  // An interior without rows or columns has nothing to scroll; SCROLL would swap the corners.
  if (WINFTOP(w) > WINFBOTTOM(w) || WINFLEFT(w) > WINFRIGHT(w)) {
    return true;
  }
  internal::KeepColour keep_colour;
  // Lines the scroll uncovers take the current colour, so bodyColour is set here and keep_colour
  // gives the caller's colour back.
  term::SETCOLOR(w.bodyColour);
  term::SCROLL(WINFTOP(w), WINFLEFT(w), WINFBOTTOM(w), WINFRIGHT(w), lines);
  return true;
}

int WINTOP(const WindowRecord& w) { return w.top; }
int WINLEFT(const WindowRecord& w) { return w.left; }
int WINBOTTOM(const WindowRecord& w) { return w.bottom; }
int WINRIGHT(const WindowRecord& w) { return w.right; }
int WINFTOP(const WindowRecord& w) { return w.top + 1; }
int WINFLEFT(const WindowRecord& w) { return w.left + 1; }
// Example: bottom 10 with a one-line footer gives 9; a footer on two rows gives 8.
int WINFBOTTOM(const WindowRecord& w) { return w.bottom - w.footerRows; }
int WINFRIGHT(const WindowRecord& w) { return w.right - 1; }
int WINLENIST(const WindowRecord& w) { return w.footerRows; }

int MYMAXROW() { return term::MAXROW(); }
int MYMAXCOL() { return term::MAXCOL(); }

}  // namespace tavix::lib::win
