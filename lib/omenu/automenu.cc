/*
 * Shows a short list of texts as light-bar prompts in a framed window and returns the position the
 * operator picks. It reads the current colour, commits pending table changes, sizes the window
 * from the prompt count, the longest text and the spacing, and draws each prompt padded to the
 * same width. A get/set block over a local level is then handed to MENUTO, which reads and updates
 * the position through it. The window is closed and the colour put back before the choice is
 * returned.
 */
#include "lib/omenu/automenu.h"

#include <algorithm>
#include <span>

#include "lib/win/colours.h"
#include "lib/win/window.h"
#include "rt/base/value.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/colour.h"
#include "rt/ui/prompt_menu.h"

namespace tavix::lib::omenu {

namespace base = rt::base;

int AUTOMENU(int initial, const std::vector<std::string>& prompts, int top, int left,
             const AutoMenuOptions& options) {
  if (prompts.empty()) {
    return 0;
  }
  const std::string colour = rt::term::SETCOLOR();
  const std::string inverse = win::GETINVERSO(colour);
  rt::rdd::DBCOMMITALL();
  size_t width = 0;
  for (const std::string& p : prompts) {
    width = std::max(width, p.size());
  }
  const int w = static_cast<int>(width);
  const int n = static_cast<int>(prompts.size());
  // A spacing below 1 would make the height formula and the prompt rows step backwards, so it is
  // clamped to 1.
  const int s = std::max(options.rows_per_prompt, 1);
  const std::string body = options.body_colour.value_or(colour);
  // Three prompts with spacing 2 at (6, 25) and a longest text of 9 give a bottom of 6 + 3 + 3 + 2
  // = 14 and a right edge of 25 + 9 + 4 = 38.
  win::WindowRecord window =
      win::WINOPEN(top, left, top + 3 + n + (n - 1) * (s - 1), left + w + 4,
                   {.title = options.title,
                    .footer = options.footer,
                    .frame_colour = options.frame_colour.value_or(inverse),
                    .body_colour = body,
                    .frame_glyphs = options.frame.value_or(std::string(win::kDefaultFrame)),
                    .shadow = options.shadow,
                    .shadow_attribute = options.shadow_attribute});
  rt::term::SETCOLOR(body);
  for (int i = 0; i < n; ++i) {
    std::string text = prompts[static_cast<size_t>(i)];
    // Padding to the longest text gives every prompt the same width, so the light bar covers the
    // same span on each row.
    text.resize(width, ' ');
    rt::ui::PROMPT(top + 2 + i * s, left + 2, text);
  }
  base::Value level = base::Value::Int(initial);
  // With no argument the block returns the current level; with one it stores it first. The level
  // starts at `initial`.
  const base::Value getset = base::MakeBlock([&level](std::span<const base::Value> args) {
    if (!args.empty()) {
      level = args[0];
    }
    return level;
  });
  const int choice = rt::ui::MENUTO(getset, "a_level", {"AUTOMENU", 0});
  win::WINCLOSE(window);
  rt::term::SETCOLOR(colour);
  return choice;
}

}  // namespace tavix::lib::omenu
