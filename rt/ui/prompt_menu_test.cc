/*
 * Exercises RunPromptMenu and MENUTO against a recording terminal: keys are fed before each run,
 * then the test checks the returned number, the value left in the variable, LASTKEY and the
 * attributes in the recorded frames. Key handlers and mouse clicks are run through the same menus,
 * and TearDown clears handlers and settings so that cases do not leak into each other.
 */
#include "rt/ui/prompt_menu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/base/settings.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"
#include "rt/ui/read.h"
#include "rt/ui/ui_testutil.h"

namespace tavix::rt::ui {
namespace {

using base::Value;
namespace key = term::key;

class PromptMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    term_ = &UseRecordingTerminal();
    // N/W as entry 0 and W/N as entry 1 give the prompts attribute 0x70 and the bar 0x07, the
    // values the frame checks expect.
    term::SETCOLOR("N/W,W/N");
  }
  void TearDown() override {
    term::ClearKeyHandlers();
    base::ResetSettings();
  }
  // The three prompts of a choice menu: rows 8, 10, 12 at column 27, padded to 9.
  std::vector<MenuPrompt> Prompts() const {
    // The third prompt starts with a blank, so its letter is 's' after the blank is skipped;
    // "Stampa   " still wins for 'S', being earlier.
    return {{8, 27, "Stampa   "}, {10, 27, "Anteprima"}, {12, 27, " stop    "}};
  }
  RecordingTerminal* term_ = nullptr;
};

TEST_F(PromptMenuTest, KeysLettersWrapAndEsc) {
  struct Case {
    Value start;
    bool wrap;
    std::vector<int> keys;
    int result;
  };
  // Traces: starting on 3 with wrap, Down goes to 1; starting on 1 with wrap, Up goes to 3 and
  // PgUp chooses it; 'x' matches no prompt and F5 has no handler, so Enter chooses 1; 0 clamps to
  // 1, 9 to 3, and the text "no" falls back to 1.
  const std::vector<Case> cases = {
      {Value::Int(1), false, {key::kDown, key::kEnter}, 2},
      {Value::Int(1), false, {key::kRight, key::kRight, key::kLeft, key::kPgDn}, 2},
      {Value::Int(3), false, {key::kDown, key::kEnter}, 3},
      {Value::Int(3), true, {key::kDown, key::kEnter}, 1},
      {Value::Int(1), false, {key::kUp, key::kEnter}, 1},
      {Value::Int(1), true, {key::kUp, key::kPgUp}, 3},
      {Value::Int(2), false, {key::kEnd, key::kHome, key::kEnter}, 1},
      {Value::Int(1), false, {'a'}, 2},
      {Value::Int(3), false, {'S'}, 1},  // the first prompt from item 1, whatever is current
      {Value::Int(1), false, {'x', key::kF5, key::kEnter}, 1},
      {Value::Int(2), false, {key::kEsc}, 0},
      {Value::Int(0), false, {key::kEnter}, 1},
      {Value::Int(9), false, {key::kEnter}, 3},
      {Value("no"), false, {key::kEnter}, 1},
  };
  const std::vector<MenuPrompt> prompts = Prompts();
  for (const Case& c : cases) {
    base::settings().wrap = c.wrap;
    TestVar var(c.start);
    for (int k : c.keys) {
      term_->FeedKey(k);
    }
    EXPECT_EQ(RunPromptMenu(prompts, var.Block(), "a_level"), c.result);
    // The variable must hold the same number the call returned, Esc's 0 included.
    EXPECT_EQ(var.value().number().i, c.result);
    // Each fed key is consumed, so the last one fed is the one the menu saw last.
    EXPECT_EQ(term::LASTKEY(), c.keys.back());
  }
}

TEST_F(PromptMenuTest, DrawsTheBarInTheSecondPairAndQueuesPrompts) {
  for (const MenuPrompt& p : Prompts()) {
    PROMPT(p.row, p.col, p.text);
  }
  // PROMPT draws at once in the current colour, before any menu runs.
  EXPECT_EQ(FrameText(term::screen(), 10, 27, 9), "Anteprima");  // drawn at once
  EXPECT_EQ(term::screen().at(10, 27).attr, 0x70);
  // A visible shape is set so the check after the menu shows the hidden cursor was restored.
  term::SETCURSOR(1);
  term_->FeedKey(key::kDown);
  term_->FeedKey(key::kEsc);
  TestVar var(Value::Int(2));
  EXPECT_EQ(MENUTO(var.Block(), "a_level"), 0);
  ASSERT_GE(term_->frames.size(), 2u);
  // The second-to-last frame holds the bar on the start prompt, and the last one holds it after
  // Down.
  const term::Screen& first = term_->frames[term_->frames.size() - 2];
  const term::Screen& moved = term_->frames.back();
  EXPECT_EQ(first.at(10, 27).attr, 0x07);  // W/N: the bar on the start prompt
  EXPECT_EQ(first.at(10, 35).attr, 0x07);
  EXPECT_EQ(first.at(12, 27).attr, 0x70);
  EXPECT_EQ(moved.at(10, 27).attr, 0x70);
  EXPECT_EQ(moved.at(12, 27).attr, 0x07);
  EXPECT_EQ(term_->cursor().shape, 1);  // hidden during the menu, back afterwards
  EXPECT_EQ(term::ROW(), term::MAXROW() - 1);
  // The first call emptied the queue, so this call finds no prompts and returns 0 without reading
  // a key.
  EXPECT_EQ(MENUTO(var.Block(), "a_level"), 0);  // the queue was emptied
  base::settings().intensity = false;
  term_->FeedKey(key::kEnter);
  RunPromptMenu(Prompts(), var.Block(), "a_level");
  // With SET INTENSITY OFF the bar also uses entry 0, so the start prompt 1 shows 0x70.
  EXPECT_EQ(term_->frames.back().at(8, 27).attr, 0x70);  // entry 0 for the bar too
}

// A handler sees the current prompt in the variable and can move the bar through it.
TEST_F(PromptMenuTest, KeyHandlersReadAndMoveTheChoice) {
  std::vector<std::string> log;
  TestVar var(Value::Int(1));
  // The handler receives the procedure name in args[0] and the upper-cased variable in args[2].
  term::SETKEY(key::kF2, base::MakeBlock([&](std::span<const Value> args) {
                 log.push_back(args[0].text() + "/" + args[2].text() + "/" + READVAR() + "/" +
                               std::to_string(var.value().number().i));
                 // Trace: Down takes the bar to 2 and F2 logs 2, then sets 3; the menu reads 3
                 // back, so Up gives 2 and Enter chooses it.
                 var.value() = Value::Int(3);
                 return Value(true);
               }));
  term_->FeedKey(key::kDown);
  term_->FeedKey(key::kF2);
  term_->FeedKey(key::kUp);
  term_->FeedKey(key::kEnter);
  MenuOptions options;
  options.procedure = "AUTOMENU";
  EXPECT_EQ(RunPromptMenu(Prompts(), var.Block(), "a_level", options), 2);
  EXPECT_EQ(log, std::vector<std::string>({"AUTOMENU/A_LEVEL/A_LEVEL/2"}));
  // Once the menu ends, its ReadVarScope is gone and READVAR is empty again.
  EXPECT_EQ(READVAR(), "");
}

TEST_F(PromptMenuTest, ClickMovesDoubleClickChooses) {
  // The event mask lets the clicks through to the menu.
  base::settings().event_mask = term::event::kAll;
  term_->FeedKey(key::kLeftDown, 12, 30);
  term_->FeedKey(key::kLeftDown, 11, 30);  // between prompts: nothing
  // Column 35 is the last cell of "Anteprima" (27 + 9 = 36 is past it), so the double click
  // chooses 2; the click at row 11 falls between prompts.
  term_->FeedKey(key::kLeftDouble, 10, 35);
  TestVar var(Value::Int(1));
  EXPECT_EQ(RunPromptMenu(Prompts(), var.Block(), "a_level"), 2);
  // The second run starts on 2, taken from the variable, so the click alone moves the bar to 3 and
  // Enter chooses it.
  term_->FeedKey(key::kLeftDown, 12, 30);
  term_->FeedKey(key::kEnter);
  EXPECT_EQ(RunPromptMenu(Prompts(), var.Block(), "a_level"), 3);
}

}  // namespace
}  // namespace tavix::rt::ui
