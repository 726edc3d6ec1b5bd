/*
 * Starts and runs the interactive program. MAIN reads the command line, checks the expression
 * functions, sets the screen and the run's settings, saves the banner area, and draws the banner
 * and the menu bar. It then dispatches the chosen commands until Exit and puts the area back.
 * Commands run through GETPROC, whose scoped exit block lets a menu choice end the command's
 * pending entry form. The banner and the help box share one box column and width.
 */
#include "app/shell.h"

#include <span>
#include <string_view>

#include "app/dispatch.h"
#include "app/links.h"
#include "app/menu_bar.h"
#include "lib/omenu/activate.h"
#include "lib/win/display.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/codepage.h"
#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/base/value.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/mouse.h"
#include "rt/term/terminal.h"

namespace tavix::app {

namespace base = rt::base;
namespace term = rt::term;
namespace omenu = lib::omenu;
namespace win = lib::win;

namespace {

constexpr int kBoxCol = 18;
constexpr size_t kBoxWidth = 45;
// The colour of the whole run (black on white, enhanced white on black), set again by the help.
constexpr char kShellColour[] = "N/W,W/N";

// `text` centred in the banner's width.
std::string Centred(std::string_view text) {
  // Half the spare width, rounded down, goes on the left and resize pads the rest on the right:
  // "F10 menu - Alt-X fine" (21 characters) gets (45 - 21) / 2 = 12 blanks on each side.
  const size_t left = (kBoxWidth - text.size()) / 2;
  std::string line(left, ' ');
  line += text;
  line.resize(kBoxWidth, ' ');
  return line;
}

// Removes the exit block when the command is left, whichever way.
class ExitBlockPosted {
 public:
  ExitBlockPosted() {
    // The posted block ignores its arguments and forces the form's exit. The destructor posts no
    // block, which removes it, so a command that leaves by an exception still clears it.
    omenu::POSTEXITBLOCK(base::MakeBlock([](std::span<const base::Value>) {
      FORCEGETEXIT();
      return base::Value();
    }));
  }
  ~ExitBlockPosted() { omenu::POSTEXITBLOCK(); }
  ExitBlockPosted(const ExitBlockPosted&) = delete;
  ExitBlockPosted& operator=(const ExitBlockPosted&) = delete;
};

}  // namespace

void MAIN(const std::vector<std::string>& args) {
  base::CallFrame frame("MAIN", __LINE__);
  const std::optional<int> action = PARSER(args);
  CheckExpressionFunctions();
  term::SETMODE(53, 132);
  term::CLS();
  term::SETPOS(0, 0);
  base::settings().event_mask = term::event::kAll;
  term::MSHOW();
  base::settings().default_rdd = "DBFNTX";
  SETUP();
  // The saved area (rows 6-17, columns 18-63) covers the whole banner, so the WINCLOSE at the end
  // puts it back.
  const win::WindowRecord wsave = win::WINSAVE(6, 18, 17, 63);
  term::SETCOLOR(kShellColour);
  DrawBanner();
  CREATEBAR();
  const int bar = Menus().HBAR;
  // An activation that executed no entry (Esc in a menu, a toggle) runs nothing: the bar is
  // asked again.
  std::optional<int> choice = action;
  // Only the interactive path activates and installs the bar, and it is installed once, before the
  // loop; a command-line action skips both.
  if (!action) {
    frame.At(__LINE__);
    omenu::BARACTIVATE(bar);
    omenu::BARINSTALL(bar);
    choice = omenu::ChosenEntry(bar);
  }
  // An empty choice dispatches nothing and the bar is asked again; the loop ends only when the bar
  // gives kExit.
  while (choice != kExit) {
    if (choice) {
      frame.At(__LINE__);
      Dispatch(*choice);
    }
    if (action) {
      break;  // a command of the command line runs once
    }
    frame.At(__LINE__);
    omenu::BARACTIVATE(bar);
    choice = omenu::ChosenEntry(bar);
  }
  win::BEEP();
  win::WINCLOSE(wsave);
}

std::optional<int> PARSER(const std::vector<std::string>& args) {
  if (!args.empty() && base::UPPER(args[0]) == "STRU") {
    return kStru5;
  }
  return std::nullopt;
}

void SETUP() {
  base::CallFrame frame("SETUP", __LINE__);
  base::Settings& s = base::settings();
  s.bell = false;
  s.confirm = true;
  s.console = false;
  term::SETCURSOR(0);
  s.decimals = 9;
  s.default_dir = "";
  s.deleted = false;
  s.device = "SCREEN";
  s.escape = true;
  s.exact = true;
  s.margin = 0;
  s.scoreboard = false;
  s.exclusive = false;
  // Century and date format are set once, the format last: SetCentury rewrites the format in
  // upper case, and a four-digit year in the format turns century on by itself.
  s.SetCentury(true);
  s.epoch = 1930;
  s.SetDateFormat("dd-mm-yyyy");
  frame.At(__LINE__);
  links().close_all_tables();
}

void GETPROC(const std::function<void()>& command) {
  base::CallFrame frame("GETPROC", __LINE__);
  ExitBlockPosted posted;
  omenu::BARDISPLAY(Menus().HBAR);
  frame.At(__LINE__);
  command();
  omenu::BARDISPLAY(Menus().HBAR);
}

void FORCEGETEXIT() {
  const int ctrl_w[] = {term::key::kCtrlW};
  term::KeyboardCodes(ctrl_w);
}

bool MYHELP() {
  base::CallFrame frame("MYHELP", __LINE__);
  const win::WindowRecord saved = win::WINSAVE(10, kBoxCol, 20, 63);
  term::SETCOLOR(kShellColour);
  // The edges and blank rows are 45 wide like the text rows: a sign at each end around 43 inner
  // characters.
  const std::string edge = "+" + std::string(kBoxWidth - 2, '-') + "+";
  const std::string empty = "|" + std::string(kBoxWidth - 2, ' ') + "|";
  term::DISPOUTAT(10, kBoxCol, edge);
  term::DISPOUTAT(11, kBoxCol, "|tavix - help                               |");
  term::DISPOUTAT(12, kBoxCol, empty);
  term::DISPOUTAT(13, kBoxCol, "| uso - TAVIX             (interattivo)     |");
  term::DISPOUTAT(14, kBoxCol, "|       TAVIX STRU        (crea file.*)     |");
  for (int row = 15; row <= 19; ++row) {
    term::DISPOUTAT(row, kBoxCol, empty);
  }
  term::DISPOUTAT(20, kBoxCol, edge);
  frame.At(__LINE__);
  // Waits for a key or at most 20 seconds; the key itself is not used.
  term::INKEY(20);
  win::WINCLOSE(saved);
  return true;
}

void CheckExpressionFunctions() {
  for (const char* name : {"STRZERO", "XTOC", "LTOC", "LTON", "SOUNDEX"}) {
    if (!links().function_exists(name)) {
      // Each missing name is raised on its own, in list order, carrying the name.
      base::RaiseError(base::MakeError(base::gen::kNoFunc, "BASE", 1001, name));
    }
  }
}

void DrawBanner() {
  const std::string dashes(kBoxWidth, '-');
  const std::string blank(kBoxWidth, ' ');
  const std::string rows[] = {
      dashes,
      blank,
      "        TAVIX v.12.0 - for 32/64 bit         ",
      Centred("edizione C++ per terminali POSIX"),
      "            Test Oplok + Stress              ",
      "    Corretto il file zip di allineamento     ",
      "               Code Page:                    ",
      blank,
      Centred("F10 menu - Alt-X fine"),
      blank,
      dashes,
  };
  int row = 6;
  for (const std::string& text : rows) {
    term::DISPOUTAT(row++, kBoxCol, text);
  }
  // Lands just after the "Code Page:" label. That label is the seventh banner row (6 + 6 = 12) and
  // starts at column 18 + 15 = 33. It ends at 42, so column 44 follows one blank.
  term::DISPOUTAT(12, 44, win::VAR2STR(base::Value(base::ActiveCodePage().id)));
}

}  // namespace tavix::app
