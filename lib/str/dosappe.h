// Appending a line to a text log (the Error file, FILE.ERR, NTX_DUMP.TXT, the event and backup
// logs): lines end in CR LF and replace the Ctrl-Z end-of-file marks that DOS editors and older
// programs leave at the end of such files.
#ifndef TAVIX_LIB_STR_DOSAPPE_H_
#define TAVIX_LIB_STR_DOSAPPE_H_

#include <string_view>

namespace tavix::lib::str {

// Appends `line` and CR LF to the file `name` (an xBase name: case-insensitive, "\" or "/"),
// creating it when it does not exist. Trailing Ctrl-Z marks (26) are cut first, so the line
// starts right after the last byte that is not a mark; a file of marks only is written from
// its start. The file is opened shared and for appending only, and held under its whole-file
// lock while the marks are cut and the line added (rt/os/append_file.h), so that lines of
// several programs never overwrite each other. Returns true only when all len(line) + 2
// bytes were written; false when the file cannot be opened or created, or the write fails
// (FERROR tells why). Shows nothing.
bool DOSAPPE(std::string_view name, std::string_view line);

}  // namespace tavix::lib::str

#endif  // TAVIX_LIB_STR_DOSAPPE_H_
