// The table browse's key loop, help screen and footer.
#include "lib/tb/activate.h"

#include <utility>

#include "lib/tb/doget.h"
#include "lib/tb/skip.h"
#include "lib/win/alert.h"
#include "lib/win/output.h"
#include "lib/win/palette.h"
#include "lib/win/tones.h"
#include "lib/win/window.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/mouse.h"
#include "rt/term/terminal.h"
#include "rt/ui/clipboard.h"

namespace tavix::lib::tb {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace term = rt::term;
namespace key = term::key;
namespace ui = rt::ui;
using base::Value;

namespace {

// The help lines of the standard keys: key text (cp437 arrows 24..27) and description.
struct HelpLine {
  std::string_view keys;
  std::string_view text;
};
constexpr HelpLine kHelp[] = {
    {"\x19  \x18", "Riga in basso o Alto"},
    {"PgDn/Pg\x19  PgUp/Pg\x18", "Pagina in basso/dopo  o Alto/prima"},
    {"Ctrl+PgDn/Pg\x19", "Ultima pagina"},
    {"Ctrl+PgUp/Pg\x18", "Prima pagina"},
    {"\x1A", "Campo a destra/Carattere a destra"},
    {"\x1B", "Campo a sinistra/Carattere a Sinistra"},
    {"Home", "Colonna di sinistra"},
    {"End/Fine", "Colonna di destra"},
    {"Ctrl+\x1A  Ctrl+\x1B", ""},
    {"Ctrl+Home   Ctrl+End/Fine", "Prima colonna    Ultima colonna"},
};

// Puts the cursor shape and the window's footer back when the loop ends, however it ends.
class LoopScope {
 public:
  LoopScope(ui::TBrowse& browse, std::string footer) : browse_(browse) {
    shape_ = term::SETCURSOR(0);
    footer_ = win::WINTIT(BrowseRecord(browse).window, 1, footer);
  }
  ~LoopScope() {
    term::SETCURSOR(shape_);
    if (footer_) {
      win::WINTIT(BrowseRecord(browse_).window, 1, *footer_);
    }
  }
  LoopScope(const LoopScope&) = delete;
  LoopScope& operator=(const LoopScope&) = delete;

 private:
  ui::TBrowse& browse_;
  int shape_ = 0;
  std::optional<std::string> footer_;
};

class KeyLoop {
 public:
  KeyLoop(ui::TBrowse& browse, const std::vector<KeyCommand>& keys)
      : browse_(browse), keys_(keys) {}
  void Run();

  // The loop's own actions, which the table of standard keys names.
  void Edit();
  void Click();
  void Paste();
  void Help();
  void Leave();
  void TagAndLeave();

 private:
  void PaintTagged();
  void Paint();
  int NextKey();
  bool CallerKey(int k);
  void StandardKey(int k);

  ui::TBrowse& browse_;
  const std::vector<KeyCommand>& keys_;
  bool hook_ = true;
  bool running_ = true;
};

void KeyLoop::Run() {
  while (running_) {
    browse_.set_auto_lite(!rdd::EOF_());
    if (browse_.col_pos() <= browse_.freeze()) {
      browse_.set_col_pos(browse_.freeze() + 1);
    }
    Paint();
    if (std::exchange(hook_, false)) {
      base::Eval(BrowseRecord(browse_).udf, {});
    }
    const int k = NextKey();
    if (k == 0) {
      continue;
    }
    if (BrowseRecord(browse_).multi_tag && !TBISTAG(browse_)) {
      browse_.RefreshCurrent();
    }
    if (!CallerKey(k)) {
      StandardKey(k);
    }
  }
}

// Paints the row the table stands on (the one just painted) with pairs 2 and 1 when its record
// is tagged.
void KeyLoop::PaintTagged() {
  if (BrowseRecord(browse_).multi_tag && !rdd::EOF_() && TBISTAG(browse_)) {
    const int row = term::ROW() - browse_.FirstDataRow() + 1;
    browse_.ColorRect({row, 1, row, browse_.col_count()}, {2, 1});
  }
}

void KeyLoop::Paint() {
  while (!browse_.stable()) {
    browse_.Stabilize();
    PaintTagged();
    if (term::NEXTKEY() != 0) {
      break;
    }
  }
}

// The next key: waited for when the grid is painted (repainting every TBAUTOREFRESH seconds
// meanwhile: 0 comes back then), else the key that stopped the painting.
int KeyLoop::NextKey() {
  if (!browse_.stable()) {
    return term::INKEY();
  }
  if (browse_.hit_top() || browse_.hit_bottom()) {
    term::TONE(win::tone::kEdge);
  }
  PaintTagged();
  const double period = BrowseRecord(browse_).auto_refresh;
  if (period <= 0) {
    return term::INKEY(0);
  }
  const int k = term::INKEY(period);
  if (k == 0) {
    browse_.RefreshAll();
  }
  return k;
}

bool KeyLoop::CallerKey(int k) {
  for (const KeyCommand& command : keys_) {
    if (command.key != k) {
      continue;
    }
    hook_ = true;
    // A key typed while the grid repaints stops the painting with the table on the row painted
    // last; finishing it puts the table back on the highlighted record the command is for.
    browse_.ForceStable();
    const Value result = command.action ? command.action(browse_) : Value(false);
    if (result.IsNil()) {
      browse_.RefreshCurrent();
      running_ = false;
    } else if (result.IsLogical() && result.logical()) {
      browse_.RefreshAll();
    } else {
      browse_.RefreshCurrent();
    }
    if (!InScope(browse_)) {
      browse_.GoTop();
    }
    return true;
  }
  return false;
}

// The browse's own keys. `wakes_hook`: the caller's function (TBUDF) runs before the next key,
// as after every key that may move the table or change the record.
struct StandardKeyAction {
  int key;
  bool wakes_hook;
  void (ui::TBrowse::*move)() = nullptr;  // a move of the grid, or
  void (KeyLoop::*own)() = nullptr;       // one of the loop's own actions (nothing: ignored)
};

constexpr StandardKeyAction kStandardKeys[] = {
    {.key = key::kRight, .wakes_hook = false, .move = &ui::TBrowse::Right},
    {.key = key::kLeft, .wakes_hook = false, .move = &ui::TBrowse::Left},
    {.key = key::kHome, .wakes_hook = false, .move = &ui::TBrowse::Home},
    {.key = key::kEnd, .wakes_hook = false, .move = &ui::TBrowse::End},
    {.key = key::kMouseMove, .wakes_hook = false},
    {.key = key::kLeftDown, .wakes_hook = false, .own = &KeyLoop::Click},
    {.key = key::kF1, .wakes_hook = false, .own = &KeyLoop::Help},
    {.key = key::kEsc, .wakes_hook = false, .own = &KeyLoop::Leave},
    {.key = key::kF10, .wakes_hook = false, .own = &KeyLoop::TagAndLeave},
    {.key = key::kAltV, .wakes_hook = false, .own = &KeyLoop::Paste},
    {.key = key::kDown, .wakes_hook = true, .move = &ui::TBrowse::Down},
    {.key = key::kUp, .wakes_hook = true, .move = &ui::TBrowse::Up},
    {.key = key::kPgUp, .wakes_hook = true, .move = &ui::TBrowse::PageUp},
    {.key = key::kPgDn, .wakes_hook = true, .move = &ui::TBrowse::PageDown},
    {.key = key::kCtrlPgUp, .wakes_hook = true, .move = &ui::TBrowse::GoTop},
    {.key = key::kCtrlPgDn, .wakes_hook = true, .move = &ui::TBrowse::GoBottom},
    {.key = key::kCtrlLeft, .wakes_hook = true, .move = &ui::TBrowse::PanLeft},
    {.key = key::kCtrlRight, .wakes_hook = true, .move = &ui::TBrowse::PanRight},
    {.key = key::kCtrlHome, .wakes_hook = true, .move = &ui::TBrowse::PanHome},
    {.key = key::kCtrlEnd, .wakes_hook = true, .move = &ui::TBrowse::PanEnd},
    {.key = key::kEnter, .wakes_hook = true, .own = &KeyLoop::Edit},
};

// A key of the table above; else a character (33..254) starts an edit of the cell with that
// character typed; anything else sounds.
void KeyLoop::StandardKey(int k) {
  for (const StandardKeyAction& a : kStandardKeys) {
    if (a.key != k) {
      continue;
    }
    if (a.wakes_hook) {
      hook_ = true;
    }
    if (a.move != nullptr) {
      (browse_.*a.move)();
    } else if (a.own != nullptr) {
      (this->*a.own)();
    }
    return;
  }
  if (k >= 33 && k <= 254) {
    hook_ = true;
    term::PutBackKey(k);
    Edit();
    return;
  }
  term::TONE(win::tone::kUnknownKey);
}

void KeyLoop::Help() { TBHELP(browse_, &keys_); }

void KeyLoop::Leave() { running_ = false; }

void KeyLoop::TagAndLeave() {
  browse_.ForceStable();
  if (BrowseRecord(browse_).multi_tag && !TBISTAG(browse_)) {
    TBTAG(browse_);
  }
  running_ = false;
}

void KeyLoop::Edit() {
  if (!TBDOGET(browse_)) {
    running_ = false;
  }
}

// A left click inside the grid's rectangle: one row at a time to the row under the mouse, one
// column at a time to its column, then the cell is edited. A click on a heading, a separator
// or below the last record moves as far as it can and edits nothing.
void KeyLoop::Click() {
  const int row = term::MROW();
  const int col = term::MCOL();
  if (row < browse_.n_top() || row > browse_.n_bottom() || col < browse_.n_left() ||
      col > browse_.n_right()) {
    return;
  }
  const int target_row = browse_.MRowPos();
  const int target_col = browse_.MColPos();
  if (target_row == 0 || target_col == 0) {
    return;
  }
  while (browse_.row_pos() != target_row) {
    target_row < browse_.row_pos() ? browse_.Up() : browse_.Down();
    browse_.ForceStable();
    if (browse_.hit_top() || browse_.hit_bottom()) {
      return;
    }
  }
  while (browse_.col_pos() != target_col) {
    const int before = browse_.col_pos();
    target_col < before ? browse_.Left() : browse_.Right();
    browse_.ForceStable();
    if (browse_.col_pos() == before) {
      return;
    }
  }
  TBDOGET(browse_);
}

void KeyLoop::Paste() {
  const std::string text = PasteText();
  if (win::ALERT(Value("Incollo:" + text), {Value("No"), Value("Si")}) == 2) {
    PUTINKEYBOARD(text, true);
  }
}

}  // namespace

bool TBACTIVATE(ui::TBrowse& browse, const std::vector<KeyCommand>& keys) {
  LoopScope scope(browse, "F10=Exit " + TBISTRUZIONI(browse, keys));
  base::settings().event_mask = term::event::kAll;
  term::MSETCURSOR(true);
  KeyLoop(browse, keys).Run();
  return true;
}

void TBHELP(ui::TBrowse& /*browse*/, const std::vector<KeyCommand>* keys) {
  win::WindowRecord w = win::WINOPEN(1, 10, term::MAXROW(), 70,
                                     {.title = "HELP Tabelle - tasti standard",
                                      .frame_colour = std::string(win::palette::kHelpFrame),
                                      .body_colour = std::string(win::palette::kHelpBody)});
  for (const HelpLine& line : kHelp) {
    win::WINPUSH(w, base::PADR(Value(line.keys), 20) + std::string(line.text), 1, true);
  }
  win::WINTIT(w, 0, "HELP Tabelle - tasti utente");
  if (keys != nullptr) {
    win::WINPUSH(w, "----------", 1, true);
    for (const KeyCommand& k : *keys) {
      win::WINPUSH(w, k.label, 1, true);
    }
  }
  term::TONE(win::tone::kUnknownKey);
  term::INKEY(0);
  win::WINCLOSE(w);
}

std::string TBISTRUZIONI(ui::TBrowse& /*browse*/, const std::vector<KeyCommand>& keys) {
  std::string text;
  for (const KeyCommand& k : keys) {
    text += k.label + " ";
  }
  return base::RTRIM(text);
}

bool PUTINKEYBOARD(std::string_view text, bool enter_first) {
  if (enter_first) {
    term::AppendKey(key::kEnter);
  }
  for (char c : text) {
    const int code = static_cast<unsigned char>(c);
    if (code >= 32 && code <= 126) {
      term::AppendKey(code);
    }
  }
  return true;
}

std::string PasteText() {
  std::string text = ui::GetClipboardText();
  for (char& c : text) {
    if (c == '\0') {
      c = ' ';
    }
  }
  return base::ALLTRIM(text);
}

}  // namespace tavix::lib::tb
