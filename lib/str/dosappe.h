// Appending a line to a text log (the Error file, FILE.ERR, NTX_DUMP.TXT, the event and backup
// logs): lines end in CR LF and are written over the Ctrl-Z end-of-file marks that DOS editors
// and older programs leave at the end of such files.
#ifndef TAVIX_LIB_STR_DOSAPPE_H_
#define TAVIX_LIB_STR_DOSAPPE_H_

#include <string_view>

namespace tavix::lib::str {

// Appends `line` and CR LF to the file `name` (an xBase name: case-insensitive, "\" or "/"),
// creating it when it does not exist. The line starts right after the last byte that is not a
// Ctrl-Z (26), so trailing marks are overwritten; a file of marks only is written from its
// start. The file is opened shared through the low-level file functions (FERROR tells the
// failure). Returns true only when all len(line) + 2 bytes were written; false when the file
// cannot be opened or created, or the write is short. Shows nothing.
bool DOSAPPE(std::string_view name, std::string_view line);

}  // namespace tavix::lib::str

#endif  // TAVIX_LIB_STR_DOSAPPE_H_
