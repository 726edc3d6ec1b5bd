// The activation loops of the bar and of an open menu, the steps their key bindings take, and
// the bar's outer keys as global key handlers.
#include "lib/omenu/activate.h"

#include <algorithm>
#include <utility>

#include "lib/omenu/menu_internal.h"
#include "rt/base/settings.h"
#include "rt/term/input.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"

namespace tavix::lib::omenu {

namespace base = rt::base;
namespace term = rt::term;
using base::Value;

namespace internal {

namespace {

// A prompt with no id whose text is exactly this one character counts as a separator. MoveEntry
// steps over such prompts.
bool IsSeparator(const MenuPrompt& p) { return !p.id && p.text == "\xC4"; }

// Writes `text` as line output: a line break and the text, on the screen while the console
// setting is on. The console shows the bell character by sounding the terminal's bell.
void LineOutput(std::string_view text) {
  if (!base::settings().console) {
    return;
  }
  // The cursor first moves to column 0 of the next row. After that, each bell character in `text`
  // sounds the tone once.
  term::SETPOS(term::ROW() + 1, 0);
  for (char c : text) {
    if (c == '\a') {
      term::TONE(0, 0);
    }
  }
}

// Makes `position` the menu's current entry, redrawing the two entries that change while the
// box is open.
void SetCurrentEntry(MenuPopup& m, std::optional<int> position) {
  // Nothing is redrawn unless the entry really changed and the box is on screen (its cells saved).
  // The old entry is drawn before the new one, so it loses its highlight.
  const std::optional<int> old = std::exchange(m.currentPrompt, position);
  if (old == position || !m.savedCells) {
    return;
  }
  if (old) {
    DrawEntry(m, *old);
  }
  if (position) {
    DrawEntry(m, *position);
  }
}

}  // namespace

bool LookUp(std::span<const KeyBinding> keys, int key) {
  // Lower-case letters are folded to upper case, so a binding for 'Q' (81) also fires on 'q'
  // (113).
  if (key >= 'a' && key <= 'z') {
    key = key - 'a' + 'A';
  }
  auto fires =
      std::find_if(keys.begin(), keys.end(), [key](const KeyBinding& b) { return b.key == key; });
  // When no binding has the exact key, the first binding without a key acts as the catch-all.
  if (fires == keys.end()) {
    fires = std::find_if(keys.begin(), keys.end(),
                         [](const KeyBinding& b) { return !b.key.has_value(); });
  }
  if (fires == keys.end()) {
    return false;
  }
  // Copied: the block may change the list it came from.
  const KeyBinding binding = *fires;
  // True is returned for any matched binding, even one whose block is not a block. The block
  // receives the key alone when the binding has no args, otherwise the binding's args.
  if (binding.block.IsBlock()) {
    if (binding.args.empty()) {
      base::Eval(binding.block, {Value::Int(key)});
    } else {
      base::Eval(binding.block, std::span<const Value>(binding.args));
    }
  }
  return true;
}

void RingBell() {
  if (base::settings().bell) {
    LineOutput("\a");
  }
}

void SetCurrentTitle(int bar, std::optional<int> position) {
  MenuBar* b = BarRecord(bar);
  if (b == nullptr) {
    return;
  }
  // A position outside 1..menu count clears the current title; for example, 4 on a three-menu bar
  // deselects every title.
  if (position && (*position < 1 || static_cast<size_t>(*position) > b->menus.size())) {
    position.reset();
  }
  const std::optional<int> old = std::exchange(b->currentMenu, position);
  if (old == position) {
    return;
  }
  if (old) {
    DrawTitle(*b, *old);
  }
  if (position) {
    DrawTitle(*b, *position);
  }
}

void MoveTitle(int bar, int step) {
  MenuBar* b = BarRecord(bar);
  if (b == nullptr || b->menus.empty() || !b->currentMenu) {
    return;
  }
  const int n = static_cast<int>(b->menus.size());
  // With 3 menus, current 3 and step +1, next is 4. That becomes 1 when wrap is set, otherwise it
  // stays 3. The same applies at the low end.
  int next = *b->currentMenu + step;
  if (next > n) {
    next = base::settings().wrap ? 1 : n;
  } else if (next < 1) {
    next = base::settings().wrap ? n : 1;
  }
  SetCurrentTitle(bar, next);
}

void OpenCurrentMenu(int bar) {
  const MenuBar* b = BarRecord(bar);
  if (b == nullptr || !b->currentMenu) {
    return;
  }
  const MenuPopup* m = MenuRecord(b->menus[*b->currentMenu - 1]);
  if (m != nullptr && m->activateBlock.IsBlock()) {
    // The activate block is held in a local before it runs, because the block may change the menu
    // record.
    const Value block = m->activateBlock;
    base::Eval(block);
  }
}

void MoveEntry(int menu, int step) {
  MenuPopup* m = MenuRecord(menu);
  if (m == nullptr || m->prompts.empty()) {
    return;
  }
  const int n = static_cast<int>(m->prompts.size());
  // A menu with no current entry counts as being on entry 1.
  const int current = m->currentPrompt.value_or(1);
  int next = current;
  if (step < 0 && current <= 1) {
    next = base::settings().wrap ? n : current;
  } else if (step > 0 && current >= n) {
    next = base::settings().wrap ? 1 : current;
  } else {
    next = current + step;
    // Separators are skipped in the direction of the step. With [A, separator, B], current 1 and
    // step +1, the result is 3.
    while (next >= 1 && next <= n && IsSeparator(m->prompts[next - 1])) {
      next += step;
    }
    if (next < 1 || next > n) {
      next = current;  // only separators that way
    }
  }
  SetCurrentEntry(*m, next);
}

void ExecuteEntry(int menu, int position) {
  MenuPopup* m = MenuRecord(menu);
  if (m == nullptr || position < 1 || static_cast<size_t>(position) > m->prompts.size()) {
    return;
  }
  // The entry becomes current even when it is disabled, and the prompt is copied before its action
  // can alter the menu.
  SetCurrentEntry(*m, position);
  const MenuPrompt entry = m->prompts[position - 1];  // the action may change the menu
  if (!entry.isEnabled) {
    return;
  }
  const std::optional<int> bar = m->bar;
  if (entry.action.IsNil()) {
    const Value exit_block = tables().exit_block;  // held: it may post another
    if (exit_block.IsBlock()) {
      base::Eval(exit_block);
    }
    // Only a nil action records a choice: the exit block runs first, then the entry's id becomes
    // the bar's choice and marks the entry as chosen.
    if (bar && entry.id) {
      BARMENUCHOICE(*bar, *entry.id);
      BarRecord(*bar)->entryChosen = true;
    }
  } else if (entry.action.IsBlock()) {
    base::Eval(entry.action,
               {Value::Int(menu), entry.id ? Value::Int(*entry.id) : Value(), entry.cargo});
  }
  // Whatever the action did, the bar is told to end and its title is cleared, so both
  // MENUACTIVATE's and BARACTIVATE's loops stop.
  if (bar) {
    if (MenuBar* b = BarRecord(*bar)) {
      b->request = request::kEnd;
    }
    SetCurrentTitle(*bar, std::nullopt);
  }
}

void LeaveMenu(int menu, int req) {
  const MenuPopup* m = MenuRecord(menu);
  if (m != nullptr && m->bar) {
    // The request given here, such as kLeft or kRight, is what BARACTIVATE's loop acts on next
    // once the menu's loop sees a request other than kTitle.
    BarRecord(*m->bar)->request = req;
  }
}

void EscapeMenu(int menu) {
  MenuPopup* m = MenuRecord(menu);
  if (m == nullptr) {
    return;
  }
  SetCurrentEntry(*m, std::nullopt);
  if (m->bar) {
    SetCurrentTitle(*m->bar, std::nullopt);
    BarRecord(*m->bar)->request = request::kEnd;
  }
}

}  // namespace internal

// The bar is driven as a state machine over `request`, which key-binding blocks change. Outer keys
// are read while no menu is open and inner keys while a title is selected, and any unknown or
// empty request ends the loop. The returned choice is not reset, so it may come from an earlier
// activation; ChosenEntry tells the two apart.
int BARACTIVATE(int bar, std::optional<int> first_key) {
  MenuBar* b = BarRecord(bar);
  if (b == nullptr) {
    return kNoChoice;
  }
  b->currentMenu.reset();
  b->entryChosen = false;
  BARDISPLAY(bar);
  b->request = request::kWaitOuter;
  if (first_key && !internal::LookUp(b->outerKeys, *first_key)) {
    b->request = request::kEnd;
  }
  while (b->request != request::kEnd) {
    switch (b->request.value_or(request::kEnd)) {
      case request::kWaitOuter:
        internal::LookUp(b->outerKeys, term::INKEY(0));
        break;
      case request::kTitle:
        internal::LookUp(b->innerKeys, term::INKEY(0));
        break;
      case request::kRight:
      case request::kLeft: {
        // The request is set to kTitle before the menu opens, so that MENUACTIVATE, or a block it
        // runs, can overwrite it with the next step.
        const int step = b->request == request::kRight ? 1 : -1;
        b->request = request::kTitle;
        internal::MoveTitle(bar, step);
        internal::OpenCurrentMenu(bar);
        break;
      }
      default:
        b->request = request::kEnd;
        break;
    }
  }
  return b->choice;
}

std::optional<int> ChosenEntry(int bar) {
  const MenuBar* b = BarRecord(bar);
  // The choice is reported only when an entry was picked in the latest activation, because
  // BARACTIVATE clears entryChosen.
  return b != nullptr && b->entryChosen ? std::optional<int>(b->choice) : std::nullopt;
}

int BARMENUCHOICE(int bar, std::optional<int> id) {
  MenuBar* b = BarRecord(bar);
  if (b == nullptr) {
    return kNoChoice;
  }
  if (id) {
    b->choice = *id;
  }
  return b->choice;
}

void MENUACTIVATE(int menu) {
  MenuPopup* m = MenuRecord(menu);
  MenuBar* b = m != nullptr && m->bar ? BarRecord(*m->bar) : nullptr;
  if (b == nullptr) {
    return;
  }
  // The menu always opens on its first entry and keeps reading keys until some binding changes the
  // bar's request away from kTitle.
  m->currentPrompt = 1;
  b->request = request::kTitle;
  MENUDISPLAY(menu);
  const int row = term::ROW();
  const int col = term::COL();
  std::optional<int> shape;
  // The cursor is hidden only while it would sit inside the box, and its shape is restored after
  // the box is erased.
  if (row >= m->top && row <= m->bottom && col >= m->left && col <= m->right) {
    shape = term::SETCURSOR(0);
  }
  while (b->request == request::kTitle) {
    internal::LookUp(m->keys, term::INKEY(0));
  }
  internal::EraseMenu(*m);
  if (shape) {
    term::SETCURSOR(*shape);
  }
}

int BARINSTALL(int bar) {
  const MenuBar* b = BarRecord(bar);
  if (b == nullptr) {
    return bar;
  }
  // Only one bar is installed at a time; installing another first restores the keys of the
  // previous one.
  if (internal::tables().installed_bar) {
    BARDEINSTALL(*internal::tables().installed_bar);
  }
  auto& replaced = internal::tables().replaced;
  for (const KeyBinding& binding : b->outerKeys) {
    if (!binding.key || *binding.key == 0) {
      continue;
    }
    const int key = *binding.key;
    if (std::any_of(replaced.begin(), replaced.end(),
                    [key](const auto& r) { return r.first == key; })) {
      continue;  // a later binding of the same key never fires
    }
    // The handler looks up the installed bar when the key is pressed rather than capturing `bar`,
    // and the previous handler is saved so it can be restored.
    Value handler = base::MakeBlock([key](std::span<const Value>) {
      if (const std::optional<int> installed = internal::tables().installed_bar) {
        BARACTIVATE(*installed, key);
      }
      return Value();
    });
    replaced.emplace_back(key, term::SETKEY(key, std::move(handler)));
  }
  internal::tables().installed_bar = bar;
  return bar;
}

int BARDEINSTALL(int bar) {
  if (internal::tables().installed_bar != bar) {
    return bar;
  }
  auto& replaced = internal::tables().replaced;
  // Handlers are restored from the last saved to the first; the key table is then empty again and
  // no bar is installed.
  for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
    term::SETKEY(it->first, it->second);
  }
  replaced.clear();
  internal::tables().installed_bar.reset();
  return bar;
}

std::optional<int> InstalledBar() { return internal::tables().installed_bar; }

Value POSTEXITBLOCK(Value block) {
  // Passing anything but a block clears the exit block. The previous exit block is returned.
  if (!block.IsBlock()) {
    block = Value();
  }
  return std::exchange(internal::tables().exit_block, std::move(block));
}

}  // namespace tavix::lib::omenu
