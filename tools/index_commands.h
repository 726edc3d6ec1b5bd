// The index subcommands of tavix-db, on NTX files through the runtime's table engine:
//   index TABLE FILE.ntx "KEY" [--unique]   builds an index over every record; an existing
//                                           file is replaced only when it is empty or an NTX
//                                           index (its header reads as one)
//   reindex TABLE INDEX...                  rebuilds the indexes from their own headers
//   keys INDEX [--table TABLE] [--json]     the keys in index order: record number, TAB, the
//                                           key bytes as stored (cp437 shown as UTF-8); --json:
//                                           {"index", "table" (or null), "ok", "keys":
//                                           [{"record", "key"}], "problems": [TEXT]}
//   check TABLE INDEX...                    (table_check.cc calls CheckIndex)
// Each returns the exit code (0 fine, 1 damage found, 2 usage or open error). Index names
// get ".ntx" when they have no extension.
#ifndef TAVIX_TOOLS_INDEX_COMMANDS_H_
#define TAVIX_TOOLS_INDEX_COMMANDS_H_

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "rt/base/status.h"
#include "rt/rdd/ntx_check.h"
#include "tools/commands.h"
#include "tools/runtime_guard.h"

namespace tavix::tools {

// The index files a table subcommand maintains: those named, or else those the table's
// index-file rule finds beside `table`, as a phrase for the output ("A.ntx, B.ntx").
std::vector<std::string> IndexesOf(const std::string& table, const std::vector<std::string>& named);
std::string IndexList();

int BuildIndex(const Args& args, std::ostream& out, std::ostream& err);
int ReindexTable(const Args& args, std::ostream& out, std::ostream& err);
int ListKeys(const Args& args, std::ostream& out, std::ostream& err);

// One index checked against `table` (open shared, read-only) as check does it: the structure
// of the file, then, when that is sound, every record (deleted ones included) exactly once
// under its current key.
struct IndexCheck {
  std::string name;        // the file (".ntx" added; its path once opened)
  rt::base::Status open;   // why the file cannot be opened (missing, in use ...)
  bool header_ok = false;  // its header reads as an NTX header
  std::string key;         // ... and holds this key expression
  rt::rdd::NtxCheckReport report;
  bool against_records = false;  // the structure was sound: `report` is of the records' keys
};
// Checks `index` against `table`; messages of the table engine go to `err`.
IndexCheck CheckIndex(const std::string& table, const std::string& index, std::ostream& err);
// The report's lines ("FILE: what") and summary line, as check prints them.
void PrintIndexReport(const IndexCheck& c, std::ostream& out);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_INDEX_COMMANDS_H_
