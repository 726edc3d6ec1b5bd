// The form loop. Each READMODAL has its own state on the C++ stack; the innermost one is what
// GetActive, READVAR, ReadKill and ReadUpdated see, so a key handler may run a form of its own
// inside a form and the outer one carries on unchanged afterwards.
#include "rt/ui/read.h"

#include <algorithm>
#include <utility>

#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"
#include "rt/ui/draw_internal.h"
#include "rt/ui/form_keys.h"
#include "rt/ui/read_internal.h"

namespace tavix::rt::ui {

namespace {

using base::settings;
using base::Value;

constexpr int kScoreRow = 0;
constexpr int kScoreCol = 60;
// The field's bell: a date that does not exist, or typing past the end with SET BELL on.
constexpr term::Tone kFieldBell{.frequency = 880, .ticks = 1};

}  // namespace

struct ReadState {
  GetRef active;
  bool kill = false;
  bool updated = false;
  std::string variable;  // what READVAR reports while no field is active (menus)
};

namespace {

ReadState*& Current() {
  static ReadState* current = nullptr;
  return current;
}

// What the helpers see outside any form: the last form's updated flag.
ReadState& Idle() {
  static ReadState idle;
  return idle;
}

ReadState& Innermost() { return Current() != nullptr ? *Current() : Idle(); }

// Makes `state` the innermost form and restores the outer one (and the cursor shape) when the
// form ends, also when a handler's error or BREAK passes through.
class ReadScope {
 public:
  explicit ReadScope(ReadState& state) : outer_(Current()), shape_(term::SETCURSOR()) {
    Current() = &state;
    if (shape_ == 0) {
      term::SETCURSOR(1);
    }
  }
  ~ReadScope() {
    Current() = outer_;
    term::SETCURSOR(shape_);
  }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  ReadState* outer_;
  int shape_;
};

void Scoreboard(std::string_view text) {
  if (settings().scoreboard) {
    PutText(kScoreRow, kScoreCol, text, term::ColorAttribute(term::colour::kStandard));
  }
}

void ShowInsertMode() { Scoreboard(settings().insert ? "Ins" : "   "); }

bool Truthy(const Value& v) { return !v.IsLogical() || v.logical(); }

Value GetAsValue(Get& g) {
  GetRef self = g.weak_from_this().lock();
  return self ? Value(base::ObjectRef(self)) : Value();
}

class Reader {
 public:
  Reader(const GetList& gets, const ReadOptions& options, ReadState& state)
      : gets_(gets), options_(options), state_(state) {}
  void Run();

 private:
  bool PreValidate(Get& g);
  bool PostValidate(Get& g);
  void EditField(Get& g);
  void ApplyKey(Get& g, int key);
  bool RunHandler(Get& g, int key);
  void TypeKey(Get& g, int key);
  void BadDateNotice();
  int Settle(int pos, GetExit exit, bool entered);

  const GetList& gets_;
  const ReadOptions& options_;
  ReadState& state_;
  GetExit travel_ = GetExit::kDown;  // how WHEN-skipped fields are passed
  bool bounced_top_ = false;
  bool bounced_bottom_ = false;
};

void Reader::Run() {
  const int n = static_cast<int>(gets_.size());
  int pos = std::clamp(options_.start, 1, n);
  while (pos > 0 && !state_.kill) {
    Get& g = *gets_[static_cast<size_t>(pos - 1)];
    state_.active = gets_[static_cast<size_t>(pos - 1)];
    const bool entered = PreValidate(g);
    GetExit exit = travel_;
    if (entered) {
      EditField(g);
      exit = g.exit_state();
    }
    if (state_.kill) {
      break;
    }
    pos = Settle(pos, exit, entered);
  }
  state_.active.reset();
}

bool Reader::PreValidate(Get& g) {
  if (!g.CanEdit()) {
    return false;
  }
  if (!g.pre_block().IsBlock()) {
    return true;
  }
  const Value when = base::Eval(g.pre_block(), {GetAsValue(g)});
  return !state_.kill && Truthy(when);
}

void Reader::EditField(Get& g) {
  g.SetFocus();
  ShowInsertMode();
  g.Display();  // the scoreboard must not keep the cursor
  while (g.exit_state() == GetExit::kNone && !state_.kill) {
    ApplyKey(g, term::INKEY(0));
    if (g.exit_state() != GetExit::kNone && !state_.kill && !PostValidate(g)) {
      g.set_exit_state(GetExit::kNone);
    }
  }
  g.KillFocus();
}

bool Reader::PostValidate(Get& g) {
  if (g.exit_state() == GetExit::kEscape) {
    return true;
  }
  if (g.BadDate()) {
    g.Home();
    BadDateNotice();
    return false;
  }
  if (g.changed()) {
    g.Assign();
    state_.updated = true;
  }
  g.Reset();
  if (!g.post_block().IsBlock()) {
    return true;
  }
  term::SETPOS(g.row(), g.col() + static_cast<int>(g.buffer().size()));
  const Value valid = base::Eval(g.post_block(), {GetAsValue(g)});
  g.UpdateBuffer();
  return state_.kill || Truthy(valid);
}

// With the scoreboard the message waits for a key, which is then handled as usual; without
// it the field only beeps and keeps the focus.
void Reader::BadDateNotice() {
  if (!settings().scoreboard) {
    term::TONE(kFieldBell);
    return;
  }
  const std::string saved = term::SAVESCREEN(kScoreRow, kScoreCol, kScoreRow, kScoreCol + 11);
  Scoreboard("Invalid date");
  const int key = term::INKEY(0);
  term::RESTSCREEN(kScoreRow, kScoreCol, kScoreRow, kScoreCol + 11, saved);
  term::PutBackKey(key);
}

bool Reader::RunHandler(Get& g, int key) {
  if (g.changed()) {
    g.Assign();
    state_.updated = true;
  }
  const std::optional<Value> result =
      term::RunKeyHandler(key, options_.procedure, options_.line, READVAR());
  if (state_.kill) {
    return true;
  }
  g.UpdateBuffer();
  return !(result && result->IsLogical() && !result->logical());
}

void Reader::TypeKey(Get& g, int key) {
  g.Type(static_cast<uint8_t>(key), settings().insert);
  if (g.past_end()) {
    g.clear_past_end();
    if (settings().bell) {
      term::TONE(kFieldBell);
    }
    if (!settings().confirm) {
      g.set_exit_state(GetExit::kEnter);
    }
  }
}

void Reader::ApplyKey(Get& g, int code) {
  if (term::KeyHandlerReady(code) && RunHandler(g, code)) {
    return;
  }
  const FormKey k = FormKeyOf(code, g.type());
  switch (k.action) {
    case FormAction::kLeave:
      g.set_exit_state(k.exit);
      break;
    case FormAction::kEscape:
      if (settings().escape) {
        g.Undo();
        g.set_exit_state(GetExit::kEscape);
      }
      break;
    case FormAction::kToggleInsert:
      settings().insert = !settings().insert;
      term::SETCURSOR(settings().insert ? 2 : 1);
      ShowInsertMode();
      g.Display();
      break;
    case FormAction::kEdit:
      (g.*k.edit)();
      break;
    case FormAction::kType:
      TypeKey(g, code);
      break;
    case FormAction::kNone:
      break;
  }
}

// The next field after leaving one with `exit`; 0 ends the form. At the ends of the list
// Up/Down enter the end field again unless SET EXIT is on; fields skipped by their WHEN are
// passed in the direction of travel, which turns at an end; a form whose fields all refuse
// entry ends once both ends were met.
int Reader::Settle(int pos, GetExit exit, bool entered) {
  if (entered) {
    bounced_top_ = bounced_bottom_ = false;
  }
  switch (exit) {
    case GetExit::kUp:
      --pos;
      travel_ = GetExit::kUp;
      break;
    case GetExit::kDown:
      ++pos;
      travel_ = GetExit::kDown;
      break;
    case GetExit::kEnter:
      ++pos;
      travel_ = GetExit::kEnter;
      break;
    case GetExit::kTop:
      travel_ = GetExit::kDown;
      return 1;
    default:
      return 0;
  }
  const int n = static_cast<int>(gets_.size());
  if (pos < 1) {
    if (settings().exit || bounced_bottom_) {
      return 0;
    }
    bounced_top_ = true;
    travel_ = GetExit::kDown;
    return 1;
  }
  if (pos > n) {
    if (exit == GetExit::kEnter || settings().exit || bounced_top_) {
      return 0;
    }
    bounced_bottom_ = true;
    travel_ = GetExit::kUp;
    return n;
  }
  return pos;
}

}  // namespace

bool READMODAL(const GetList& gets, const ReadOptions& options) {
  ReadState state;
  if (gets.empty()) {
    Idle().updated = false;
    return false;
  }
  {
    ReadScope scope(state);
    Reader(gets, options, state).Run();
  }
  term::SETPOS(term::MAXROW() - 1, 0);
  Idle().updated = state.updated;
  return state.updated;
}

GetRef GetActive() { return Innermost().active; }

std::string READVAR() {
  const ReadState& s = Innermost();
  return base::UPPER(s.active ? s.active->name() : s.variable);
}

ReadVarScope::ReadVarScope(std::string_view variable)
    : state_(std::make_unique<ReadState>()), outer_(Current()) {
  state_->variable = std::string(variable);
  Current() = state_.get();
}

ReadVarScope::~ReadVarScope() { Current() = outer_; }

bool ReadKill(std::optional<bool> on) {
  ReadState& s = Innermost();
  const bool previous = s.kill;
  if (on && Current() != nullptr) {
    s.kill = *on;
  }
  return previous;
}

bool ReadUpdated(std::optional<bool> on) {
  ReadState& s = Innermost();
  return on ? std::exchange(s.updated, *on) : s.updated;
}

bool Updated() { return ReadUpdated(); }

bool ReadInsert(std::optional<bool> on) {
  return on ? std::exchange(settings().insert, *on) : settings().insert;
}

bool ReadExit(std::optional<bool> on) {
  return on ? std::exchange(settings().exit, *on) : settings().exit;
}

}  // namespace tavix::rt::ui
