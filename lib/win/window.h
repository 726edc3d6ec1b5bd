// Framed text windows laid over the screen. WINOPEN saves the cells a window will cover,
// paints it, draws frame, title, footer and an optional shadow; WINCLOSE puts the cells back.
// There is no list of windows: each record carries what it covered, so windows come off the
// screen correctly only when closed last-opened-first. Coordinates are 0-based screen rows and
// columns and are trusted (the caller keeps its windows on the screen). Single-threaded.
#ifndef TAVIX_LIB_WIN_WINDOW_H_
#define TAVIX_LIB_WIN_WINDOW_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::lib::win {

// The cp437 single-line frame, top-left first, clockwise: ┌─┐│┘─└│.
inline constexpr std::string_view kDefaultFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";

// One open window. Screen buffers are SAVESCREEN strings of their rectangle. WINOPEN fills
// every member (the full form); WINSAVE makes the saved-area form, which sets only the corners
// and savedCells and is meant for WINCLOSE and the corner accessors. A default-constructed
// record is empty: WINCLOSE does nothing with it. The caller owns the record.
struct WindowRecord {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  // Every cell of top..bottom x left..right before anything was drawn; empty record: none.
  std::optional<std::string> savedCells;
  std::string frameColour;  // frame, title and footer
  std::string bodyColour;   // the interior
  std::string frameGlyphs;  // eight glyphs TL T TR R BR B BL L; eight blanks: no frame
  int pushedLines = 0;      // WINPUSH lines since its last pause
  std::string title;
  std::string footer;
  bool hasShadow = false;
  int shadowAttribute = 0;
  std::optional<std::string> bottomShadowCells;  // row bottom+1, columns left+2..right+2
  std::optional<std::string> rightShadowCells;   // rows top+1..bottom+1, columns right+1..+2
  bool twoLineFooter = false;
  int footerRows = 1;  // rows the footer takes at the bottom, the frame row included
};

// The optional arguments of WINOPEN, in their order. Missing colours default each on its own.
struct WinOpenOptions {
  std::string title;
  std::string footer;
  std::optional<std::string> frame_colour;  // frame, title, footer; default GETINVERSO()
  std::optional<std::string> body_colour;   // the interior; default the current colour
  // Eight glyphs TL T TR R BR B BL L, default kDefaultFrame; a ninth glyph is the fill glyph
  // ("█" fills with blanks); fewer than eight are padded with blanks ("" = no frame).
  std::optional<std::string> frame_glyphs;
  bool shadow = false;
  std::optional<int> shadow_attribute;  // default 8 on a colour screen, 0 on a monochrome one
  bool two_line_footer = false;
};

// Opens a window over top..bottom x left..right (REQUIRES top < bottom, left < right, on the
// screen). A footer longer than right - left - 2 forces the two-line flag; footerRows counts
// the lines the footer wraps into (2 at least with the flag). Colour and cursor are left as
// they were.
WindowRecord WINOPEN(int top, int left, int bottom, int right, const WinOpenOptions& options = {});

// Saves the rectangle without drawing: the saved-area record (corners and savedCells).
WindowRecord WINSAVE(int top, int left, int bottom, int right);

// Writes back the shadow strips (right strip, then bottom strip, so that the cells where they
// cross get their first contents) and then the saved rectangle. Colour, cursor and the record
// are untouched; closing twice writes the same cells again; an empty record does nothing.
void WINCLOSE(const WindowRecord& w);

// Shows `text` on the top edge (edge 0) or the bottom edge (any other edge) in `colour`
// (default frameColour) and stores it in title / footer. Returns the text that edge held
// before, or nullopt (changing nothing) when the window has no frame. The title shows only its
// first wrapped line; a footer wraps upwards, its last line on the bottom frame row; lines that
// would reach the top frame row or above are not drawn. The cursor stays after the text.
std::optional<std::string> WINTIT(WindowRecord& w, int edge, std::string_view text,
                                  std::optional<std::string_view> colour = std::nullopt);

// The edge layout of `text`: pieces of at most `width` by STRBRK, each line the fill glyph
// plus the piece padded with the fill glyph (or cut) to `width`; the first piece always makes
// a line, later ones until an empty or all-blank piece.
std::vector<std::string> WINTITAR(std::string_view text, int width, char fill = ' ');

// Casts the shadow: the row under the window (columns left+2..right+2) and the two columns to
// its right (rows top+1..bottom+1) keep their characters and take `attribute` (default 8 on
// colour, 0 on mono); their cells are saved first. Nothing happens unless bottom + 1 <=
// MYMAXROW() and right + 2 <= MYMAXCOL(). A window already shadowed has its old shadow put
// back first, so the saved strips always hold the cells from before any shadow.
WindowRecord& WINSHADOW(WindowRecord& w, std::optional<int> attribute = std::nullopt);

// The frame glyphs.
std::string WINBORDO(const WindowRecord& w);

// Scrolls the interior by `lines` (positive up, negative down, 0 clears); uncovered lines are
// blanks in bodyColour. Returns true.
bool WINSCROLL(const WindowRecord& w, int lines = 1);

int WINTOP(const WindowRecord& w);
int WINLEFT(const WindowRecord& w);
int WINBOTTOM(const WindowRecord& w);
int WINRIGHT(const WindowRecord& w);
// The interior: top + 1, left + 1, bottom - footerRows, right - 1 (full form only).
int WINFTOP(const WindowRecord& w);
int WINFLEFT(const WindowRecord& w);
int WINFBOTTOM(const WindowRecord& w);
int WINFRIGHT(const WindowRecord& w);
int WINLENIST(const WindowRecord& w);

// The last usable screen row and column. The terminals this program runs on are consoles that
// report no pixel sizes, so these are MAXROW() and MAXCOL().
int MYMAXROW();
int MYMAXCOL();

}  // namespace tavix::lib::win

#endif  // TAVIX_LIB_WIN_WINDOW_H_
