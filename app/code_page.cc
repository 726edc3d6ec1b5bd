// The code page test.
#include "app/code_page.h"

#include <string_view>

#include "lib/win/display.h"
#include "lib/win/output.h"
#include "rt/base/callstack.h"
#include "rt/base/codepage.h"
#include "rt/base/settings.h"
#include "rt/base/value.h"
#include "rt/term/terminal.h"

namespace tavix::app {

namespace base = rt::base;
namespace term = rt::term;
namespace win = lib::win;
using base::Value;

namespace {

// The 82 ids are drawn in this order, five window lines each (the id and the four slices), so the
// order decides which pages share a window between pauses.
constexpr std::string_view kGlyphList[] = {
    "UTF8",   "BG866",  "BGISO",  "BGMIK",  "BGWIN",  "CS852",  "CS852C", "CSISO",  "CSKAMC",
    "CSWIN",  "DE850",  "DE850M", "DEISO",  "DEWIN",  "DK865",  "EL437",  "EL737",  "ELISO",
    "ELWIN",  "EN",     "ES850",  "ES850C", "ES850M", "ESISO",  "ESMWIN", "ESWIN",  "FI850",
    "FR850",  "FR850M", "FRISO",  "FRWIN",  "HR646",  "HR852",  "HRISO",  "HRWIN",  "HU852",
    "HU852C", "HUISO",  "HUWIN",  "IS850",  "IS861",  "IT437",  "IT850",  "IT850M", "ITISB",
    "ITISO",  "ITWIN",  "LT775",  "LTWIN",  "NL850",  "NL850M", "NO865",  "PL852",  "PLISO",
    "PLMAZ",  "PLWIN",  "PT850",  "PT860",  "PTISO",  "RO852",  "ROISO",  "ROWIN",  "SKISO",
    "SKKAMC", "SKWIN",  "SL646",  "SL852",  "SLISO",  "SLWIN",  "SRWIN",  "SV437C", "SV850",
    "SV850M", "SVISO",  "SVWIN",  "TR857",  "TRISO",  "TRWIN",  "UA1125", "UA1251", "UA866",
    "UAKOI8"};

// The four slices of the bytes 1 to 255 that a page's lines show.
constexpr int kSlices[][2] = {{1, 70}, {71, 140}, {141, 210}, {211, 255}};

// Inclusive at both ends: the slice {1, 70} gives 70 bytes, one char per value; byte 0 is never
// drawn because the first slice starts at 1.
std::string Bytes(int from, int to) {
  std::string out;
  for (int b = from; b <= to; ++b) {
    out.push_back(static_cast<char>(b));
  }
  return out;
}

// The pause of the glyph list, shown in the standing page so that the frame keeps its lines.
void Pause(win::WindowRecord& w) {
  // Selecting "EN" before the pause means the prompt is drawn under that page, whichever page the
  // last block of the list left selected.
  base::SelectCodePage("EN");
  win::WINPAUSA(w);
}

}  // namespace

std::map<std::string, std::string> GET_LIST_OF_REAL_CODEPAGES() {
  std::map<std::string, std::string> tables;
  // The map is keyed by table id, so pages sharing a table collapse into one entry; each later
  // page overwrites the earlier one, which leaves the last page CodePageList gives for that table.
  for (const std::string& id : base::CodePageList()) {
    tables[base::CodePageTableId(id)] = id;
  }
  return tables;
}

void DISPA(win::WindowRecord& w) {
  int rows = 0;
  for (std::string_view id : kGlyphList) {
    // A missing page still takes five lines (its notice and four blanks), so the pause rhythm
    // stays the same whichever pages this system offers.
    if (base::FindCodePage(id) == nullptr) {
      base::SelectCodePage("EN");
      win::WINPUSH(w, std::string(id) + " non disponibile");
      for (int i = 0; i < 4; ++i) {
        win::WINPUSH(w, "");
      }
    } else {
      // The id and its slices are pushed while the page is selected, so they are drawn with that
      // page's glyphs.
      base::SelectCodePage(id);
      win::WINPUSH(w, std::string(id));
      for (const auto& [from, to] : kSlices) {
        win::WINPUSH(w, std::string(6, ' ') + Bytes(from, to));
      }
    }
    rows += 5;
    // If MAXROW() is 52, the limit is 46: nine pages (45 lines) fit, and the tenth (50) triggers
    // the pause, so the window pauses after every ten pages.
    if (rows > term::MAXROW() - 6) {
      Pause(w);
      rows = 0;
    }
  }
  // Needed because the loop leaves the last page of the list selected when no pause came after it.
  base::SelectCodePage("EN");
}

void CODEPAGE() {
  base::CallFrame frame("CODEPAGE", __LINE__);
  win::WindowRecord w = win::WINOPEN(1, 1, term::MAXROW(), term::MAXCOL());
  const std::string& db_page = base::settings().db_codepage;
  win::WINPUSH(w, "Code Page:" + win::VAR2STR(Value(base::ActiveCodePage().id)));
  // An empty setting is passed as an empty Value rather than an empty string, so VAR2STR shows it
  // as undefined.
  win::WINPUSH(w, "DB Code Page:" + win::VAR2STR(db_page.empty() ? Value() : Value(db_page)));
  // The two heading lines already count as used.
  int lines = 2;
  for (const auto& [table, id] : GET_LIST_OF_REAL_CODEPAGES()) {
    // The check runs before each line, and the count restarts at 0 after a pause, so every window
    // holds at most MAXROW() - 2 lines.
    if (lines > term::MAXROW() - 3) {
      win::WINPAUSA(w);
      lines = 0;
    }
    ++lines;
    win::WINPUSH(w, win::VAR2STR(Value(base::CodePageTableId(id))));
  }
  // This pause ends the table list, the glyph list brings its own pauses, and the last pause holds
  // its final block on screen.
  win::WINPAUSA(w);
  DISPA(w);
  win::WINPAUSA(w);
  win::WINCLOSE(w);
}

}  // namespace tavix::app
