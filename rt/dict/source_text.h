// The generated xBase source FILE.PRG: functions that list the tables of the directory and
// create any missing one from its field list. Pure text: every line is a CR LF followed by the
// line's text (so the text begins with an empty line and its last line has no line break),
// and a single 0x1A ends it. Bytes of names and keys go through as the headers give them.
#ifndef TAVIX_RT_DICT_SOURCE_TEXT_H_
#define TAVIX_RT_DICT_SOURCE_TEXT_H_

#include <span>
#include <string>
#include <string_view>

#include "rt/dict/table_shape.h"
#include "rt/os/clock.h"

namespace tavix::rt::dict {

// The text without leading and trailing blanks, between two double-quote characters.
std::string ENCLOSE(std::string_view text);

// The whole file for `tables` (in the order given), stamped with `made` (its date and time to
// the second).
std::string SourceText(std::span<const TableShape> tables, const os::LocalDateTime& made);

}  // namespace tavix::rt::dict

#endif  // TAVIX_RT_DICT_SOURCE_TEXT_H_
