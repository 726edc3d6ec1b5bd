// tavix-db repair TABLE [INDEX [--key EXPR [--unique]] ...]: fixes what can be fixed without
// guessing, keeps a copy of every file it changes and prints what it changed and what it left.
//  - The table: the header's record count set to the whole records the file holds, bytes
//    after the last whole record that are not one cut away, and the end-of-file mark written
//    after the last record (only when the table is changed for one of these); the header
//    stays otherwise as it is. A header that cannot be read is reported, never rewritten.
//  - The memo file: a next free block that is 0, past the end of the file or inside the memos
//    in use becomes the first block past both. Memo pointers that share or cut into memos
//    are reported.
//  - Runs of records a stopped pack left twice are named; no record is ever deleted.
//  - Each index named: checked against the table; a damaged one is rebuilt from the key,
//    condition and flags of its own header, or, when its header is lost or cannot serve (or
//    the file is missing), from the --key expression given right after its name (a unique
//    index with --unique after it). The rebuilt file is written under a temporary name and takes
//    the index's name once it is whole.
// The table and memo files are changed in place under an exclusive open, after a copy
// "<file>.<yyyymmdd-hhmmss>.bak" is on disk; a replaced index keeps its old file under such a
// name. Exit: 0 repaired or nothing to repair, 1 something left unrepaired, 2 usage error or a
// file that cannot be opened (missing, or in use elsewhere).
#ifndef TAVIX_TOOLS_REPAIR_COMMAND_H_
#define TAVIX_TOOLS_REPAIR_COMMAND_H_

#include <ostream>

#include "tools/commands.h"

namespace tavix::tools {

int RepairTable(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_REPAIR_COMMAND_H_
