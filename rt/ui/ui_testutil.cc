/*
 * Sets up the headless terminal for UI tests and drives it. FreshTerminal resets the global
 * settings, colours, key handlers and mouse before installing a 53 x 132 driver.
 * UseRecordingTerminal builds on it by putting in a RecordingTerminal that keeps screen snapshots
 * as input is read. TestVar's block shares its State through a shared_ptr, so values assigned
 * through the block show up in value() and assignments().
 */
#include "rt/ui/ui_testutil.h"

#include "rt/base/codepage.h"
#include "rt/base/settings.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/mouse.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"

namespace tavix::rt::ui {

base::Value TestVar::Block() const {
  // The lambda captures the pointer by value, so the block keeps State alive even after this
  // TestVar is gone.
  std::shared_ptr<State> s = state;
  return base::MakeBlock([s](std::span<const base::Value> args) {
    if (!args.empty()) {
      s->value = args[0];
      ++s->assignments;
    }
    return s->value;
  });
}

void FeedKeys(term::HeadlessDriver& term, std::initializer_list<int> codes) {
  for (int c : codes) {
    term.FeedKey(c);
  }
}

void FeedText(term::HeadlessDriver& term, std::string_view text) {
  for (char c : text) {
    // The cast goes through unsigned char so bytes above 0x7F become codes 128 to 255 instead of
    // negative ints.
    term.FeedKey(static_cast<unsigned char>(c));
  }
}

bool RecordingTerminal::Read(int64_t deadline_ms, term::InputChunk& out) {
  const term::Screen& now = term::screen();
  // A frame is kept only while DISPCOUNT() is 0 and the cells differ from the last kept frame.
  // Several reads over an unchanged screen therefore add a single frame.
  if (term::DISPCOUNT() == 0 && (frames.empty() || frames.back().cells() != now.cells())) {
    frames.push_back(now);
  }
  return HeadlessDriver::Read(deadline_ms, out);
}

std::string FrameText(const term::Screen& s, int row, int col, int count) {
  return base::ToUtf8(s.RowBytes(row).substr(static_cast<size_t>(col), static_cast<size_t>(count)),
                      base::Cp437());
}

RecordingTerminal& UseRecordingTerminal() {
  // The reset runs first, and then the plain driver it installed is replaced. LASTKEY is cleared
  // again once the recording driver is in place.
  FreshTerminal();
  auto owned = std::make_unique<RecordingTerminal>();
  RecordingTerminal& t = *owned;
  term::SetDriver(std::move(owned));
  term::ResetScreen();
  term::ClearTypeahead();
  term::SetLastKey(0);
  return t;
}

term::HeadlessDriver& FreshTerminal() {
  base::ResetSettings();
  term::ResetColors();
  term::ClearKeyHandlers();
  term::ResetMouse();
  term::HeadlessDriver& d = term::UseHeadlessDriver(53, 132);
  term::SetLastKey(0);
  return d;
}

}  // namespace tavix::rt::ui
