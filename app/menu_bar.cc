/*
 * Builds the menu bar into one set of handles and keeps the File entries' enabled state in step
 * with the open table. CREATEBAR creates the bar and eight menus, fills them, attaches them in
 * order and binds the quick keys. Menus() exposes the handles that AfterDbfSelect and
 * AfterNtxSelect read, so those two must run after CREATEBAR. Each toggle entry carries a block
 * that writes through a member pointer into the shared settings, so choosing the entry changes the
 * setting itself. Calling CREATEBAR again overwrites every handle with new ones.
 */
#include "app/menu_bar.h"

#include <span>

#include "app/dispatch.h"
#include "app/links.h"
#include "lib/omenu/menu.h"
#include "rt/base/settings.h"
#include "rt/base/value.h"
#include "rt/term/keys.h"

namespace tavix::app {

namespace base = rt::base;
namespace omenu = lib::omenu;
namespace key = rt::term::key;

namespace {

// A function-local static, so the handles last for the whole run and stay 0 until CREATEBAR fills
// them.
MenuHandles& handles() {
  static MenuHandles h;
  return h;
}

// A toggle that keeps a setting: checked when the setting is on now.
void AddSettingToggle(int menu, int id, const char* text, bool base::Settings::*setting) {
  // The block stores a logical first argument into the chosen settings member; a missing or
  // non-logical argument leaves the setting as it was. Either way it returns an empty Value.
  omenu::PROMPTADDTOGGLE(menu, id, text,
                         base::MakeBlock([setting](std::span<const base::Value> args) {
                           if (!args.empty() && args[0].IsLogical()) {
                             base::settings().*setting = args[0].logical();
                           }
                           return base::Value();
                         }));
  // The check mark is set only here, from the setting's value when the bar is built.
  if (base::settings().*setting) {
    omenu::PROMPTCHECK(menu, id);
  }
}

// "~" marks an entry's hot letter. Dump and browse start greyed and stay so until AfterDbfSelect
// or AfterNtxSelect enables them.
void BuildFileMenu(int m) {
  omenu::PROMPTADD(m, kDbfSel, "~Dbf select");
  omenu::PROMPTADD(m, kNtxSel, "~Ntx select");
  omenu::PROMPTADD(m, kNtxDump, "dum~P ntx");
  omenu::PROMPTADD(m, kListTb, "~Browse dbf");
  omenu::PROMPTADD(m, kDbfChk, "co~Mparazione struttura dbf  ");
  omenu::PROMPTADDLINE(m);
  omenu::PROMPTADD(m, kDbfPrt, "~Print  Alt-P");
  omenu::PROMPTADDLINE(m);
  omenu::PROMPTADD(m, kHbRun, "~hbRun");
  omenu::PROMPTADD(m, kExit, "E~xit   Alt-X");
  omenu::PROMPTGRAY(m, kNtxDump);
  omenu::PROMPTGRAY(m, kListTb);
}

void BuildOtherMenus(const MenuHandles& h) {
  omenu::PROMPTADD(h.HEDITMENU, kStru5, "~Crea FILE.DBF e FILE.PRG");
  omenu::PROMPTADD(h.HEDITMENU, kAllinea, "~Allineamento archivi in base a FILE.DBF");
  omenu::PROMPTADD(h.HEDITMENU, kPentium, "~Bug pentium");
  omenu::PROMPTADD(h.HRDDMENU, kReset, "~Ntx    Alt-X");
  AddSettingToggle(h.HSETMENU, kToggleBell, "~Bell", &base::Settings::bell);
  AddSettingToggle(h.HSETMENU, kToggleWrap, "~Wrap", &base::Settings::wrap);
  AddSettingToggle(h.HSETMENU, kToggleConfirm, "~Confirm  ", &base::Settings::confirm);
  omenu::PROMPTADD(h.HNETMENU, kStress, "~stress I/O disk");
  omenu::PROMPTADD(h.HNETMENU, kBlocchi, "Test sul blocco dei file");
  omenu::PROMPTADD(h.HNETMENU, kOplock, "Test su OPLOCK per Samba");
  omenu::PROMPTADD(h.HNETMENU, kCreaFile, "Crea file da xxxbyte");
  omenu::PROMPTADD(h.HPRINTMENU, kCnfPrintCustom, "~Custom");
  omenu::PROMPTADD(h.HPRINTMENU, kCnfPrintEpson, "~Epson");
  omenu::PROMPTADD(h.HPRINTMENU, kCnfPrintIbm, "~Ibm 42xx");
  omenu::PROMPTADD(h.HPRINTMENU, kCnfPrintFujitsu, "~Fujtsu DM2100");
  omenu::PROMPTADD(h.HPRINTMENU, kCnfPrintHp, "~Hp laser II,III,IV");
  omenu::PROMPTADD(h.HCPMENU, kCodePage, "Test su Code Page");
  omenu::PROMPTADD(h.HHELPMENU, kMyHelp, "~Help Alt-H");
  omenu::PROMPTADD(h.HHELPMENU, kColori, "c~Olori");
  omenu::PROMPTADD(h.HHELPMENU, kPcInspect, "~Speed PC");
}

}  // namespace

const MenuHandles& Menus() { return handles(); }

// Every menu is created and filled before any of them is attached to the bar.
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
  // The order of this list is the left-to-right order on the bar; the layout test expects title
  // columns 1, 7, 13 and so on.
  for (int menu : {h.HFILEMENU, h.HEDITMENU, h.HRDDMENU, h.HSETMENU, h.HNETMENU, h.HPRINTMENU,
                   h.HCPMENU, h.HHELPMENU}) {
    omenu::MENUADD(h.HBAR, menu);
  }
  // Each quick key names both the menu and the entry it reaches, and is bound after every menu is
  // on the bar.
  omenu::PROMPTQUICKKEY(h.HBAR, h.HFILEMENU, kDbfPrt, key::kAltP);
  omenu::PROMPTQUICKKEY(h.HBAR, h.HFILEMENU, kExit, key::kAltX);
  omenu::PROMPTQUICKKEY(h.HBAR, h.HHELPMENU, kMyHelp, key::kAltH);
}

// With no table, only browse is greyed: print and dump keep whatever state they had.
void AfterDbfSelect() {
  const int file = Menus().HFILEMENU;
  if (!links().table_open()) {
    omenu::PROMPTGRAY(file, kListTb);
    return;
  }
  omenu::PROMPTENABLE(file, kListTb);
  omenu::PROMPTENABLE(file, kDbfPrt);
  omenu::PROMPTGRAY(file, kNtxDump);
}

// With no table, browse and print are greyed. Dump is enabled only when some indexes are selected;
// with zero selected it keeps its state. An open table gives the same result as AfterDbfSelect.
void AfterNtxSelect() {
  const int file = Menus().HFILEMENU;
  if (!links().table_open()) {
    omenu::PROMPTGRAY(file, kListTb);
    omenu::PROMPTGRAY(file, kDbfPrt);
    if (links().selected_indexes() != 0) {
      omenu::PROMPTENABLE(file, kNtxDump);
    }
    return;
  }
  omenu::PROMPTENABLE(file, kListTb);
  omenu::PROMPTENABLE(file, kDbfPrt);
  omenu::PROMPTGRAY(file, kNtxDump);
}

}  // namespace tavix::app
