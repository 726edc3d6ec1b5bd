// The prompt menu. The queue of PROMPT is taken whole by MENUTO, so a key handler may queue
// and run a menu of its own while one runs.
#include "rt/ui/prompt_menu.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "rt/base/codepage.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/mouse.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"
#include "rt/ui/draw_internal.h"
#include "rt/ui/read_internal.h"

namespace tavix::rt::ui {

namespace {

using base::Value;

// The prompts queued by PROMPT wait here until MENUTO takes the whole vector; as a function-local
// static it is built on first use.
std::vector<MenuPrompt>& Queue() {
  static std::vector<MenuPrompt> queue;
  return queue;
}

// Runs one menu over a span of prompts it does not own; prompt numbers are 1-based throughout, and
// current_ stays 0 until the first MoveTo, so that call draws only the new bar.
class Menu {
 public:
  // Both attributes are read once here, so a colour or SET INTENSITY change made by a key handler
  // while the menu runs does not alter the bar's colours.
  Menu(std::span<const MenuPrompt> prompts, const Value& getset)
      : prompts_(prompts),
        getset_(getset),
        normal_(term::ColorAttribute(term::colour::kStandard)),
        high_(term::ColorAttribute(base::settings().intensity ? term::colour::kEnhanced
                                                              : term::colour::kStandard)) {}

  int count() const { return static_cast<int>(prompts_.size()); }
  int current() const { return current_; }
  // Moves the bar (redrawing the prompt that loses it and the one that gains it).
  void MoveTo(int item);
  // The variable's value as a prompt number, clamped; `fallback` when it is not a number.
  int FromVariable(int fallback) const;
  // Assigns `item` through the evaluator when getset_ is a block, and does nothing otherwise.
  void ToVariable(int item) const;
  // The prompt under the cell, 0 when none.
  int PromptAt(int row, int col) const;
  // The first prompt whose first non-blank character is `key` in either case, 0 when none.
  int PromptByLetter(int key) const;
  // What one key does: the chosen prompt (0 for Esc), or nothing yet.
  std::optional<int> HandleKey(int key);

 private:
  // `item` must lie in 1..count(); it indexes prompts_ at item - 1.
  void Draw(int item, bool highlighted) const;

  std::span<const MenuPrompt> prompts_;
  // Held by reference: the caller's Value must outlive the menu.
  const Value& getset_;
  uint8_t normal_;
  uint8_t high_;
  int current_ = 0;
};

void Menu::Draw(int item, bool highlighted) const {
  const MenuPrompt& p = prompts_[static_cast<size_t>(item - 1)];
  PutText(p.row, p.col, p.text, highlighted ? high_ : normal_);
}

void Menu::MoveTo(int item) {
  // Moving to the prompt that already has the bar redraws nothing, which is how the non-wrapping
  // ends of HandleKey stay put.
  if (item == current_) {
    return;
  }
  // Groups the redraw of the old bar and the new one in one display batch.
  term::DispBatch batch;
  if (current_ > 0) {
    Draw(current_, false);
  }
  current_ = item;
  Draw(current_, true);
}

int Menu::FromVariable(int fallback) const {
  // A getset_ that is not a block yields an empty Value, which is not a number, so the fallback is
  // returned.
  const Value v = getset_.IsBlock() ? base::Eval(getset_, {}) : Value();
  if (!v.IsNumber()) {
    return fallback;
  }
  const double d = v.number().AsDouble();
  // The value is truncated, then clamped to 1..count(): with three prompts, 2.7 gives 2, 0 gives 1
  // and 9 gives 3. Callers only use this when count() is at least 1.
  return d < 1 ? 1 : (d > count() ? count() : static_cast<int>(d));
}

void Menu::ToVariable(int item) const {
  if (getset_.IsBlock()) {
    base::Eval(getset_, {Value::Int(item)});
  }
}

int Menu::PromptAt(int row, int col) const {
  for (int i = 1; i <= count(); ++i) {
    const MenuPrompt& p = prompts_[static_cast<size_t>(i - 1)];
    // The column range is half-open: a prompt at column 27 with 9 characters covers 27 to 35, so a
    // click at 36 misses, and an empty text never matches.
    if (row == p.row && col >= p.col && col < p.col + static_cast<int>(p.text.size())) {
      return i;
    }
  }
  return 0;
}

int Menu::PromptByLetter(int key) const {
  // Codes outside 33..255 never match a prompt letter.
  if (key <= ' ' || key > 255) {
    return 0;
  }
  // Both sides go through the active code page's upper-case table, so 'a' matches "Anteprima" and
  // 's' matches " stop".
  const auto& upper = base::ActiveCodePage().upper;
  for (int i = 1; i <= count(); ++i) {
    const std::string& t = prompts_[static_cast<size_t>(i - 1)].text;
    // Leading blanks are skipped; a prompt made only of blanks is passed over.
    const size_t first = t.find_first_not_of(' ');
    if (first != t.npos &&
        upper[static_cast<uint8_t>(t[first])] == upper[static_cast<uint8_t>(key)]) {
      return i;
    }
  }
  return 0;
}

std::optional<int> Menu::HandleKey(int code) {
  namespace key = term::key;
  // Read on every key, so a handler that changes SET WRAP affects the next arrow key.
  const bool wrap = base::settings().wrap;
  switch (code) {
    case key::kDown:
    case key::kRight:
      // At the last prompt without wrap this moves to current_, which MoveTo ignores.
      MoveTo(current_ < count() ? current_ + 1 : (wrap ? 1 : current_));
      return std::nullopt;
    case key::kUp:
    case key::kLeft:
      MoveTo(current_ > 1 ? current_ - 1 : (wrap ? count() : current_));
      return std::nullopt;
    case key::kHome:
      MoveTo(1);
      return std::nullopt;
    case key::kEnd:
      MoveTo(count());
      return std::nullopt;
    case key::kEnter:
    case key::kPgUp:
    case key::kPgDn:
      return current_;
    case key::kEsc:
      return 0;
    // A single press only moves the bar; a double click moves it and chooses it; a click outside
    // every prompt changes nothing.
    case key::kLeftDown:
    case key::kLeftDouble: {
      const int item = PromptAt(term::MROW(), term::MCOL());
      if (item > 0) {
        MoveTo(item);
        if (code == key::kLeftDouble) {
          return item;
        }
      }
      return std::nullopt;
    }
    default: {
      // A letter match moves the bar first, so the chosen prompt is shown highlighted, and then
      // ends the menu with it.
      const int item = PromptByLetter(code);
      if (item > 0) {
        MoveTo(item);
        return item;
      }
      return std::nullopt;
    }
  }
}

}  // namespace

void PROMPT(int row, int col, std::string_view text) {
  PutText(row, col, text, term::CurrentAttribute());
  // The text is copied, so the caller's buffer need not outlive the call.
  Queue().push_back({row, col, std::string(text)});
}

int MENUTO(const Value& getset, std::string_view variable, const MenuOptions& options) {
  // The queue is emptied before the menu runs, so prompts queued by a key handler during this menu
  // are kept for a later MENUTO and do not join this one.
  const std::vector<MenuPrompt> prompts = std::exchange(Queue(), {});
  return RunPromptMenu(prompts, getset, variable, options);
}

int RunPromptMenu(std::span<const MenuPrompt> prompts, const Value& getset,
                  std::string_view variable, const MenuOptions& options) {
  // With no prompts the loop is skipped and 0 is still written to the variable.
  Menu menu(prompts, getset);
  int chosen = 0;
  if (menu.count() > 0) {
    // The scope makes READVAR report the variable, and the guard hides the cursor; both end at the
    // closing brace, before the result is written and the cursor is parked.
    ReadVarScope scope(variable);
    CursorShapeGuard hidden(0);
    menu.MoveTo(menu.FromVariable(1));
    // Upper-cased once for every handler call.
    const std::string name = base::UPPER(variable);
    for (;;) {
      const int key = term::INKEY(0);
      if (term::KeyHandlerReady(key)) {
        // The current prompt is written out before the handler so it can read it, then read back
        // with the current prompt as fallback; continue keeps the key from also acting as a menu
        // key.
        menu.ToVariable(menu.current());
        term::RunKeyHandler(key, options.procedure, options.line, name);
        menu.MoveTo(menu.FromVariable(menu.current()));
        continue;
      }
      if (std::optional<int> result = menu.HandleKey(key)) {
        chosen = *result;
        break;
      }
    }
  }
  // Written for every outcome, Esc's 0 included.
  menu.ToVariable(chosen);
  term::SETPOS(term::MAXROW() - 1, 0);
  return chosen;
}

}  // namespace tavix::rt::ui
