/*
 * Tests the window entry fields on the screen fixture. A Variable pairs a shared value with its
 * get/set block; WINGET binds fields to it, WINREAD runs them on keys fed ahead, and the shared
 * value shows what was assigned. Each WINREAD case reopens a window and sets a known F10 handler
 * and cursor shape first, so the restore checks read exactly what the form replaced.
 */
#include "lib/win/entry.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/win/screen_testutil.h"
#include "rt/base/settings.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"

namespace tavix::lib::win {
namespace {

namespace base = rt::base;
namespace term = rt::term;
namespace ui = rt::ui;

// A variable and its get/set evaluator.
struct Variable {
  // The shared pointer is captured by the block, so assignments made through any copy of the block
  // reach `value`.
  explicit Variable(base::Value init) : value(std::make_shared<base::Value>(std::move(init))) {
    auto v = value;
    block = base::Value(base::MakeBlock([v](std::span<const base::Value> args) {
      if (!args.empty()) {
        *v = args[0];
      }
      return *v;
    }));
  }
  std::shared_ptr<base::Value> value;
  base::Value block;
};

class EntryTest : public testutil::ScreenTest {
 protected:
  void Feed(std::string_view text) {
    for (char c : text) {
      // The cast through unsigned char keeps bytes above 127 positive as key codes.
      term_->FeedKey(static_cast<unsigned char>(c));
    }
  }
};

TEST_F(EntryTest, WingetPlacesTheFieldRelativeToTheWindowInTheBodyColour) {
  WindowRecord w = WINOPEN(5, 10, 12, 60, {.title = "Dati", .body_colour = "W/B,GR+/R"});
  ui::GetList list;
  Variable a("abc  "), b("xyz");
  ui::GetList& same = WINGET(w, 2, 3, list, a.block, "a");
  EXPECT_EQ(&same, &list);
  WINGET(w, 3, 3, list, b.block, "b", "@!", {}, {}, "W+/G,N/W");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->row(), 7);
  EXPECT_EQ(list[0]->col(), 13);
  EXPECT_EQ(list[0]->name(), "a");
  EXPECT_EQ(list[1]->picture(), "@!");
  EXPECT_EQ(term_->TextAt(7, 13, 5), "abc  ");  // shown at once
  // 0x17 comes from W/B, the first pair of the body colour.
  EXPECT_EQ(term_->AttrAt(7, 13), 0x17);        // first pair of the body colour
  // The "@!" picture shows "xyz" upper-cased.
  EXPECT_EQ(term_->TextAt(8, 13, 3), "XYZ");    // under its picture
  // The attribute comes from the first pair of the explicit colour, not the body colour.
  EXPECT_EQ(term_->AttrAt(8, 13), 0x2F);
}

TEST_F(EntryTest, WinreadEndsByEnterEscCtrlWAndF10) {
  struct Case {
    std::vector<int> keys;
    std::string a;
    std::string b;
    bool escaped;
    int last_key;
  };
  // 13 (Enter) moves to the next field or ends the form on the last one, 27 is Esc and 23 is
  // Ctrl-W. Typing overwrites, so "xy" over "abc  " gives "xyc  ". With F10 the last key is 23,
  // the Ctrl-W the handler put into the keyboard.
  const std::vector<Case> cases = {
      {{'x', 'y', 13, 13}, "xyc  ", "pqr", false, 13},
      {{'x', 'y', 27}, "abc  ", "pqr", true, 27},           // the field being edited is undone
      {{'x', 'y', 13, 'z', 27}, "xyc  ", "pqr", true, 27},  // earlier fields keep their edits
      {{'x', 'y', 23}, "xyc  ", "pqr", false, 23},
      {{'x', 'y', 13, 'z', term::key::kF10}, "xyc  ", "zqr", false, 23},
  };
  base::Value menu_f10(base::MakeBlock([](auto) { return base::Value(); }));
  for (const Case& c : cases) {
    WindowRecord w = WINOPEN(5, 10, 12, 60, {.title = "Dati"});
    Variable a("abc  "), b("pqr");
    ui::GetList list;
    WINGET(w, 2, 3, list, a.block, "a");
    WINGET(w, 3, 3, list, b.block, "b");
    term::SETKEY(term::key::kF10, menu_f10);
    term::SETCURSOR(0);
    for (int k : c.keys) {
      term_->FeedKey(k);
    }
    EXPECT_EQ(WINREAD(list), c.escaped) << c.a << c.b;
    EXPECT_EQ(a.value->text(), c.a);
    EXPECT_EQ(b.value->text(), c.b);
    EXPECT_EQ(term::LASTKEY(), c.last_key);
    EXPECT_EQ(term::SETCURSOR(), 0);
    EXPECT_TRUE(term::SETKEY(term::key::kF10).block() == menu_f10.block());
    WINCLOSE(w);
  }
}

TEST_F(EntryTest, WinreadShowsTheInsertOrNormalCursor) {
  // The recorder keeps one frame per input wait; the last frame shows the cursor shape the form
  // used while waiting.
  testutil::WaitRecorder& rec = RecordWaits();
  for (bool insert : {false, true}) {
    base::settings().insert = insert;
    WindowRecord w = WINOPEN(5, 10, 12, 60, {.title = "Dati"});
    Variable a("abc");
    ui::GetList list;
    WINGET(w, 2, 3, list, a.block, "a");
    term::SETCURSOR(0);
    rec.frames.clear();
    term_->FeedKey(term::key::kEnter);
    WINREAD(list);
    ASSERT_FALSE(rec.frames.empty());
    EXPECT_EQ(rec.frames.back().cursor_shape, insert ? 2 : 1);
    EXPECT_EQ(term::SETCURSOR(), 0);
    WINCLOSE(w);
  }
}

TEST_F(EntryTest, WincampoAsksForOneValue) {
  base::settings().scoreboard = false;  // as the program runs: no "Ins" at row 0
  // The screen is filled with a pattern and saved, so zero differences after the calls means each
  // window and its shadow were fully removed.
  FillPattern();
  std::vector<term::Cell> before = Shown();
  Feed("Roma\r");
  // "Roma" overwrites the first four characters of "Milano" and gives "Romano".
  EXPECT_EQ(WINCAMPO("Milano", "Citta'").text(), "Romano");
  EXPECT_EQ(Differences(Shown(), before), 0);
  Feed("Roma\x1B");
  EXPECT_EQ(WINCAMPO("Milano", "Citta'").text(), "Milano");
  Feed("42\r");
  // With a numeric value and picture "999" the result comes back as a number.
  base::Value n = WINCAMPO(base::Value::Int(7), "Copie", "Numero copie:", "999");
  ASSERT_TRUE(n.IsNumber());
  EXPECT_EQ(n.number().AsDouble(), 42);
  EXPECT_EQ(Differences(Shown(), before), 0);
}

TEST_F(EntryTest, WincampoLayout) {
  // With no keys fed, the driver throws when input runs out. The throw skips WINCLOSE, so the
  // window stays on screen for the checks below.
  EXPECT_THROW(WINCAMPO("Milano", "Citta'"), term::HeadlessDriver::InputExhausted);
  EXPECT_EQ(term_->TextAt(10, 10, 12), "┌─Citta'────");
  // Window row 2 is screen row 12 and column 2 is screen column 12; the prompt "Citta'" takes 12
  // to 17 and the field starts at 20.
  EXPECT_EQ(term_->TextAt(12, 12, 14), "Citta'  Milano");
  EXPECT_EQ(term_->TextAt(14, 10, 17), "└─Esc=Interrompe─");
  EXPECT_EQ(term_->AttrAt(10, 10), 0x6F);  // W/GR+: "+" brightens the foreground
  EXPECT_EQ(term_->AttrAt(12, 12), 0x70);  // N/W
  EXPECT_EQ(term_->AttrAt(12, 20), 0x30);  // the field being edited: N/BG
  // Row 15, one below the bottom edge at 14, holds the shadow.
  EXPECT_EQ(term_->AttrAt(15, 12), 0x08);  // shadow
}

}  // namespace
}  // namespace tavix::lib::win
