// Window output: WINPUSH, WINSAY, WINWAIT, WINPAUSA, INTERRUZIONE.
#include "lib/win/output.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/win/alert.h"
#include "lib/win/display.h"
#include "lib/win/tones.h"
#include "lib/win/win_internal.h"
#include "rt/base/number_format.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"

namespace tavix::lib::win {

namespace term = rt::term;
namespace base = rt::base;

namespace {

// Puts back the footer a temporary one replaced (nothing for a window without frame).
void PutFooterBack(WindowRecord& w, const std::optional<std::string>& previous) {
  // WINTIT returned nullopt for a window without a frame, so there is no footer to rewrite.
  if (previous) {
    WINTIT(w, 1, *previous);
  }
}

// "hh:mm:ss" of a number of seconds, two digits each (more for hours past 99).
std::string Clock(int64_t seconds) {
  char buf[32];
  // Hours are not wrapped: 3725 seconds gives 1, 62 % 60 = 2 and 5, which prints "01:02:05".
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buf;
}

std::string WaitFooter(int seconds) {
  // STR pads to width 3, so 10 seconds shows "Attendi: 10".
  return "Attendi:" + base::STR(base::Number::Int(seconds), 3);
}

}  // namespace

void WINPUSH(WindowRecord& w, std::string_view text, int lines, bool pause,
             std::string_view colour) {
  internal::KeepColour keep_colour;
  internal::KeepCursor keep_cursor;
  // The interior width leaves out both frame columns: left 10, right 30 gives 19.
  int room = w.right - w.left - 1;
  std::string_view shown = text.substr(0, room > 0 ? static_cast<size_t>(room) : 0);
  // The window scrolls before writing, so the text lands on the row the scroll freed.
  WINSCROLL(w, lines);
  term::SETCOLOR(colour.empty() ? std::string_view(w.bodyColour) : colour);
  // An interior with no rows gets no text, but the pause count below still runs.
  if (WINFTOP(w) <= WINFBOTTOM(w)) {
    term::DISPOUTAT(lines > 0 ? WINFBOTTOM(w) : WINFTOP(w), WINFLEFT(w), shown);
  }
  if (!pause) {
    return;
  }
  // Interiors of two rows or fewer pause after every line.
  if (++w.pushedLines >= WINFBOTTOM(w) - WINFTOP(w) - 1) {
    w.pushedLines = 0;
    // WINTIT returns the footer it replaced, which is put back once the key is read.
    std::optional<std::string> previous = WINTIT(w, 1, "Premi un Tasto");
    term::INKEY(0);
    PutFooterBack(w, previous);
  }
}

void WINSAY(const WindowRecord& w, int row, int col, const base::Value& value,
            std::optional<std::string_view> colour) {
  internal::KeepColour keep_colour;
  internal::KeepCursor keep_cursor;
  internal::KeepCursorShape keep_shape(0);
  term::SETCOLOR(colour ? *colour : std::string_view(w.bodyColour));
  // A negative column blanks from |col| to the right edge, then the text is written from |col|.
  if (col < 0) {
    col = -col;
    int blanks = w.right - col - w.left;
    term::DISPOUTAT(w.top + row, w.left + col, std::string(blanks > 0 ? blanks : 0, ' '));
  }
  // Room runs from left + col up to the right edge, not including it: left 10, right 30, col 2
  // gives 18 cells.
  int room = w.right - col - w.left;
  std::string text = VAR2STR(value);
  text.resize(std::min(text.size(), static_cast<size_t>(room > 0 ? room : 0)));
  term::DISPOUTAT(w.top + row, w.left + col, text);
}

void WINWAIT(WindowRecord& w, int seconds) {
  std::optional<std::string> previous = WINTIT(w, 1, WaitFooter(seconds));
  // Zero seconds shows no countdown; the pause depends on LASTKEY as WINPAUSA decides.
  if (seconds == 0) {
    WINPAUSA(w);
    PutFooterBack(w, previous);
    return;
  }
  // The wait sleeps in the terminal's timed key read, one step per change of the countdown,
  // rather than polling; LASTKEY is kept as a polling loop would leave it.
  term::Driver& driver = term::CurrentDriver();
  // The deadline uses the driver's clock, so the headless driver's virtual time drives the wait.
  const int64_t deadline = driver.NowMs() + int64_t{seconds} * 1000;
  int last_key = term::LASTKEY();
  std::string shown;
  for (int64_t left = deadline - driver.NowMs(); left > 0; left = deadline - driver.NowMs()) {
    // Adding 999 rounds the seconds up: 9500 ms left shows 00:00:10.
    std::string footer =
        "Attendi:" + Clock((left + 999) / 1000) + "  \xFE\xFE Premi RETURN/INVIO \xFE\xFE";
    if (footer != shown) {
      WINTIT(w, 1, footer);
      shown = footer;
    }
    // Each read sleeps only until the next whole-second boundary: 9500 ms left gives a 500 ms
    // step, then steps of 1000 ms.
    int64_t step = left % 1000 == 0 ? 1000 : left % 1000;
    int key = term::INKEY(static_cast<double>(step) / 1000.0);
    // A read that timed out returns 0 and does not replace the kept key.
    if (key != 0) {
      last_key = key;
    }
    if (key == term::key::kEnter) {
      break;
    }
  }
  term::SetLastKey(last_key);
  PutFooterBack(w, previous);
}

void WINPAUSA(WindowRecord& w) {
  switch (term::LASTKEY()) {
    case term::key::kEsc:
      WINTIT(w, 1, "\xFE\xFE INTERRUZIONE \xFE\xFE");
      term::TONE(tone::kAttention);
      // This waits at most one second; an earlier key ends it sooner.
      term::INKEY(1);
      break;
    case term::key::kCtrlW:
      break;
    default:
      WINTIT(w, 1, "Premi un tasto");
      term::INKEY(0);
      break;
  }
}

bool INTERRUZIONE(std::string_view message) {
  int key = term::INKEY();
  // Checking LASTKEY as well catches an Esc that earlier code had already read.
  if (key != term::key::kEsc && term::LASTKEY() != term::key::kEsc) {
    return false;
  }
  ALERT(base::Value(message));
  return true;
}

}  // namespace tavix::lib::win
