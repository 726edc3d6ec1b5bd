// The program's menu bar: the eight menus and their entries (CREATEBAR), the handles the shell
// keeps for the whole run, and the rules that grey and enable the File entries after the table
// and index pickers. Entry ids are the command ids of the dispatch table (dispatch.h).
#ifndef TAVIX_APP_MENU_BAR_H_
#define TAVIX_APP_MENU_BAR_H_

namespace tavix::app {

// The handles CREATEBAR makes (0 before it runs).
struct MenuHandles {
  int HBAR = 0;
  int HFILEMENU = 0;
  int HEDITMENU = 0;
  int HRDDMENU = 0;
  int HSETMENU = 0;
  int HNETMENU = 0;
  int HPRINTMENU = 0;
  int HCPMENU = 0;
  int HHELPMENU = 0;
};
const MenuHandles& Menus();

// Builds the bar with its default colours, the menus File, Edit, Rdd, Toggles, Network,
// Print, Language and Help in that order, and the quick keys Alt-P (entry 14), Alt-X (Exit,
// 0) and Alt-H (60). Entries 12 and 13 start greyed; each toggle starts checked when its
// setting (bell, wrap, confirm) is on.
void CREATEBAR();

// After the table picker (command 10): no table open greys 13; a table open enables 13 and 14
// and greys 12.
void AfterDbfSelect();
// After the index picker (command 11): no table open greys 13 and 14 and enables 12 when
// indexes are selected; a table open enables 13 and 14 and greys 12.
void AfterNtxSelect();

}  // namespace tavix::app

#endif  // TAVIX_APP_MENU_BAR_H_
