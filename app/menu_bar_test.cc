// The program's menu bar: its layout, its state at start, its key order and the File entry
// rules after the table and index pickers.
#include "app/menu_bar.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_testutil.h"
#include "app/dispatch.h"
#include "app/links.h"
#include "app/shell.h"
#include "lib/omenu/activate.h"
#include "lib/omenu/menu.h"
#include "rt/base/settings.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/terminal.h"

namespace tavix::app {
namespace {

namespace omenu = lib::omenu;
namespace term = rt::term;

using MenuBarTest = AppTest;

// Checks each title's column on row 0 and each popup's box; for example, File's title is at column
// 1 and its box spans rows 1 to 12 and columns 0 to 31.
TEST_F(MenuBarTest, LayoutOfTheTitlesAndTheBoxes) {
  SETUP();
  CREATEBAR();
  const MenuHandles& h = Menus();
  omenu::BARDISPLAY(h.HBAR);
  struct Case {
    int menu;
    std::string title;
    int title_col, top, bottom, left, right;
  };
  const Case cases[] = {
      {h.HFILEMENU, " File ", 1, 1, 12, 0, 31},    {h.HEDITMENU, " Edit ", 7, 1, 5, 6, 48},
      {h.HRDDMENU, " Rdd ", 13, 1, 3, 12, 27},     {h.HSETMENU, " Toggles ", 18, 1, 5, 17, 29},
      {h.HNETMENU, " Network ", 27, 1, 6, 26, 53}, {h.HPRINTMENU, " Print ", 36, 1, 7, 35, 56},
      {h.HCPMENU, " Language ", 43, 1, 3, 42, 62}, {h.HHELPMENU, " Help ", 53, 1, 5, 52, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(term_->TextAt(0, c.title_col, static_cast<int>(c.title.size())), c.title);
    // MENUDISPLAY draws the popup; the test then checks the top-left and bottom-right corners at
    // the recorded box edges.
    omenu::MENUDISPLAY(c.menu);
    const omenu::MenuPopup& m = *omenu::MenuRecord(c.menu);
    EXPECT_EQ(m.titleCol, c.title_col);
    EXPECT_EQ((std::vector<int>{m.top, m.bottom, m.left, m.right}),
              (std::vector<int>{c.top, c.bottom, c.left, c.right}));
    EXPECT_EQ(term_->TextAt(c.top, c.left, 1), "┌");
    EXPECT_EQ(term_->TextAt(c.bottom, c.right, 1), "┘");
    // Putting back the saved cells means the next menu's box is drawn over the bare screen, not
    // over the previous box.
    term::RESTSCREEN(m.top, m.left, m.bottom, m.right, *m.savedCells);
  }
}

// After SETUP, only dump and browse start greyed, and only Confirm starts checked, because the
// toggles copy the settings at build time.
TEST_F(MenuBarTest, StateAtStartAndTheOrderOfTheOuterKeys) {
  SETUP();
  CREATEBAR();
  const MenuHandles& h = Menus();
  struct Entry {
    int menu, id;
    bool enabled, checked;
  };
  const Entry entries[] = {
      {h.HFILEMENU, kDbfSel, true, false},    {h.HFILEMENU, kNtxDump, false, false},
      {h.HFILEMENU, kListTb, false, false},   {h.HFILEMENU, kDbfPrt, true, false},
      {h.HFILEMENU, kExit, true, false},      {h.HSETMENU, kToggleBell, true, false},
      {h.HSETMENU, kToggleWrap, true, false}, {h.HSETMENU, kToggleConfirm, true, true},
      {h.HCPMENU, kCodePage, true, false},    {h.HRDDMENU, kReset, true, false},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(omenu::PROMPTISENABLED(e.menu, e.id), e.enabled) << e.id;
    EXPECT_EQ(omenu::PROMPTISCHECKED(e.menu, e.id), e.checked) << e.id;
  }
  std::vector<std::optional<int>> keys;
  // The bar's outer key bindings are compared as an exact ordered list, so adding a menu, an entry
  // with a hot letter or a quick key changes it.
  for (const omenu::KeyBinding& b : omenu::BarRecord(h.HBAR)->outerKeys) {
    keys.push_back(b.key);
  }
  EXPECT_EQ(keys, (std::vector<std::optional<int>>{-9, 289, 274, 275, 276, 305, 281, 294, 291, 281,
                                                   301, 291}));
  // Entries without "~" have no hot letter.
  const omenu::MenuPopup& net = *omenu::MenuRecord(h.HNETMENU);
  // An entry without "~" has hot position 0, and its stored text gains two leading spaces.
  EXPECT_EQ(net.prompts[1].hotPos, 0);
  EXPECT_EQ(net.prompts[1].text, "  Test sul blocco dei file");
}

// The settings are changed before CREATEBAR so the check marks must follow them, not the defaults.
TEST_F(MenuBarTest, TogglesStartFromTheSettingsAndSwitchThem) {
  rt::base::settings().bell = true;
  rt::base::settings().wrap = true;
  rt::base::settings().confirm = false;
  CREATEBAR();
  const int toggles = Menus().HSETMENU;
  EXPECT_TRUE(omenu::PROMPTISCHECKED(toggles, kToggleBell));
  EXPECT_TRUE(omenu::PROMPTISCHECKED(toggles, kToggleWrap));
  EXPECT_FALSE(omenu::PROMPTISCHECKED(toggles, kToggleConfirm));
  // The four keys serve the two BARACTIVATE calls. Between them they switch bell off and confirm
  // on and leave wrap as it was.
  Feed({276, 'b', 276, 'c'});
  omenu::BARACTIVATE(Menus().HBAR);
  omenu::BARACTIVATE(Menus().HBAR);
  EXPECT_FALSE(rt::base::settings().bell);
  EXPECT_TRUE(rt::base::settings().confirm);
  EXPECT_TRUE(rt::base::settings().wrap);
}

// Entries 12, 13 and 14 are kNtxDump, kListTb and kDbfPrt. Each case presets all three, applies
// one rule with the given table and index state, then checks which entries are enabled.
TEST_F(MenuBarTest, FileEntriesAfterTheTableAndIndexPickers) {
  struct Case {
    const char* what;
    void (*rule)();
    bool table_open;
    int indexes;
    bool before12, before13, before14;
    bool after12, after13, after14;
  };
  const Case cases[] = {
      {"tables: none open greys 13 only", AfterDbfSelect, false, 0, true, true, false, true, false,
       false},
      {"tables: one open", AfterDbfSelect, true, 0, true, false, false, false, true, true},
      {"indexes: no table, none selected", AfterNtxSelect, false, 0, false, true, true, false,
       false, false},
      {"indexes: no table, some selected", AfterNtxSelect, false, 2, false, true, true, true, false,
       false},
      {"indexes: a table open", AfterNtxSelect, true, 2, true, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The menus are reset so each case starts from a freshly built bar, not from the previous
    // case's handles.
    omenu::ResetMenusForTesting();
    CREATEBAR();
    const int file = Menus().HFILEMENU;
    // The lambdas capture c by reference; c stays valid because each lambda is used only within
    // its own iteration.
    links().table_open = [&c] { return c.table_open; };
    links().selected_indexes = [&c] { return c.indexes; };
    const std::pair<int, bool> before[] = {
        {kNtxDump, c.before12}, {kListTb, c.before13}, {kDbfPrt, c.before14}};
    // Presetting states that differ from the rule's result shows which entries the rule actually
    // touches. For example, "no table, none selected" starts with 12 greyed and still finds it
    // greyed, because the rule leaves it alone.
    for (const auto& [id, on] : before) {
      on ? omenu::PROMPTENABLE(file, id) : omenu::PROMPTGRAY(file, id);
    }
    c.rule();
    EXPECT_EQ(omenu::PROMPTISENABLED(file, kNtxDump), c.after12);
    EXPECT_EQ(omenu::PROMPTISENABLED(file, kListTb), c.after13);
    EXPECT_EQ(omenu::PROMPTISENABLED(file, kDbfPrt), c.after14);
  }
}

// Without replacing links(), the rules read the real work areas: a table opened with DBUSEAREA,
// then the closing done by SETUP.
TEST_F(MenuBarTest, RulesAndSetupSeeTheTablesOfTheWorkAreas) {
  namespace rdd = rt::rdd;
  using rt::base::Value;
  const std::string file = dir_.Child("clienti.dbf");
  // A one-field table (NOME, character, width 10) is enough for DBUSEAREA to open.
  rdd::DBCREATE(
      file,
      Value::NewList({Value::NewList({Value("NOME"), Value("C"), Value::Int(10), Value::Int(0)})}));
  CREATEBAR();
  const int file_menu = Menus().HFILEMENU;
  AfterDbfSelect();  // no table open
  EXPECT_FALSE(omenu::PROMPTISENABLED(file_menu, kListTb));
  ASSERT_TRUE(rdd::DBUSEAREA(true, "DBFNTX", file));
  AfterDbfSelect();
  EXPECT_TRUE(omenu::PROMPTISENABLED(file_menu, kListTb));
  EXPECT_TRUE(omenu::PROMPTISENABLED(file_menu, kDbfPrt));
  EXPECT_FALSE(omenu::PROMPTISENABLED(file_menu, kNtxDump));
  SETUP();  // closes every table
  // An empty alias shows that no work area holds a table any more.
  EXPECT_EQ(rdd::ALIAS(), "");
  // With no table open and nothing replaced in links(), the index rule greys both browse and
  // print.
  AfterNtxSelect();
  EXPECT_FALSE(omenu::PROMPTISENABLED(file_menu, kListTb));
  EXPECT_FALSE(omenu::PROMPTISENABLED(file_menu, kDbfPrt));
}

}  // namespace
}  // namespace tavix::app
