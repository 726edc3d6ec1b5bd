#include "app/menu_bar.h"

#include <span>

#include "app/links.h"
#include "lib/omenu/menu.h"
#include "rt/base/settings.h"
#include "rt/base/value.h"

namespace tavix::app {

namespace base = rt::base;
namespace omenu = lib::omenu;

namespace {

MenuHandles& handles() {
  static MenuHandles h;
  return h;
}

// A toggle that keeps a setting: checked when the setting is on now.
void AddSettingToggle(int menu, int id, const char* text, bool base::Settings::*setting) {
  omenu::PROMPTADDTOGGLE(menu, id, text,
                         base::MakeBlock([setting](std::span<const base::Value> args) {
                           if (!args.empty() && args[0].IsLogical()) {
                             base::settings().*setting = args[0].logical();
                           }
                           return base::Value();
                         }));
  if (base::settings().*setting) {
    omenu::PROMPTCHECK(menu, id);
  }
}

void BuildFileMenu(int m) {
  omenu::PROMPTADD(m, 10, "~Dbf select");
  omenu::PROMPTADD(m, 11, "~Ntx select");
  omenu::PROMPTADD(m, 12, "dum~P ntx");
  omenu::PROMPTADD(m, 13, "~Browse dbf");
  omenu::PROMPTADD(m, 15, "co~Mparazione struttura dbf  ");
  omenu::PROMPTADDLINE(m);
  omenu::PROMPTADD(m, 14, "~Print  Alt-P");
  omenu::PROMPTADDLINE(m);
  omenu::PROMPTADD(m, 16, "~hbRun");
  omenu::PROMPTADD(m, 0, "E~xit   Alt-X");
  omenu::PROMPTGRAY(m, 12);
  omenu::PROMPTGRAY(m, 13);
}

void BuildOtherMenus(const MenuHandles& h) {
  omenu::PROMPTADD(h.HEDITMENU, 20, "~Crea FILE.DBF e FILE.PRG");
  omenu::PROMPTADD(h.HEDITMENU, 21, "~Allineamento archivi in base a FILE.DBF");
  omenu::PROMPTADD(h.HEDITMENU, 22, "~Bug pentium");
  omenu::PROMPTADD(h.HRDDMENU, 30, "~Ntx    Alt-X");
  AddSettingToggle(h.HSETMENU, 40, "~Bell", &base::Settings::bell);
  AddSettingToggle(h.HSETMENU, 41, "~Wrap", &base::Settings::wrap);
  AddSettingToggle(h.HSETMENU, 42, "~Confirm  ", &base::Settings::confirm);
  omenu::PROMPTADD(h.HNETMENU, 70, "~stress I/O disk");
  omenu::PROMPTADD(h.HNETMENU, 71, "Test sul blocco dei file");
  omenu::PROMPTADD(h.HNETMENU, 72, "Test su OPLOCK per Samba");
  omenu::PROMPTADD(h.HNETMENU, 73, "Crea file da xxxbyte");
  omenu::PROMPTADD(h.HPRINTMENU, 50, "~Custom");
  omenu::PROMPTADD(h.HPRINTMENU, 51, "~Epson");
  omenu::PROMPTADD(h.HPRINTMENU, 52, "~Ibm 42xx");
  omenu::PROMPTADD(h.HPRINTMENU, 53, "~Fujtsu DM2100");
  omenu::PROMPTADD(h.HPRINTMENU, 54, "~Hp laser II,III,IV");
  omenu::PROMPTADD(h.HCPMENU, 80, "Test su Code Page");
  omenu::PROMPTADD(h.HHELPMENU, 60, "~Help Alt-H");
  omenu::PROMPTADD(h.HHELPMENU, 61, "c~Olori");
  omenu::PROMPTADD(h.HHELPMENU, 62, "~Speed PC");
}

}  // namespace

const MenuHandles& Menus() { return handles(); }

void CREATEBAR() {
  MenuHandles& h = handles();
  h.HBAR = omenu::BARNEW();
  h.HFILEMENU = omenu::MENUNEW("~File");
  h.HEDITMENU = omenu::MENUNEW("~Edit");
  h.HRDDMENU = omenu::MENUNEW("~Rdd");
  h.HSETMENU = omenu::MENUNEW("~Toggles");
  h.HNETMENU = omenu::MENUNEW("~Network");
  h.HPRINTMENU = omenu::MENUNEW("~Print");
  h.HCPMENU = omenu::MENUNEW("~Language");
  h.HHELPMENU = omenu::MENUNEW("~Help");
  BuildFileMenu(h.HFILEMENU);
  BuildOtherMenus(h);
  for (int menu : {h.HFILEMENU, h.HEDITMENU, h.HRDDMENU, h.HSETMENU, h.HNETMENU, h.HPRINTMENU,
                   h.HCPMENU, h.HHELPMENU}) {
    omenu::MENUADD(h.HBAR, menu);
  }
  omenu::PROMPTQUICKKEY(h.HBAR, h.HFILEMENU, 14, 281);  // Alt-P
  omenu::PROMPTQUICKKEY(h.HBAR, h.HFILEMENU, 0, 301);   // Alt-X
  omenu::PROMPTQUICKKEY(h.HBAR, h.HHELPMENU, 60, 291);  // Alt-H
}

void AfterDbfSelect() {
  const int file = Menus().HFILEMENU;
  if (!links().table_open()) {
    omenu::PROMPTGRAY(file, 13);
    return;
  }
  omenu::PROMPTENABLE(file, 13);
  omenu::PROMPTENABLE(file, 14);
  omenu::PROMPTGRAY(file, 12);
}

void AfterNtxSelect() {
  const int file = Menus().HFILEMENU;
  if (!links().table_open()) {
    omenu::PROMPTGRAY(file, 13);
    omenu::PROMPTGRAY(file, 14);
    if (links().selected_indexes() != 0) {
      omenu::PROMPTENABLE(file, 12);
    }
    return;
  }
  omenu::PROMPTENABLE(file, 13);
  omenu::PROMPTENABLE(file, 14);
  omenu::PROMPTGRAY(file, 12);
}

}  // namespace tavix::app
