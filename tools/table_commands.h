// The table subcommands of tavix-db: create, info, export, import, check. Each takes its
// arguments (after the subcommand name) and the streams to write to, and returns the exit
// code (0 fine, 1 damage found, 2 usage or open error). Tables are named as the program
// names them (".dbf" added when there is no extension), found without regard to case.
#ifndef TAVIX_TOOLS_TABLE_COMMANDS_H_
#define TAVIX_TOOLS_TABLE_COMMANDS_H_

#include <ostream>
#include <string>
#include <string_view>

#include "rt/base/codepage.h"
#include "rt/base/status.h"
#include "tools/commands.h"

namespace tavix::tools {

// create TABLE NAME:TYPE:LEN[:DEC] ... [--force]: refuses a table that exists (or the memo
// file a table with M fields would empty) unless --force.
int CreateTable(const Args& args, std::ostream& out, std::ostream& err);
// info TABLE [--json]: header fields, structure, counts, code page byte. --json prints one
// object: {"table", "version" (the byte), "format", "updated" ("yyyy-mm-dd"), "records" (as the
// file size gives them), "header_records", "header_length", "record_length", "code_page" (the
// byte), "memo_file" (or null), "deleted", "fields": [{"name", "type", "length", "decimals",
// "offset"}]}.
int TableInfo(const Args& args, std::ostream& out, std::ostream& err);
// export TABLE [--codepage N]: CSV on `out`.
int ExportTable(const Args& args, std::ostream& out, std::ostream& err);
// The indexes pack and import keep right are the INDEX files named after the table, or else
// the files the table's index-file rule finds beside it (alias + up to two characters +
// ".ntx"); the output names them.
// import TABLE FILE.csv [INDEX...] [--codepage N] [--shared]: appends the rows by field name.
// Every row is checked before the first is appended. Into an empty table open exclusively
// (the default) the rows go into new files that replace the old ones only once complete, the
// indexes rebuilt with them; otherwise they are appended with the indexes kept up to date, and
// the header is written and the files forced to the disk every 4096 rows and at the end.
int ImportTable(const Args& args, std::ostream& out, std::ostream& err);
// pack TABLE [INDEX...]: opens the table exclusively and removes its deleted records (memo
// file compacted as the driver does, the header's count set from the file size), the indexes
// rebuilt; the new files replace the old ones together.
int PackTable(const Args& args, std::ostream& out, std::ostream& err);
// check TABLE [INDEX...] [--json]: what table_scan.h looks at, one line per finding ("FILE:
// what", "FILE: warning: what"), then a summary line. Exit 1 for any problem or warning. With
// index files after the table, each is checked against it too (index_commands.h). --json
// prints one object per line instead, the table's first:
//   {"type": "table", "file", "ok", "records", "memos", "problem_count", "warning_count",
//    "problems": [PROBLEM]}
//   {"type": "index", "file", "ok", "key" (null when the header is unreadable), "keys",
//    "levels", "pages", "free_pages", "problems": [PROBLEM], "notes": [TEXT]}
// where PROBLEM is {"file", "offset" (in that file, or null), "kind" (Finding::kind, or
// "index-structure", "index-records"), "warning", "message"}. The counts are of every
// problem; the table's list stops after TableScan::kMaxKept.
int CheckTable(const Args& args, std::ostream& out, std::ostream& err);

// The code page of number `n` ("437", "850" ...), or nullptr when this system has none.
const rt::base::CodePage* CodePageByNumber(std::string_view n);

// The exit code for a failed open: 1 when the file is damaged, 2 otherwise.
int OpenFailureCode(const rt::base::Status& s);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_TABLE_COMMANDS_H_
