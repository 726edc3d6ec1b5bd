// Test helpers for the UI classes: a variable behind a get/set evaluator, and key feeding
// for the headless terminal.
#ifndef TAVIX_RT_UI_UI_TESTUTIL_H_
#define TAVIX_RT_UI_UI_TESTUTIL_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"
#include "rt/term/driver_headless.h"

namespace tavix::rt::ui {

// A variable: Block() reads it when called with no argument and assigns it with one.
// `assignments` counts the assignments.
struct TestVar {
  explicit TestVar(base::Value initial = {}) : state(std::make_shared<State>(std::move(initial))) {}
  struct State {
    explicit State(base::Value v) : value(std::move(v)) {}
    base::Value value;
    int assignments = 0;
  };
  base::Value Block() const;
  base::Value& value() const { return state->value; }
  int assignments() const { return state->assignments; }
  std::shared_ptr<State> state;
};

// Queues key codes / the bytes of `text` as key codes.
void FeedKeys(term::HeadlessDriver& term, std::initializer_list<int> codes);
void FeedText(term::HeadlessDriver& term, std::string_view text);

// A headless terminal that keeps a copy of the screen each time the program waits for input
// with a screen different from the last copy: what the operator saw at each key.
class RecordingTerminal : public term::HeadlessDriver {
 public:
  RecordingTerminal() : HeadlessDriver(53, 132) {}
  bool Read(int64_t deadline_ms, term::InputChunk& out) override;
  std::vector<term::Screen> frames;
};

// `count` cells of a screen from (row, col) as UTF-8 text.
std::string FrameText(const term::Screen& s, int row, int col, int count);

// Installs a fresh RecordingTerminal (as FreshTerminal does for the plain one).
RecordingTerminal& UseRecordingTerminal();

// A fresh 53 x 132 headless terminal with default colours, settings, key handlers and
// LASTKEY 0.
term::HeadlessDriver& FreshTerminal();

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_UI_TESTUTIL_H_
