// Small text and value utilities of the commands: fixed-width texts, fixed-column report
// lines, an emptiness test, and building a value from one or several evaluators (the
// composite index keys of the browse). Pure apart from what the evaluators do.
#ifndef TAVIX_LIB_STR_TEXT_H_
#define TAVIX_LIB_STR_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

#include "rt/base/value.h"

namespace tavix::lib::str {

// `text` padded with blanks on the right or cut, to exactly `width` characters (none for
// width <= 0).
std::string STRFILL(std::string_view text, int width);

// `target` with s written over it from `position` (1-based; below 1 counts as 1), where s is
// VAR2STR(value) and, when `width` is given, s padded or cut to width (> 0) or s trimmed and
// right-aligned in -width characters, cut on the left (<= 0). A target too short grows: it is
// padded with blanks up to the position, and s may run past its end.
std::string AUTOSTUFF(std::string_view target, int position, const rt::base::Value& value,
                      std::optional<int> width = std::nullopt);

// True for a text (or memo) that is empty or all blanks, the number 0 and NIL; otherwise the
// runtime's EMPTY (empty date, .F., empty list). The text "0" is not empty.
bool XEMPTY(const rt::base::Value& value);

// Builds a value from evaluators, starting from "":
//  - a list of blocks and a list of arguments: the results of block i with argument i, for i
//    up to the shorter length, appended;
//  - one block and a list: the block's result for the first argument (NIL when the list is
//    empty);
//  - a list of blocks and NIL: every block's result without argument, appended;
//  - a list of blocks and one argument: the first block's result for it;
//  - one block and one argument: the block's result for it (no argument when NIL).
// Appending takes texts; a result of another type raises the runtime's argument error of "+"
// (BASE 1081), and a value the error handler substitutes becomes the value built so far.
// Elements of the block list that are not blocks are skipped; `blocks` that is neither a block
// nor a list gives "".
rt::base::Value VEVAL(const rt::base::Value& blocks, const rt::base::Value& args = {});

}  // namespace tavix::lib::str

#endif  // TAVIX_LIB_STR_TEXT_H_
