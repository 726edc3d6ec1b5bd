// Building bars and menus: the module tables, the records' key lists and the entry flags.
#include "lib/omenu/menu.h"

#include <cctype>
#include <string>
#include <utility>

#include "lib/omenu/activate.h"
#include "lib/omenu/menu_internal.h"
#include "lib/win/display.h"
#include "lib/win/palette.h"
#include "rt/term/keys.h"

namespace tavix::lib::omenu {

namespace base = rt::base;
using base::Value;
using internal::Bind;
using internal::EscapeMenu;
using internal::ExecuteEntry;
using internal::LeaveMenu;
using internal::MoveEntry;
using internal::MoveTitle;
using internal::OpenCurrentMenu;
using internal::RingBell;
using internal::SetCurrentTitle;
using internal::tables;
using rt::term::key::kDown;
using rt::term::key::kEnter;
using rt::term::key::kEsc;
using rt::term::key::kF10;
using rt::term::key::kLeft;
using rt::term::key::kRight;
using rt::term::key::kUp;

namespace {

constexpr char kSeparator[] = "\xC4";  // ─
constexpr char kSubmenuMark = '\x10';  // ►

// `text` with every "~" removed, and the 1-based position of the first "~" (0 when none) with
// the character after it.
struct HotText {
  std::string text;
  int hotPos = 0;
  std::string hotLetter;
};
// Only the first "~" sets the hot position and letter, but every "~" is dropped from the text.
// MENUNEW wraps "~File" as " ~File ", which gives text " File ", hotPos 2 and hotLetter "F".
HotText ParseHot(std::string_view text) {
  HotText h;
  const size_t tilde = text.find('~');
  if (tilde != std::string_view::npos) {
    // Once the tilde is removed, the letter after it moves into the tilde's slot, so its 1-based
    // position in the stripped text is tilde + 1. For example, "  dum~P ntx" has its tilde at
    // index 5, so hotPos is 6 in "  dumP ntx".
    h.hotPos = static_cast<int>(tilde) + 1;
    // A trailing "~" leaves hotLetter empty because substr at the end yields "". HotKey then gives
    // 0 and AltKeyOf gives 0.
    h.hotLetter = std::string(text.substr(tilde + 1, 1));
  }
  for (char c : text) {
    if (c != '~') {
      h.text += c;
    }
  }
  return h;
}

// The key code of a hot letter in upper case; 0 (a code no key produces) when there is none.
int HotKey(const std::string& letter) {
  if (letter.empty()) {
    return 0;
  }
  const auto c = static_cast<unsigned char>(letter[0]);
  // Only ASCII a-z are folded; any other byte is returned as its own code. For example, "x" gives
  // 'X', which matches the menu key 'X' that the test expects for "E~xit".
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// The first entry of `menu` with that id, or nullptr.
MenuPrompt* FindEntry(int menu, int id) {
  MenuPopup* m = MenuRecord(menu);
  if (m == nullptr) {
    return nullptr;
  }
  // Separators carry no id, and an empty optional never equals an int, so they never match. With
  // duplicate ids, only the first entry is reachable.
  for (MenuPrompt& p : m->prompts) {
    if (p.id == id) {
      return &p;
    }
  }
  return nullptr;
}

// Appends an entry and the menu key of its hot letter, which makes it current and executes it.
void AppendEntry(int menu, MenuPrompt p) {
  MenuPopup* m = MenuRecord(menu);
  if (m == nullptr) {
    return;
  }
  // The key is read before `p` is moved into the list.
  const int key = HotKey(p.hotLetter);
  m->prompts.push_back(std::move(p));
  // This is the 1-based position of the entry just appended, fixed when the lambda is bound.
  // Separators also take positions, so in the sample's File menu, "Print" is position 4 even
  // though its key is keys[9].
  const int position = static_cast<int>(m->prompts.size());
  // An entry without a hot letter still gets a binding, with key 0. That keeps one key per
  // non-separator entry after the seven fixed keys of MENUNEW.
  m->keys.push_back(Bind(key, [menu, position] { internal::ExecuteEntry(menu, position); }));
}

// The toggle action, evaluated with (menu, id, cargo): flips the mark, then tells the cargo.
Value ToggleAction() {
  // One static block serves every toggle. The entry is found from the (menu, id) arguments when it
  // runs, so it always flips the first entry with that id.
  static const Value block = base::MakeBlock([](std::span<const Value> args) {
    // When the menu or id arguments are missing or are not numbers, the call does nothing and
    // returns NIL.
    if (args.size() < 2 || !args[0].IsNumber() || !args[1].IsNumber()) {
      return Value();
    }
    MenuPrompt* p = FindEntry(static_cast<int>(args[0].number().AsDouble()),
                              static_cast<int>(args[1].number().AsDouble()));
    if (p == nullptr) {
      return Value();
    }
    // The mark is flipped before the cargo block runs, so the block receives the new state.
    p->isChecked = !p->isChecked;
    const bool state = p->isChecked;
    if (args.size() > 2 && args[2].IsBlock()) {
      base::Eval(args[2], {Value(state)});
    }
    return Value(state);
  });
  return block;
}

// The member pointer picks which flag to set, so one lookup serves enable, grey, check and
// uncheck.
void SetFlag(int menu, int id, bool MenuPrompt::*flag, bool on) {
  if (MenuPrompt* p = FindEntry(menu, id)) {
    p->*flag = on;
  }
}

}  // namespace

namespace internal {

Tables& tables() {
  static Tables t;
  return t;
}

KeyBinding Bind(std::optional<int> key, std::function<void()> fn) {
  // The binding's args stay empty, so whatever the block is evaluated with is ignored. It always
  // returns NIL.
  return KeyBinding{key,
                    base::MakeBlock([fn = std::move(fn)](std::span<const Value>) {
                      fn();
                      return Value();
                    }),
                    {}};
}

}  // namespace internal

MenuBar* BarRecord(int bar) {
  auto& bars = tables().bars;
  // Handles are 1-based positions in the deque. Zero, negative values and anything beyond the size
  // give nullptr; with two bars, handle 3 is nullptr.
  return bar >= 1 && static_cast<size_t>(bar) <= bars.size() ? &bars[bar - 1] : nullptr;
}

MenuPopup* MenuRecord(int menu) {
  auto& menus = tables().menus;
  return menu >= 1 && static_cast<size_t>(menu) <= menus.size() ? &menus[menu - 1] : nullptr;
}

int BARNEW(std::optional<std::string_view> colours) {
  // The handle is taken before the push, so it equals the position the record is about to get. The
  // lambdas capture the handle, not a pointer, and look the record up each time they fire.
  const int h = static_cast<int>(tables().bars.size()) + 1;
  MenuBar b;
  if (colours) {
    b.colours = win::LIST2ARRAY(*colours);
  } else {
    b.colours = win::LIST2ARRAY(win::palette::kMenuBar.Pick());
  }
  // Resizing pads missing positions with "" and cuts extra ones. "W/B,GR+/B" becomes
  // {"W/B","GR+/B","","",""}.
  b.colours.resize(5);  // missing positions: the current colour
  // F10 only highlights the first title and sets the request. Unlike MENUADD's keys, it does not
  // open the menu.
  b.outerKeys.push_back(Bind(kF10, [h] {
    SetCurrentTitle(h, 1);
    BarRecord(h)->request = request::kTitle;
  }));
  // The default binding sits at index 4. MENUADD appends the title letters after it; that is
  // harmless because LookUp tries keyed bindings before the first default.
  b.innerKeys = {
      Bind(kLeft, [h] { MoveTitle(h, -1); }),
      Bind(kRight, [h] { MoveTitle(h, 1); }),
      Bind(kEnter, [h] { OpenCurrentMenu(h); }),
      Bind(kEsc,
           [h] {
             SetCurrentTitle(h, std::nullopt);
             BarRecord(h)->request = request::kWaitOuter;
           }),
      Bind(std::nullopt, RingBell),
  };
  tables().bars.push_back(std::move(b));
  return h;
}

int MENUNEW(std::string_view title) {
  const int h = static_cast<int>(tables().menus.size()) + 1;
  // The title is padded with one blank on each side before parsing, so hotPos counts the leading
  // blank.
  const HotText hot = ParseHot(" " + std::string(title) + " ");
  MenuPopup m;
  m.titleText = hot.text;
  m.hotPos = hot.hotPos;
  m.hotLetter = hot.hotLetter;
  // These seven keys always come first; each entry's hot-letter key follows from index 7.
  m.keys = {
      Bind(kUp, [h] { MoveEntry(h, -1); }),
      Bind(kDown, [h] { MoveEntry(h, 1); }),
      Bind(kEnter, [h] { ExecuteEntry(h, MenuRecord(h)->currentPrompt.value_or(0)); }),
      Bind(kLeft, [h] { LeaveMenu(h, request::kLeft); }),
      Bind(kRight, [h] { LeaveMenu(h, request::kRight); }),
      Bind(kEsc, [h] { EscapeMenu(h); }),
      Bind(std::nullopt, RingBell),
  };
  m.activateBlock = base::MakeBlock([h](std::span<const Value>) {
    MENUACTIVATE(h);
    return Value();
  });
  tables().menus.push_back(std::move(m));
  return h;
}

int PROMPTADD(int menu, int id, std::string_view text, Value action) {
  // The two leading blanks are part of `text` and of hotPos. The sample draws the check mark in
  // the first blank.
  const HotText hot = ParseHot("  " + std::string(text));
  MenuPrompt p;
  p.text = hot.text;
  p.hotPos = hot.hotPos;
  p.hotLetter = hot.hotLetter;
  p.id = id;
  p.action = std::move(action);
  AppendEntry(menu, std::move(p));
  return menu;
}

// A separator skips AppendEntry, so it gets no key. It still takes a position, which shifts the
// positions of later entries.
int PROMPTADDLINE(int menu) {
  if (MenuPopup* m = MenuRecord(menu)) {
    MenuPrompt p;
    p.text = kSeparator;
    p.isEnabled = false;
    m->prompts.push_back(std::move(p));
  }
  return menu;
}

int PROMPTADDTOGGLE(int menu, int id, std::string_view text, Value block) {
  PROMPTADD(menu, id, text, ToggleAction());
  if (MenuRecord(menu) != nullptr) {
    // back() is the entry PROMPTADD has just appended. The guard skips the assignment when the
    // menu handle is unknown, because then nothing was appended.
    MenuRecord(menu)->prompts.back().cargo = std::move(block);
  }
  return menu;
}

int PROMPTADDSUB(int menu, int id, int submenu) {
  const MenuPopup* sub = MenuRecord(submenu);
  // The submenu must already exist; otherwise nothing is appended.
  if (sub == nullptr) {
    return menu;
  }
  MenuPrompt p;
  p.text = kSubmenuMark + sub->titleText;
  // The mark adds one character before the title, so the hot position moves by one. A title hotPos
  // of 2 becomes 3, and 0 stays 0.
  p.hotPos = sub->hotPos > 0 ? sub->hotPos + 1 : 0;
  p.hotLetter = sub->hotLetter;
  p.id = id;
  p.submenu = submenu;
  // Everything is looked up by handle when the entry is chosen. The box opens at the entry's row,
  // which is set when the parent is drawn, one column right of the parent's right edge, and on the
  // parent's bar.
  p.action = base::MakeBlock([menu, id, submenu](std::span<const Value>) {
    const MenuPopup* parent = MenuRecord(menu);
    MenuPrompt* entry = FindEntry(menu, id);
    MenuPopup* box = MenuRecord(submenu);
    if (parent != nullptr && entry != nullptr && box != nullptr) {
      box->top = entry->row;
      box->left = parent->right + 1;
      box->bar = parent->bar;
      MENUACTIVATE(submenu);
    }
    return Value();
  });
  AppendEntry(menu, std::move(p));
  return menu;
}

int MENUADD(int bar, int menu) {
  MenuBar* b = BarRecord(bar);
  MenuPopup* m = MenuRecord(menu);
  if (b == nullptr || m == nullptr) {
    return bar;
  }
  // The position is 1-based in bar order and is bound into both keys. With no hot letter, both
  // keys are 0, a code no key produces.
  m->bar = bar;
  b->menus.push_back(menu);
  const int position = static_cast<int>(b->menus.size());
  auto open = [bar, position] {
    internal::SetCurrentTitle(bar, position);
    BarRecord(bar)->request = request::kTitle;
    internal::OpenCurrentMenu(bar);
  };
  b->outerKeys.push_back(Bind(AltKeyOf(m->hotLetter), open));
  b->innerKeys.push_back(Bind(HotKey(m->hotLetter), open));
  return bar;
}

int PROMPTQUICKKEY(int bar, int menu, int id, int key) {
  MenuBar* b = BarRecord(bar);
  MenuPopup* m = MenuRecord(menu);
  if (b == nullptr || m == nullptr) {
    return menu;
  }
  // The position counts separators, so it matches the 1-based position ExecuteEntry uses. Only the
  // first entry with the id is bound.
  for (size_t i = 0; i < m->prompts.size(); ++i) {
    if (m->prompts[i].id == id) {
      const int position = static_cast<int>(i) + 1;
      b->outerKeys.push_back(
          Bind(key, [menu, position] { internal::ExecuteEntry(menu, position); }));
      break;
    }
  }
  return menu;
}

int PROMPTACTION(int menu, int id, Value action) {
  if (MenuPrompt* p = FindEntry(menu, id)) {
    p->action = std::move(action);
  }
  return menu;
}

void PROMPTENABLE(int menu, int id) { SetFlag(menu, id, &MenuPrompt::isEnabled, true); }
void PROMPTGRAY(int menu, int id) { SetFlag(menu, id, &MenuPrompt::isEnabled, false); }
void PROMPTCHECK(int menu, int id) { SetFlag(menu, id, &MenuPrompt::isChecked, true); }
void PROMPTUNCHECK(int menu, int id) { SetFlag(menu, id, &MenuPrompt::isChecked, false); }

bool PROMPTISENABLED(int menu, int id) {
  const MenuPrompt* p = FindEntry(menu, id);
  return p != nullptr && p->isEnabled;
}

bool PROMPTISCHECKED(int menu, int id) {
  const MenuPrompt* p = FindEntry(menu, id);
  return p != nullptr && p->isChecked;
}

int AltKeyOf(std::string_view letter) {
  // Anything other than exactly one alphabetic character gives 0, for example "" or "1".
  if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
    return 0;
  }
  return rt::term::key::AltChar(letter[0]);
}

// Fresh tables make handles start again at 1.
void ResetMenusForTesting() { tables() = internal::Tables{}; }

}  // namespace tavix::lib::omenu
