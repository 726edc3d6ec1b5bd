// The NTX page dump: a diagnostic that reads an index file page by page without the table
// engine and lists every key in index order, to a scrolling window and to the text file
// NTX_DUMP.TXT of the current directory, which keeps every run. The walk bounds itself, so
// damaged files (cycles, absurd depths, short pages) end with a message instead of looping or
// crashing.
#ifndef TAVIX_APP_NTX_DUMP_H_
#define TAVIX_APP_NTX_DUMP_H_

#include <string_view>

namespace tavix::app {

// The log each run appends to.
inline constexpr std::string_view kNtxDumpLog = "NTX_DUMP.TXT";

// Most pages open at once during the walk (a stack of 4096 slots, 4 per page).
inline constexpr int kNtxDumpMaxDepth = 1023;

// Dumps `file` (an index file name with extension). Shows the header fields in a window at rows
// 2-9, then walks the tree from the root page: each key becomes the line "record number in 10
// characters" + "->" + the key bytes as stored, in a key window (rows 11 to the bottom) that
// pauses when full, and in NTX_DUMP.TXT (one CR LF line per key, appended after the earlier
// runs under the line "****** NTX_DUMP:<file> del dd-mm-yyyy ore hh:mm:ss"; a run of more than
// 256 KB of lines goes in several blocks, the later ones headed "... (segue)"). Esc stops the
// walk ("INTERRUZIONE"). A short page read ends it with "Error while reading page", more than
// kNtxDumpMaxDepth nested pages with "Program stack overflow", a page entered again from
// another parent with "Page N reached twice" (all also logged). An index whose
// root offset is 0 lists nothing. Ends with a key wait, both windows closed and the alert
// "LOG scritto su:NTX_DUMP.TXT". Refused at once unless DBFNTX is the default driver; a file
// that cannot be opened or whose header is short gives an alert and no walk.
void NTX_DUMP(std::string_view file);

}  // namespace tavix::app

#endif  // TAVIX_APP_NTX_DUMP_H_
