// The shell: the command line, the settings of the run, the start and the end of MAIN, the
// command loop's answers, GETPROC with FORCEGETEXIT and the help box.
#include "app/shell.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_testutil.h"
#include "app/dispatch.h"
#include "app/error_handler.h"
#include "app/menu_bar.h"
#include "lib/omenu/activate.h"
#include "lib/omenu/menu.h"
#include "rt/base/date.h"
#include "rt/base/settings.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/mouse.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"
#include "rt/ui/get.h"
#include "rt/ui/read.h"
#include "rt/ui/ui_testutil.h"

namespace tavix::app {
namespace {

namespace base = rt::base;
namespace term = rt::term;
namespace omenu = lib::omenu;

using term::key::kAltE;
using term::key::kAltF;
using term::key::kAltH;
using term::key::kAltT;
using term::key::kAltX;
using term::key::kEnter;
using term::key::kEsc;
using term::key::kF10;

using ShellTest = AppTest;

TEST(Parser, OnlyTheFirstArgumentCountsAndStruInAnyCase) {
  struct Case {
    std::vector<std::string> args;
    std::optional<int> action;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"STRU"}, kStru5},
      {{"stru"}, kStru5},
      {{"sTrU", "x"}, kStru5},
      {{"x", "STRU"}, std::nullopt},
      {{"STRUX"}, std::nullopt},
      {{""}, std::nullopt},
      {{" STRU"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PARSER(c.args), c.action) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

TEST_F(ShellTest, SetupLeavesTheSettingsOfTheRunAndClosesTheTables) {
  base::Settings& s = base::settings();
  s.bell = true;
  s.console = true;
  s.decimals = 2;
  s.default_dir = "X";
  s.deleted = true;
  s.device = "PRINTER";
  s.escape = false;
  s.exact = false;
  s.margin = 5;
  s.exclusive = true;
  term::SETCURSOR(1);
  int closed = 0;
  links().close_all_tables = [&closed] { ++closed; };
  SETUP();
  EXPECT_FALSE(s.bell);
  EXPECT_TRUE(s.confirm);
  EXPECT_FALSE(s.console);
  EXPECT_EQ(term::SETCURSOR(), 0);
  EXPECT_EQ(s.date_format(), "dd-mm-yyyy");
  EXPECT_TRUE(s.century());
  EXPECT_EQ(s.decimals, 9);
  EXPECT_EQ(s.default_dir, "");
  EXPECT_FALSE(s.deleted);
  EXPECT_EQ(s.device, "SCREEN");
  EXPECT_TRUE(s.escape);
  EXPECT_TRUE(s.exact);
  EXPECT_EQ(s.margin, 0);
  EXPECT_FALSE(s.scoreboard);
  EXPECT_FALSE(s.exclusive);
  EXPECT_EQ(s.epoch, 1930);
  EXPECT_FALSE(s.wrap);  // never set
  EXPECT_EQ(base::DTOC(base::MakeDate(2024, 3, 5)), "05-03-2024");
  EXPECT_EQ(base::DTOC(base::CTOD("05-03-29")), "05-03-2029");
  EXPECT_EQ(closed, 1);
}

TEST_F(ShellTest, MainStartsAtFullSizeWithBannerAndBarAndAltXEndsIt) {
  lib::testutil::WaitRecorder& rec = RecordWaits();
  term::SETMODE(25, 80);
  Feed({kAltX});
  MAIN({});
  EXPECT_TRUE(AllKeysRead());
  EXPECT_EQ(term::MAXROW(), 52);
  EXPECT_EQ(term::MAXCOL(), 131);
  ASSERT_EQ(rec.frames.size(), 1u);  // the screen of the first choice
  const auto& f = rec.frames[0];
  const std::string dashes(45, '-');
  EXPECT_EQ(f.Column(6, dashes), 18);
  EXPECT_EQ(f.Column(8, "        TAVIX v.12.0 - for 32/64 bit         "), 18);
  EXPECT_EQ(f.Column(10, "            Test Oplok + Stress              "), 18);
  EXPECT_EQ(f.Column(11, "    Corretto il file zip di allineamento     "), 18);
  EXPECT_EQ(f.Column(12, "Code Page: EN"), 33);
  EXPECT_EQ(f.Column(16, dashes), 18);
  EXPECT_EQ(f.Attr(8, 20), 0x70);        // the run's colour N/W
  for (int row = 6; row <= 16; ++row) {  // nothing outside columns 18..62
    EXPECT_EQ(f.rows[row].substr(0, 18), std::string(18, ' ')) << row;
    EXPECT_EQ(f.rows[row].substr(63), std::string(132 - 63, ' ')) << row;
  }
  EXPECT_NE(f.rows[9].substr(18, 45), std::string(45, ' '));  // the build note
  EXPECT_NE(f.rows[14].substr(18, 45), std::string(45, ' '));
  const std::pair<const char*, int> titles[] = {
      {" File ", 1},     {" Edit ", 7},   {" Rdd ", 13},      {" Toggles ", 18},
      {" Network ", 27}, {" Print ", 36}, {" Language ", 43}, {" Help ", 53}};
  for (const auto& [title, col] : titles) {
    EXPECT_EQ(f.Column(0, title), col) << title;
  }
  EXPECT_EQ(f.Attr(0, 2), 0x34);                              // the hot letter F
  EXPECT_EQ(term_->tones(), 1);                               // the beep at the end
  EXPECT_EQ(term_->TextAt(8, 18, 45), std::string(45, ' '));  // the banner area put back
  EXPECT_TRUE(term_->mouse_cursor());
  EXPECT_EQ(base::settings().event_mask, 255);
  EXPECT_EQ(base::settings().default_rdd, "DBFNTX");
  EXPECT_EQ(omenu::BARMENUCHOICE(Menus().HBAR), kExit);
  EXPECT_FALSE(term::SETKEY(kF10).IsNil());  // installed after the first choice
}

TEST_F(ShellTest, CommandLoopAnswersUnbuiltIdsTogglesAndHelp) {
  lib::testutil::WaitRecorder& rec = RecordWaits();
  Feed({kAltT, 'w',                // a toggle runs nothing
        kAltF, kEsc,               // nor does Esc in a menu before any choice
        kAltF, 'h',  kEnter,       // hbRun: not part of the program yet
        kAltE, 'a',  kEsc,         // the alignment's question, left
        kAltF, kEsc,               // Esc in a menu: the previous choice (21) does not run again
        kAltT, 'w',  kAltT,  'w',  // two more toggles
        kAltH, 'h',  'z',          // the help box, left with a key
        kAltX});
  MAIN({});
  EXPECT_TRUE(AllKeysRead());
  EXPECT_EQ(TimesShown(rec, "Tasto non gestito"), 1);
  EXPECT_EQ(TimesShown(rec, "Sei sicuro di volere allineare i DBF"), 1);
  EXPECT_EQ(TimesShown(rec, "|tavix - help                               |"), 1);
  EXPECT_TRUE(base::settings().wrap);
  EXPECT_TRUE(omenu::PROMPTISCHECKED(Menus().HSETMENU, 41));
}

TEST_F(ShellTest, StruRunsItsCommandOnceWithoutTheBar) {
  lib::testutil::WaitRecorder& rec = RecordWaits();
  Feed({kEnter});  // "No" to the dictionary generator's question
  MAIN({"stru"});
  EXPECT_TRUE(AllKeysRead());
  EXPECT_EQ(TimesShown(rec, "Sei sicuro di volere ricostruire FILE.DBF"), 1);
  EXPECT_EQ(TimesShown(rec, "Tasto non gestito"), 0);
  EXPECT_TRUE(term::SETKEY(kF10).IsNil());
  EXPECT_EQ(omenu::BARMENUCHOICE(Menus().HBAR), omenu::kNoChoice);
}

TEST_F(ShellTest, GetprocLetsAMenuChoiceEndTheCommandsForm) {
  CREATEBAR();
  omenu::BARINSTALL(Menus().HBAR);
  rt::ui::TestVar name(base::Value("abc"));
  bool form_ended = false;
  Feed({'x', kF10, kEnter, 'd'});
  GETPROC([&] {
    rt::ui::READMODAL({rt::ui::MakeGet(10, 10, name.Block(), "name")});
    form_ended = true;
    EXPECT_EQ(term::LASTKEY(), 23);  // ended as by Ctrl-W
  });
  EXPECT_TRUE(form_ended);
  EXPECT_TRUE(AllKeysRead());
  EXPECT_EQ(name.value().text(), "xbc");
  EXPECT_EQ(omenu::BARMENUCHOICE(Menus().HBAR), kDbfSel);
  EXPECT_TRUE(omenu::POSTEXITBLOCK().IsNil());  // removed after the command
  EXPECT_EQ(term_->TextAt(0, 1, 6), " File ");
  // The exit block goes also when the command leaves by an exception.
  EXPECT_THROW(GETPROC([] { throw std::runtime_error("fault"); }), std::runtime_error);
  EXPECT_TRUE(omenu::POSTEXITBLOCK().IsNil());
  // Outside GETPROC a choice records its id and stuffs nothing.
  Feed({kAltF, 'd'});
  omenu::BARACTIVATE(Menus().HBAR);
  EXPECT_EQ(term::NEXTKEY(), 0);
}

TEST_F(ShellTest, ExpressionsOfferTheExtraFunctions) {
  ERRORSYS();
  const int presents = term_->presents();
  CheckExpressionFunctions();  // the registry has them: no error raised, nothing shown
  EXPECT_EQ(term_->presents(), presents);
  // A registry without one of them reaches the handler.
  links().function_exists = [](std::string_view name) { return name != "LTON"; };
  Feed({'q', 'x'});
  EXPECT_THROW(CheckExpressionFunctions(), QuitCalled);
  EXPECT_NE(ErrorLog().find("Error BASE/1001  Undefined function: LTON\r\n"), std::string::npos);
}

TEST_F(ShellTest, ForcegetexitReplacesTheWaitingKeys) {
  term::AppendKeys("abc");
  FORCEGETEXIT();
  EXPECT_EQ(term::INKEY(), 23);
  EXPECT_EQ(term::INKEY(), 0);
}

TEST_F(ShellTest, HelpBoxShowsUntilAKeyAndTheScreenComesBack) {
  FillPattern();
  const auto before = Shown();
  lib::testutil::WaitRecorder& rec = RecordWaits();
  EXPECT_TRUE(MYHELP());  // no key: the 20 seconds run out
  ASSERT_EQ(rec.frames.size(), 1u);
  const auto& f = rec.frames[0];
  EXPECT_EQ(f.Column(10, "+-------------------------------------------+"), 18);
  EXPECT_EQ(f.Column(14, "|       TAVIX STRU        (crea file.*)     |"), 18);
  EXPECT_EQ(f.Column(19, "|" + std::string(43, ' ') + "|"), 18);
  EXPECT_EQ(f.Column(20, "+-------------------------------------------+"), 18);
  EXPECT_EQ(f.Attr(13, 18), 0x70);
  EXPECT_EQ(Differences(Shown(), before), 0);
  EXPECT_EQ(term::SETCOLOR().substr(0, 7), "N/W,W/N");
}

}  // namespace
}  // namespace tavix::app
