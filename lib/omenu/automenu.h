// The automatic choice menu: a framed window sized to a short list of texts, one light-bar
// prompt per text, the operator's choice returned. Independent of the menu bar.
#ifndef TAVIX_LIB_OMENU_AUTOMENU_H_
#define TAVIX_LIB_OMENU_AUTOMENU_H_

#include <optional>
#include <string>
#include <vector>

namespace tavix::lib::omenu {

// The optional arguments of AUTOMENU, in their order.
struct AutoMenuOptions {
  int rows_per_prompt = 2;  // 1: adjacent lines; 2: a blank line between prompts
  std::string title;
  std::string footer;
  std::optional<std::string> frame;         // default "┌─┐│┘─└│"
  std::optional<std::string> frame_colour;  // default GETINVERSO of the current colour
  std::optional<std::string> body_colour;   // default the current colour; its second pair
                                            // highlights the current prompt
  bool shadow = false;
  int shadow_attribute = 8;
};

// Commits the open tables, opens a window at (top, left) of width (longest prompt + 5) and
// height (3 + n + (n - 1) * (rows_per_prompt - 1) + 1), puts prompt i at window row
// 2 + (i - 1) * rows_per_prompt, column 2, padded to the longest, and runs the prompt menu from
// `initial` (arrows, Enter, a prompt's first letter, Esc; SET WRAP decides the wrap). Closes
// the window, puts the colour back and returns the chosen position, 0 for Esc. An empty list
// returns 0 showing nothing; a spacing below 1 counts as 1.
int AUTOMENU(int initial, const std::vector<std::string>& prompts, int top, int left,
             const AutoMenuOptions& options = {});

}  // namespace tavix::lib::omenu

#endif  // TAVIX_LIB_OMENU_AUTOMENU_H_
