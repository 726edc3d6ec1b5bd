// Running the bar: key lookup, greyed entries, wrap, toggles, the recorded choice, the bell,
// submenus, and the bar pulled down from a key handler inside a running entry form.
#include "lib/omenu/activate.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/omenu/menu.h"
#include "lib/omenu/omenu_testutil.h"
#include "rt/base/settings.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/setkey.h"
#include "rt/ui/get.h"
#include "rt/ui/read.h"
#include "rt/ui/ui_testutil.h"

namespace tavix::lib::omenu {
namespace {

namespace base = rt::base;
namespace term = rt::term;
using base::Value;

using term::key::kAltE;
using term::key::kAltF;
using term::key::kAltM;
using term::key::kAltP;
using term::key::kAltT;
using term::key::kAltX;
using term::key::kDown;
using term::key::kEnter;
using term::key::kEsc;
using term::key::kF10;
using term::key::kLeft;
using term::key::kRight;
using term::key::kUp;

class ActivateTest : public MenuTest {
 protected:
  // Feeds `keys`, activates the bar and checks that the activation read every key.
  int Run(std::initializer_list<int> keys, std::optional<int> first = std::nullopt) {
    Feed(keys);
    const int choice = BARACTIVATE(bar_, first);
    EXPECT_EQ(term_->pending_input() + static_cast<size_t>(term::PendingEvents()), 0u)
        << "the activation ended before its last key";
    return choice;
  }
  // Whether any screen the operator saw while keys were read showed `text`.
  bool Shown(const testutil::WaitRecorder& rec, const std::string& text) const {
    for (const auto& f : rec.frames) {
      if (f.Find(text) >= 0) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(ActivateTest, KeysAreLookedUpFirstMatchFirst) {
  struct Case {
    const char* what;
    std::optional<int> first;
    std::initializer_list<int> keys;
    int choice;
    std::vector<std::string> boxes;  // the first entries of the menus that were open
  };
  const Case cases[] = {
      {"Alt-X is the Exit quick key", {}, {kAltX}, 0, {}},
      {"Alt-P opens Print before the quick key of entry 14",
       {},
       {kAltP, kEsc},
       kNoChoice,
       {"Custom"}},
      {"Alt-P then Enter takes the first Print entry", {}, {kAltP, kEnter}, 50, {"Custom"}},
      {"F10 highlights the first title, Enter opens it",
       {},
       {kF10, kEnter, kEnter},
       10,
       {"Dbf select"}},
      {"a title's letter opens its menu", {}, {kF10, 'e', kEnter}, 20, {"Crea"}},
      {"a lower-case letter picks the entry of that hot letter",
       {},
       {kAltF, 'x'},
       0,
       {"Dbf select"}},
      {"keys that are not outer keys are ignored while waiting",
       {},
       {'q', kEnter, kAltF, 'd'},
       10,
       {"Dbf select"}},
      {"Esc on a highlighted title goes back to waiting", {}, {kF10, kEsc, kAltX}, 0, {}},
      {"Right in an open menu opens the next one",
       {},
       {kAltF, kRight, kEnter},
       20,
       {"Dbf select", "Crea"}},
      {"Left and Right move the highlighted title",
       {},
       {kF10, kRight, kRight, kEnter, kEnter},
       50,
       {"Custom"}},
      {"a first key that is not an outer key ends at once", 'q', {}, kNoChoice, {}},
      {"a first key opens its menu at once", kAltE, {'a'}, 21, {"Crea"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMenusForTesting();
    BuildSample();
    testutil::WaitRecorder& rec = RecordWaits();
    EXPECT_EQ(Run(c.keys, c.first), c.choice);
    for (const char* text : {"Dbf select", "Crea", "Custom"}) {
      const bool open = std::find(c.boxes.begin(), c.boxes.end(), text) != c.boxes.end();
      EXPECT_EQ(Shown(rec, text), open) << text;
    }
    EXPECT_EQ(term_->TextAt(1, 0, 16), std::string(16, ' '));  // every box erased
    EXPECT_FALSE(BarRecord(bar_)->currentMenu.has_value());
  }
}

TEST_F(ActivateTest, GreyedEntriesCanBeCurrentButNotChosen) {
  BuildSample();
  testutil::WaitRecorder& rec = RecordWaits();
  // Down lands on the greyed entry; Enter there leaves the menu open; Esc ends.
  EXPECT_EQ(Run({kAltF, kDown, kEnter, kEsc}), kNoChoice);
  ASSERT_GE(rec.frames.size(), 3u);
  EXPECT_EQ(rec.frames[2].Attr(3, 1), 0x47);  // current and greyed
  // "P" belongs first to the greyed "dumP ntx": nothing happens, the menu stays open.
  EXPECT_EQ(Run({kAltF, 'p', kEsc}), kNoChoice);
  // The cursor steps onto the greyed entry and over the separator.
  EXPECT_EQ(Run({kAltF, kDown, kDown, kEnter}), 14);
  // A quick key of a greyed entry does nothing; the bar keeps waiting.
  PROMPTGRAY(file_, 0);
  EXPECT_EQ(Run({kAltX, kAltF, 'd'}), 10);
}

TEST_F(ActivateTest, WrapDecidesWhetherEntriesAndTitlesWrapAround) {
  struct Case {
    bool wrap;
    std::initializer_list<int> keys;
    int choice;
  };
  const Case cases[] = {
      {false, {kAltF, kUp, kEnter}, 10},
      {true, {kAltF, kUp, kEnter}, 0},
      {false, {kAltF, kDown, kDown, kDown, kDown, kEnter}, 0},
      {true, {kAltF, kDown, kDown, kDown, kDown, kEnter}, 10},
      {false, {kF10, kLeft, kEnter, kEnter}, 10},
      {true, {kF10, kLeft, kEnter, kEnter}, 50},
      {false, {kAltP, kRight, kEnter}, 50},  // the same menu opens again
      {true, {kAltP, kRight, kEnter}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wrap " << c.wrap << " case " << (&c - cases));
    ResetMenusForTesting();
    BuildSample();
    base::settings().wrap = c.wrap;
    EXPECT_EQ(Run(c.keys), c.choice);
  }
}

TEST_F(ActivateTest, ToggleFlipsItsMarkTellsItsBlockAndKeepsThePreviousChoice) {
  BuildSample();
  const int toggles = MENUNEW("~Toggles");
  std::vector<bool> told;
  PROMPTADDTOGGLE(toggles, 41, "~Wrap", base::MakeBlock([&told](std::span<const Value> a) {
                    told.push_back(a[0].logical());
                    base::settings().wrap = a[0].logical();
                    return Value();
                  }));
  MENUADD(bar_, toggles);
  testutil::WaitRecorder& rec = RecordWaits();
  EXPECT_EQ(Run({kAltT, 'w'}), kNoChoice);
  EXPECT_TRUE(PROMPTISCHECKED(toggles, 41));
  EXPECT_TRUE(base::settings().wrap);
  EXPECT_FALSE(ChosenEntry(bar_));
  EXPECT_EQ(Run({kAltF, 'd'}), 10);
  EXPECT_EQ(ChosenEntry(bar_), 10);
  EXPECT_EQ(Run({kAltT, kEsc}), 10);  // Esc: the previous choice again
  EXPECT_FALSE(ChosenEntry(bar_));    // though no entry was executed this time
  const int row = rec.frames.back().Find("Wrap");
  ASSERT_GT(row, 0);
  EXPECT_NE(rec.frames.back().rows[row].find("√ Wrap"), std::string::npos);
  EXPECT_EQ(Run({kAltT, kEnter}), 10);
  EXPECT_FALSE(ChosenEntry(bar_));
  EXPECT_FALSE(PROMPTISCHECKED(toggles, 41));
  EXPECT_FALSE(base::settings().wrap);
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(ActivateTest, BellRingsForUnhandledKeysOnlyAsLineOutput) {
  struct Case {
    bool bell;
    bool console;
    int tones;
  };
  for (const Case& c : {Case{false, true, 0}, Case{true, true, 1}, Case{true, false, 0}}) {
    SCOPED_TRACE(testing::Message() << "bell " << c.bell << " console " << c.console);
    ResetMenusForTesting();
    BuildSample();
    base::settings().bell = c.bell;
    base::settings().console = c.console;
    const int before = term_->tones();
    // 'q' is ignored while the bar waits, and unhandled in the open menu.
    EXPECT_EQ(Run({'q', kAltF, 'q', kEsc}), kNoChoice);
    EXPECT_EQ(term_->tones() - before, c.tones);
  }
}

TEST_F(ActivateTest, SubmenuOpensBesideItsEntryAndEndsTheWholeActivation) {
  bar_ = BARNEW();
  const int main = MENUNEW("~Main");
  const int sub = MENUNEW("~Altro");
  PROMPTADD(sub, 30, "~Trenta");
  PROMPTADD(main, 1, "~Uno");
  PROMPTADDSUB(main, 2, sub);
  MENUADD(bar_, main);
  EXPECT_EQ(MenuRecord(main)->prompts[1].text, "\x10 Altro ");
  testutil::WaitRecorder& rec = RecordWaits();
  EXPECT_EQ(Run({kAltM, 'a', 't'}), 30);
  EXPECT_EQ(MenuRecord(sub)->top, 3);
  EXPECT_EQ(MenuRecord(sub)->left, 10);  // the main box spans columns 0..9
  ASSERT_FALSE(rec.frames.empty());
  const testutil::WaitRecorder::Frame& f = rec.frames.back();  // waiting in the submenu
  EXPECT_EQ(f.rows[3].rfind("│► Altro │┌────────┐", 0), 0u) << f.rows[3];
  EXPECT_EQ(f.Column(4, "│  Trenta│"), 10) << f.rows[4];
  EXPECT_EQ(Run({kAltM, 'a', kEsc}), 30);
  EXPECT_EQ(term_->TextAt(3, 0, 20), std::string(20, ' '));
}

TEST_F(ActivateTest, ChoiceFromAKeyHandlerEndsTheRunningForm) {
  BuildSample();
  const Value f10_before = base::MakeBlock([](auto) { return Value(); });
  term::SETKEY(kF10, f10_before);
  BARINSTALL(bar_);
  EXPECT_EQ(InstalledBar(), bar_);
  int choice_seen_by_exit_block = 99;
  POSTEXITBLOCK(base::MakeBlock([&](auto) {
    choice_seen_by_exit_block = BARMENUCHOICE(bar_);
    const int ctrl_w[] = {23};
    term::KeyboardCodes(ctrl_w);
    return Value();
  }));
  rt::ui::TestVar name(Value("abc"));
  Feed({'x', kF10, kEnter, 'd'});
  rt::ui::READMODAL({rt::ui::MakeGet(10, 10, name.Block(), "name")});
  EXPECT_EQ(term::LASTKEY(), 23);
  EXPECT_EQ(name.value().text(), "xbc");
  EXPECT_EQ(choice_seen_by_exit_block, kNoChoice);  // the exit block runs first
  EXPECT_EQ(BARMENUCHOICE(bar_), 10);
  EXPECT_TRUE(POSTEXITBLOCK().IsBlock());
  BARDEINSTALL(bar_);
  EXPECT_FALSE(InstalledBar().has_value());
  EXPECT_EQ(term::SETKEY(kF10).block(), f10_before.block());
  EXPECT_TRUE(term::SETKEY(kAltF).IsNil());
  EXPECT_TRUE(term::SETKEY(kAltX).IsNil());
}

}  // namespace
}  // namespace tavix::lib::omenu
