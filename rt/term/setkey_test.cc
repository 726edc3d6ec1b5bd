/*
 * Tests the SETKEY table and RunKeyHandler, using the headless driver and INKEY. The fixture
 * clears the handler table before and after each test, because the table is process-wide. Handler
 * calls are collected in log_ so their order can be compared against one expected list.
 */
#include "rt/term/setkey.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/base/error.h"
#include "rt/term/driver_headless.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"

namespace tavix::rt::term {
namespace {

using base::MakeBlock;
using base::Value;

class SetKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearKeyHandlers(); }
  void TearDown() override { ClearKeyHandlers(); }
  std::vector<std::string> log_;
};

TEST_F(SetKeyTest, SetReturnsPreviousAndNilRemoves) {
  Value a = MakeBlock([](auto) { return Value(true); });
  Value b = MakeBlock([](auto) { return Value(false); });
  EXPECT_TRUE(SETKEY(key::kF10).IsNil());
  EXPECT_TRUE(SETKEY(key::kF10, a).IsNil());
  EXPECT_EQ(SETKEY(key::kF10, b).block(), a.block());
  EXPECT_EQ(SETKEY(key::kF10).block(), b.block());
  EXPECT_EQ(SETKEY(key::kF10, Value()).block(), b.block());
  EXPECT_TRUE(SETKEY(key::kF10).IsNil());
  EXPECT_TRUE(SETKEY(0, a).IsNil());  // code 0 is never stored
  EXPECT_TRUE(SETKEY(0).IsNil());
  SETKEY(key::kF2, a);
  // A string is neither NIL nor a block, so the call returns the current handler and leaves it in
  // place.
  EXPECT_EQ(SETKEY(key::kF2, Value("not a block")).block(), a.block());
  EXPECT_EQ(SETKEY(key::kF2).block(), a.block());  // unchanged
}

TEST_F(SetKeyTest, RunPassesProcedureLineAndVariable) {
  // Nothing is installed yet, so nothing runs and nullopt comes back.
  EXPECT_FALSE(RunKeyHandler(key::kF2, "MAIN", 1, "").has_value());
  SETKEY(key::kF2, MakeBlock([this](std::span<const Value> args) {
           log_.push_back(args[0].text() + ":" + std::to_string(args[1].number().i) + ":" +
                          args[2].text());
           return Value(false);
         }));
  std::optional<Value> r = RunKeyHandler(key::kF2, "DBF_SEL", 42, "CNAME");
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->logical());
  EXPECT_EQ(log_, std::vector<std::string>({"DBF_SEL:42:CNAME"}));
}

// F10's handler runs an input loop of its own that honours handlers (as the menu bar does
// over a pending entry form): F10 inside it is an ordinary key, other handlers still run and
// may in turn meet F10 blocked.
TEST_F(SetKeyTest, SameKeyIsBlockedWhileItRunsOthersNest) {
  HeadlessDriver& term = UseHeadlessDriver();
  SETKEY(key::kF10, MakeBlock([this](auto) {
           log_.push_back("F10 in");
           // Inside its own handler F10 is blocked, so the loop below treats it as a plain key.
           EXPECT_FALSE(KeyHandlerReady(key::kF10));
           for (int k = INKEY(0); k != key::kEsc; k = INKEY(0)) {
             if (RunKeyHandler(k, "BAR", 1, "")) {
               continue;
             }
             log_.push_back("key " + std::to_string(k));
           }
           log_.push_back("F10 out");
           return Value(true);
         }));
  SETKEY(key::kF2, MakeBlock([this](auto) {
           log_.push_back("F2");
           // F2 runs nested inside F10's handler, so F10 is still marked as running here.
           EXPECT_FALSE(RunKeyHandler(key::kF10, "X", 2, "").has_value());
           return Value(true);
         }));
  term.FeedKey(key::kF10);
  term.FeedKey(key::kF2);
  term.FeedKey(key::kF10);
  term.FeedKey('x');
  term.FeedKey(key::kEsc);
  // Only the first fed key, F10, is read here; its handler then consumes F2, F10, 'x' and Esc
  // through its own loop.
  int k = INKEY(0);
  ASSERT_TRUE(RunKeyHandler(k, "FORM", 7, "CVAR").has_value());
  // "key -9" is the blocked F10 logged as an ordinary code, and 120 is 'x'.
  EXPECT_EQ(log_, std::vector<std::string>({"F10 in", "F2", "key -9", "key 120", "F10 out"}));
  EXPECT_TRUE(KeyHandlerReady(key::kF10));
}

TEST_F(SetKeyTest, HandlerMayReplaceItselfAndErrorsUnblock) {
  Value second = MakeBlock([](auto) { return Value("second"); });
  SETKEY(key::kF3, MakeBlock([&](auto) {
           SETKEY(key::kF3, second);  // the running handler stays alive
           return Value("first");
         }));
  // The first run installs the second handler while still holding the first, so the two runs
  // return different texts.
  EXPECT_EQ(RunKeyHandler(key::kF3, "P", 1, "")->text(), "first");
  EXPECT_EQ(RunKeyHandler(key::kF3, "P", 1, "")->text(), "second");

  SETKEY(key::kF4, MakeBlock([](auto) -> Value { base::Break(Value("out")); }));
  // BREAK escapes as BreakSignal, yet the guard still clears F4's running mark.
  EXPECT_THROW(RunKeyHandler(key::kF4, "P", 1, ""), base::BreakSignal);
  EXPECT_TRUE(KeyHandlerReady(key::kF4));
}

}  // namespace
}  // namespace tavix::rt::term
