// Display utilities shared by the windows, the menus and the shell: the one rule that turns
// any value into display text (VAR2STR), breaking a text into pieces of a width (STRBRK),
// comma lists, and the tone signal. Nothing here draws; STRBRK keeps the one piece of state.
#ifndef TAVIX_LIB_WIN_DISPLAY_H_
#define TAVIX_LIB_WIN_DISPLAY_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"

namespace tavix::lib::win {

// The display text of any value: ".t."/".f."; a date by DTOC; a number in its default text
// (right-aligned, as STR without width) with trailing blanks removed; a text as it is; a memo
// its first line laid out at width 10 (tab size 4, word wrap), padded to 10 and upper-cased;
// a list "<array[n]>"; anything else "<undefined X>" with X the VALTYPE letter.
std::string VAR2STR(const rt::base::Value& value);
// VAR2STR with leading and trailing blanks removed.
std::string VARTRIM(const rt::base::Value& value);
// VARTRIM followed by one blank.
std::string VARTRIMB(const rt::base::Value& value);

// The first line of a memo text laid out at `width` columns: lines end at CR LF, soft CR LF
// (141 10) or a lone LF; TABs advance to the next multiple of `tab_size`; with `wrap` a word
// that does not fit moves to the next line (a word longer than the width is cut). The line is
// padded with blanks to `width`.
std::string MemoFirstLine(std::string_view memo, int width, int tab_size, bool wrap);

// Breaks a text into pieces of at most `width` characters, one piece per call. A given text
// restarts the program-wide state (text, position 1, width); only a width changes the width;
// neither continues. A piece ends after the last blank among the next width + 1 characters
// (so it may be width + 1 long, ending in that blank), or is cut hard at width characters
// when there is none; the rest of the text comes whole once it fits. After the end every
// call gives "". A width below 1 gives "" without moving.
std::string STRBRK(std::optional<std::string_view> text = std::nullopt,
                   std::optional<int> width = std::nullopt);

// The parts of `text` between `separator` characters; the part after the last separator is
// always added ("a,,b" gives three parts, "" gives one empty part).
std::vector<std::string> LIST2ARRAY(std::string_view text, char separator = ',');
// The parts joined with `separator` after every separator character inside a part was
// removed ({"a,b", "c"} gives "ab,c").
std::string ARRAY2LIST(const std::vector<std::string>& parts, char separator = ',');

// Sounds `count` tones of 2000 Hz, one clock tick each. Returns true.
bool BEEP(int count = 1);

}  // namespace tavix::lib::win

#endif  // TAVIX_LIB_WIN_DISPLAY_H_
