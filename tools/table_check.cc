// tavix-db check: says precisely what is wrong with a table (table_scan.h) and its indexes
// (index_commands.h), as text or as one JSON object per file. Never writes.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/index_commands.h"
#include "tools/json.h"
#include "tools/table_commands.h"
#include "tools/table_scan.h"

namespace tavix::tools {

namespace {

// Caps how many findings the text output prints; the JSON output lists every finding the scan
// kept, with no cap of its own.
constexpr size_t kMaxListed = 50;

// Count(1, "problem") gives "1 problem" and Count(3, "problem") gives "3 problems"; zero also
// takes the plural ending.
std::string Count(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Builds one PROBLEM object of the JSON output; index problems pass std::nullopt as the offset
// because they carry no position in the file.
std::string JsonProblem(const std::string& file, std::optional<uint64_t> offset,
                        std::string_view kind, bool warning, const std::string& message) {
  return "{\"file\": " + JsonText(file) + ", \"offset\": " + JsonNumber(offset) +
         ", \"kind\": " + JsonText(kind) + ", \"warning\": " + (warning ? "true" : "false") +
         ", \"message\": " + JsonText(message) + "}";
}

// A finding in the memo file is reported under scan.memo_name, every other finding under the
// table's name; the two counts come from scan.problems and scan.warnings, which can exceed the
// number of findings listed.
void PrintTableJson(const TableScan& scan, std::ostream& out) {
  out << "{\"type\": \"table\", \"file\": " << JsonText(scan.name)
      << ", \"ok\": " << (scan.ok() ? "true" : "false") << ", \"records\": " << scan.records
      << ", \"memos\": " << scan.memos << ", \"problem_count\": " << scan.problems
      << ", \"warning_count\": " << scan.warnings << ", \"problems\": [";
  for (size_t i = 0; i < scan.findings.size(); ++i) {
    const Finding& f = scan.findings[i];
    out << (i > 0 ? ", " : "")
        << JsonProblem(f.memo_file ? scan.memo_name : scan.name, f.offset, f.kind, f.warning,
                       f.text);
  }
  out << "]}\n";
}

void PrintIndexJson(const IndexCheck& c, std::ostream& out) {
  const rt::rdd::NtxCheckReport& r = c.report;
  out << "{\"type\": \"index\", \"file\": " << JsonText(c.name)
      << ", \"ok\": " << (r.ok() ? "true" : "false")
      << ", \"key\": " << (c.header_ok ? JsonText(c.key) : "null") << ", \"keys\": " << r.keys
      << ", \"levels\": " << r.depth << ", \"pages\": " << r.pages
      << ", \"free_pages\": " << r.free_pages << ", \"problems\": [";
  // Every problem of one index gets the same kind, chosen by whether the check went as far as
  // comparing the index with the records. Index problems are never marked as warnings.
  const std::string_view kind = c.against_records ? "index-records" : "index-structure";
  for (size_t i = 0; i < r.problems.size(); ++i) {
    out << (i > 0 ? ", " : "") << JsonProblem(c.name, std::nullopt, kind, false, r.problems[i]);
  }
  out << "], \"notes\": [";
  for (size_t i = 0; i < r.notes.size(); ++i) {
    out << (i > 0 ? ", " : "") << JsonText(r.notes[i]);
  }
  out << "]}\n";
}

// Returns kExitUsage only when the table cannot be scanned at all, which makes the caller skip the
// indexes. Otherwise it returns kExitOk or kExitDamage according to scan.ok().
int CheckTableFile(const std::string& table, bool json, std::ostream& out, std::ostream& err) {
  TableScan scan;
  TableFiles files;
  rt::base::Status s =
      ScanTable(table, rt::os::Access::kReadOnly, rt::os::Share::kShared, &files, &scan);
  if (!s.ok()) {
    err << "tavix-db check: " << s.ToString() << "\n";
    return kExitUsage;
  }
  if (json) {
    PrintTableJson(scan, out);
    return scan.ok() ? kExitOk : kExitDamage;
  }
  for (size_t i = 0; i < scan.findings.size() && i < kMaxListed; ++i) {
    PrintFinding(scan, scan.findings[i], out);
  }
  // The overflow line counts problems plus warnings, not findings.size(), since the scan may keep
  // fewer findings than it counts: 60 counted gives 50 lines and then "... 10 more not listed".
  size_t all = scan.problems + scan.warnings;
  if (all > kMaxListed) {
    out << scan.name << ": ... " << all - kMaxListed << " more not listed\n";
  }
  if (scan.ok()) {
    out << scan.name << ": ok, " << scan.records << " records, " << scan.memos << " memos\n";
    return kExitOk;
  }
  out << scan.name << ": ";
  // Gives summaries such as "2 problems, 1 warning"; the comma appears only when both counts are
  // nonzero.
  if (scan.problems > 0) {
    out << Count(scan.problems, "problem") << (scan.warnings > 0 ? ", " : "");
  }
  if (scan.warnings > 0) {
    out << Count(scan.warnings, "warning");
  }
  out << "\n";
  return kExitDamage;
}

}  // namespace

int CheckTable(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "check"};
  std::string table;
  std::vector<std::string> indexes;
  bool json = false;
  app.add_option("TABLE", table, "the table (and its memo file)")->required();
  app.add_option("INDEX", indexes, "indexes to check against the table");
  app.add_flag("--json", json, "one JSON object per file instead of text");
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  int code = CheckTableFile(table, json, out, err);
  // A table that cannot be opened or scanned ends the command before any index is looked at.
  if (code == kExitUsage) {
    return code;
  }
  // Each index is checked on its own. One that will not open sets kExitUsage, but the loop goes on
  // with the remaining indexes.
  for (const std::string& index : indexes) {
    IndexCheck c = CheckIndex(table, index, err);
    if (!c.open.ok()) {
      err << "tavix-db check: " << c.open.ToString() << "\n";
      code = kExitUsage;
      continue;
    }
    if (json) {
      PrintIndexJson(c, out);
    } else {
      PrintIndexReport(c, out);
    }
    if (!c.report.ok()) {
      // std::max keeps a kExitUsage (2) already set by an index that failed to open from being
      // lowered to kExitDamage (1).
      code = std::max(code, kExitDamage);
    }
  }
  return code;
}

}  // namespace tavix::tools
