// Reading a table's bytes without trusting them, for tavix-db check and repair: the header,
// its record count against the file size, the bytes after the last record, every field's bytes
// against its type, the memo pointers (past the end of the memo file, two on one block, one
// into the middle of another memo), the memo file's next free block, and runs of records a
// stopped pack left twice (record_repeats.h). Each finding says whether repair can fix it
// without guessing. Never writes.
#ifndef TAVIX_TOOLS_TABLE_SCAN_H_
#define TAVIX_TOOLS_TABLE_SCAN_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"
#include "rt/rdd/dbf_header.h"
#include "tools/record_repeats.h"

namespace tavix::tools {

// What fixes a finding; kNone: nothing can without guessing.
enum class Fix : uint8_t {
  kNone,
  kRecordCount,  // the header's count differs from the whole records in the file
  kTail,         // bytes after the last whole record that are not the end-of-file mark
  kNextFree,     // the memo file's next free block is 0, past its end or inside a memo in use
  kJournal,      // an interrupted pack, zap or import left its journal: renames to finish
};

struct Finding {
  std::string text;  // one sentence, without the file name
  Fix fix = Fix::kNone;
  bool warning = false;    // probable damage that may also be legitimate content
  bool memo_file = false;  // about the memo file rather than the table
  // What the finding is about, one stable word for scripts: "journal", "header", "size",
  // "record-count", "read", "record", "field", "memo", "memo-file", "repeat", "incomplete".
  std::string_view kind = "header";
  std::optional<uint64_t> offset;  // where in the file (table or memo) it is, when one place
};

struct TableScan {
  std::string name;                          // the table file
  std::string memo_name;                     // its memo file, "" when the header announces none
  std::optional<rt::rdd::DbfHeader> header;  // nullopt: unreadable (a finding says why)
  uint64_t size = 0;
  uint32_t records = 0;  // whole records in the file
  uint64_t tail = 0;     // bytes after the last whole record
  size_t memos = 0;      // memo pointers that are not blank
  uint64_t memo_size = 0;
  uint32_t next_free = 0;  // as the memo header says
  uint32_t memos_end = 0;  // the block after the last block of every memo in use
  bool memo_readable = false;
  std::vector<Finding> findings;  // the first kMaxKept, and every one that has a fix
  size_t problems = 0;            // all of them, findings not kept included
  size_t warnings = 0;
  std::vector<RecordRepeat> repeats;

  static constexpr size_t kMaxKept = 200;
  bool ok() const { return problems == 0 && warnings == 0; }
  bool Has(Fix f) const;
};

// The files of a table, open for the caller.
struct TableFiles {
  std::unique_ptr<rt::os::File> table;
  std::unique_ptr<rt::os::File> memo;  // null when there is none or it cannot be opened
};

// Opens the table `name` (".dbf" added when it has no extension) and its memo file with
// `access` and `share`, and examines them. A table that cannot be opened is the Status; a
// memo file that cannot be opened is a finding. The files stay open in `files`.
rt::base::Status ScanTable(const std::string& name, rt::os::Access access, rt::os::Share share,
                           TableFiles* files, TableScan* scan);

// Writes "FILE: text" (the memo file's name for its findings; "warning: " before a warning).
void PrintFinding(const TableScan& scan, const Finding& f, std::ostream& out);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_TABLE_SCAN_H_
