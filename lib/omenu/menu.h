// The menu bar on screen row 0 and its drop-down menus: plain entries, separators, check
// toggles and submenus, hot letters ("~" before the letter), quick keys and greyed entries.
// Bars and menus live in two module-wide tables for the whole run and are addressed by
// integer handles (their 1-based positions); entries by (menu handle, entry id). BARACTIVATE
// runs the keys until an entry is executed or an open menu is left, and returns the id of the
// last plain entry chosen. BARINSTALL makes the bar's outer keys global key handlers, so that
// the menu can be pulled down from the input loops of a running command; a choice made there
// evaluates the posted exit block (POSTEXITBLOCK) before it is recorded. Single-threaded.
#ifndef TAVIX_LIB_OMENU_MENU_H_
#define TAVIX_LIB_OMENU_MENU_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"

namespace tavix::lib::omenu {

// Request codes: the state of an activation (MenuBar::request).
namespace request {
constexpr int kEnd = -1101;        // BARACTIVATE returns
constexpr int kWaitOuter = -1102;  // bar shown, no title highlighted
constexpr int kTitle = -1103;      // a title highlighted (its menu may be open)
constexpr int kLeft = -1104;       // leave the open menu, open the one to the left
constexpr int kRight = -1105;      // leave the open menu, open the one to the right
}  // namespace request

// The choice a bar reports before any plain entry was chosen.
constexpr int kNoChoice = -999;

// One element of a key list. When it fires, `block` is evaluated with `args`, or with the key
// code when there are none. A binding without key is the list's default entry.
struct KeyBinding {
  std::optional<int> key;
  rt::base::Value block;
  std::vector<rt::base::Value> args;  // at most five
};

// One entry of a drop-down menu.
struct MenuPrompt {
  int row = 0;                 // set when the menu is drawn: box top + position
  int col = 0;                 // box left + 1
  std::string text;            // two blanks + the text without "~"; "─" for a separator
  std::optional<int> id;       // nothing for a separator
  bool isEnabled = true;       // false: greyed
  bool isChecked = false;      // check mark shown
  std::optional<int> submenu;  // handle of a submenu
  std::string hotLetter;       // the character after "~", "" when none
  int hotPos = 0;              // 1-based position of the hot letter in `text`, 0 when none
  rt::base::Value action;      // NIL: plain entry; the toggle action; the submenu opener
  rt::base::Value cargo;       // the toggle's block
};

// One drop-down menu and its title on the bar.
struct MenuPopup {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  int width = 0;                     // length of the longest entry text
  std::vector<KeyBinding> keys;      // keys of the open menu
  std::optional<int> currentPrompt;  // 1-based position of the highlighted entry
  std::vector<MenuPrompt> prompts;
  std::string titleText;  // " title " without "~"
  int titleRow = 0;
  int titleCol = 0;
  std::string hotLetter;
  int hotPos = 0;                         // 1-based position in titleText, 0 when none
  rt::base::Value activateBlock;          // opens the menu (MENUACTIVATE)
  std::optional<int> menuRequest;         // kept for callers; nothing reads it
  std::optional<int> bar;                 // handle of the owning bar
  std::optional<std::string> savedCells;  // the cells under the open box
};

// The menu bar.
struct MenuBar {
  std::vector<KeyBinding> outerKeys;  // F10, the menus' Alt keys, the quick keys
  std::vector<KeyBinding> innerKeys;  // Left, Right, Enter, Esc, default, the title letters
  std::optional<int> currentMenu;     // 1-based position in `menus` of the highlighted title
  std::vector<int> menus;             // menu handles in bar order
  std::vector<std::string> colours;   // normal, hot letter, highlight, greyed, greyed highlight
  int frameStyle = 1;                 // 1 single line, 2 double line, other: no frame
  std::optional<int> request;
  int choice = kNoChoice;
  // Whether the latest activation ended by executing a plain entry (its id is `choice`).
  bool entryChosen = false;
};

// The record behind a handle, or nullptr for a handle that was never given. Pointers stay
// valid for the whole run (records are never removed).
MenuBar* BarRecord(int bar);
MenuPopup* MenuRecord(int menu);

// --- Building ---
// A new bar; `colours` (split at ",") replaces the default colours "N/BG,R/BG,W+/R,W/BG,W/R"
// (monochrome "N/W,U/W,U/W,N/W,W/N"). Its outer keys start with F10 (highlight the first
// title), its inner keys with Left, Right, Enter, Esc and a default that rings the bell.
int BARNEW(std::optional<std::string_view> colours = std::nullopt);
// A new menu titled `title` ("~" before the hot letter), with the fixed keys Up, Down, Enter,
// Left, Right, Esc and the bell default.
int MENUNEW(std::string_view title);
// Appends a plain entry (no action: choosing it records its id) or, with `action`, an entry
// that evaluates action(menu, id, NIL). Its hot letter's upper case becomes a key of the menu.
// Returns the menu; an unknown menu handle changes nothing.
int PROMPTADD(int menu, int id, std::string_view text, rt::base::Value action = {});
// Appends a separator (greyed, no id, no key).
int PROMPTADDLINE(int menu);
// Appends a check toggle: choosing it flips the mark and evaluates `block` with the new state.
int PROMPTADDTOGGLE(int menu, int id, std::string_view text, rt::base::Value block);
// Appends an entry that opens `submenu` beside the menu's box; its text and hot letter come
// from the submenu's title.
int PROMPTADDSUB(int menu, int id, int submenu);
// Adds `menu` to `bar`: its Alt letter becomes an outer key and its hot letter an inner key,
// both highlighting its title and opening it. Returns the bar.
int MENUADD(int bar, int menu);
// Makes `key` an outer key of `bar` that executes entry `id` of `menu` as if chosen in the
// open menu (nothing when the menu has no such entry). Keys added earlier win: a quick key of
// the same code as a menu's Alt key never fires. Returns the menu.
int PROMPTQUICKKEY(int bar, int menu, int id, int key);
// Replaces the action of entry `id`. Returns the menu.
int PROMPTACTION(int menu, int id, rt::base::Value action);

// --- Entry state (the first entry with that id; an id not there changes nothing and the
// queries give false). The screen shows a change the next time the menu is drawn. ---
void PROMPTENABLE(int menu, int id);
void PROMPTGRAY(int menu, int id);
void PROMPTCHECK(int menu, int id);
void PROMPTUNCHECK(int menu, int id);
bool PROMPTISENABLED(int menu, int id);
bool PROMPTISCHECKED(int menu, int id);

// The Alt key code of a letter (either case), 0 for anything else.
int AltKeyOf(std::string_view letter);

// ACOMP(list, better, first, count): starting with the list's first element as the winner w,
// every element x of positions first..first+count-1 (1-based, clipped to the list) replaces
// w when better(x, w). Returns the winner, nullptr for an empty list.
template <class T, class Better>
const T* ACOMP(const std::vector<T>& list, Better better, int first = 1,
               std::optional<int> count = std::nullopt) {
  if (list.empty()) {
    return nullptr;
  }
  const T* winner = &list.front();
  const int size = static_cast<int>(list.size());
  const int last = count ? first + *count - 1 : size;
  for (int i = first < 1 ? 1 : first; i <= last && i <= size; ++i) {
    if (better(list[i - 1], *winner)) {
      winner = &list[i - 1];
    }
  }
  return winner;
}

// Forgets every bar and menu, the exit block and the installed bar (tests). Key handlers
// installed by BARINSTALL are not touched.
void ResetMenusForTesting();

}  // namespace tavix::lib::omenu

#endif  // TAVIX_LIB_OMENU_MENU_H_
