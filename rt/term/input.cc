#include "rt/term/input.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "rt/base/settings.h"
#include "rt/term/driver.h"
#include "rt/term/keys.h"
#include "rt/term/mouse.h"
#include "rt/term/terminal.h"

namespace tavix::rt::term {

namespace {

struct InputState {
  std::deque<KeyEvent> queue;
  int last_key = 0;
  KeyDecoder decoder;
};

InputState& state() {
  static InputState s;
  return s;
}

// Moves what the terminal delivers until `deadline_ms` (or until a pending escape sequence
// must be completed, whichever is first) into the queue. Returns true when input arrived.
bool Pump(int64_t deadline_ms) {
  InputState& s = state();
  Driver& driver = CurrentDriver();
  CheckResize();
  int64_t wait = deadline_ms;
  if (s.decoder.pending()) {
    int64_t esc = s.decoder.deadline();
    wait = deadline_ms == Driver::kForever ? esc : std::min(deadline_ms, esc);
  }
  InputChunk chunk;
  std::vector<KeyEvent> decoded;
  bool got = driver.Read(wait, chunk);
  if (got) {
    s.queue.insert(s.queue.end(), chunk.events.begin(), chunk.events.end());
    if (!chunk.bytes.empty()) {
      s.decoder.Feed(chunk.bytes, driver.NowMs(), decoded);
    }
  } else {
    s.decoder.Timeout(driver.NowMs(), decoded);
  }
  s.queue.insert(s.queue.end(), decoded.begin(), decoded.end());
  CheckResize();
  return got;
}

// The first queued event matching `mask`; events ahead of it that do not match are dropped.
// A mouse event leaving the queue records its position for MROW/MCOL.
std::optional<int> Take(int mask, bool remove) {
  auto& q = state().queue;
  while (!q.empty()) {
    KeyEvent ev = q.front();
    bool match = (event::MaskOf(ev.code) & mask) != 0;
    if (match && !remove) {
      return ev.code;
    }
    q.pop_front();
    if (key::IsMouse(ev.code)) {
      NoteMouseEvent(ev.row, ev.col);
    }
    if (match) {
      return ev.code;
    }
  }
  return std::nullopt;
}

}  // namespace

int INKEY(std::optional<double> seconds, std::optional<int> mask) {
  InputState& s = state();
  int m = mask.value_or(base::settings().event_mask);
  Driver& driver = CurrentDriver();
  int64_t now = driver.NowMs();
  int64_t deadline = now;
  if (seconds && *seconds == 0) {
    deadline = Driver::kForever;
  } else if (seconds && *seconds > 0) {
    deadline = now + static_cast<int64_t>(std::llround(*seconds * 1000.0));
  }
  // Stop at the deadline once a read found nothing more (input that keeps coming, all of it
  // discarded by the mask, is read to its end first).
  bool drained = false;
  while (true) {
    if (std::optional<int> code = Take(m, true)) {
      s.last_key = *code;
      return *code;
    }
    if (drained && deadline != Driver::kForever && driver.NowMs() >= deadline) {
      break;
    }
    drained = !Pump(deadline);
  }
  if (deadline != now) {
    s.last_key = 0;  // a timed wait that ran out
  }
  return 0;
}

int NEXTKEY(std::optional<int> mask) {
  int m = mask.value_or(base::settings().event_mask);
  if (std::optional<int> code = Take(m, false)) {
    return *code;
  }
  while (Pump(CurrentDriver().NowMs())) {
    if (std::optional<int> code = Take(m, false)) {
      return *code;
    }
  }
  return Take(m, false).value_or(0);
}

int LASTKEY() { return state().last_key; }

int SetLastKey(int code) { return std::exchange(state().last_key, code); }

void KEYBOARD(std::string_view text) {
  state().queue.clear();
  AppendKeys(text);
}

void KeyboardCodes(std::span<const int> codes) {
  state().queue.clear();
  for (int c : codes) {
    AppendKey(c);
  }
}

void AppendKeys(std::string_view text) {
  for (char c : text) {
    AppendKey(static_cast<unsigned char>(c));
  }
}

void AppendKey(int code) {
  if (code != 0) {
    state().queue.push_back({code});
  }
}

void PutBackKey(int code) {
  if (code != 0) {
    state().queue.push_front({code});
  }
}

void ClearTypeahead() {
  state().queue.clear();
  CurrentDriver().DiscardInput();
}

int PendingEvents() { return static_cast<int>(state().queue.size()); }

void ResetInput() { state().decoder = KeyDecoder(CurrentDriver().Family()); }

}  // namespace tavix::rt::term
