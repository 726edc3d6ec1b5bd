// Shared inside lib/omenu: the module tables and the steps the key bindings perform.
#ifndef TAVIX_LIB_OMENU_MENU_INTERNAL_H_
#define TAVIX_LIB_OMENU_MENU_INTERNAL_H_

#include <deque>
#include <optional>
#include <span>

#include "lib/omenu/menu.h"
#include "rt/base/value.h"

namespace tavix::lib::omenu::internal {

// The module state. Deques keep references to records valid while new ones are added.
struct Tables {
  std::deque<MenuBar> bars;
  std::deque<MenuPopup> menus;
  rt::base::Value exit_block;
  std::optional<int> installed_bar;
  // The handlers BARINSTALL replaced: key and previous evaluator (NIL when none).
  std::vector<std::pair<int, rt::base::Value>> replaced;
};
Tables& tables();

// A binding that runs `fn` (arguments ignored).
KeyBinding Bind(std::optional<int> key, std::function<void()> fn);
// Looks `key` up in `keys` (a-z count as A-Z): the first binding with that key fires, else
// the first default binding. Returns false when nothing fired.
bool LookUp(std::span<const KeyBinding> keys, int key);

// Writes the bell character as line output when the bell setting is on.
void RingBell();

// Steps of the bar: highlight a title (nullopt: none), move the highlight, open the highlighted
// menu (its activate block).
void SetCurrentTitle(int bar, std::optional<int> position);
void MoveTitle(int bar, int step);
void OpenCurrentMenu(int bar);

// Steps of an open menu.
void MoveEntry(int menu, int step);
void ExecuteEntry(int menu, int position);
void LeaveMenu(int menu, int request);
void EscapeMenu(int menu);

// Drawing pieces (draw.cc).
void DrawTitle(const MenuBar& bar, int position);
void DrawEntry(const MenuPopup& menu, int position);
void EraseMenu(MenuPopup& menu);

}  // namespace tavix::lib::omenu::internal

#endif  // TAVIX_LIB_OMENU_MENU_INTERNAL_H_
