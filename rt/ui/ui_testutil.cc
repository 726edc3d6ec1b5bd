#include "rt/ui/ui_testutil.h"

#include "rt/base/settings.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/mouse.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"

namespace tavix::rt::ui {

base::Value TestVar::Block() const {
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
    term.FeedKey(static_cast<unsigned char>(c));
  }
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
