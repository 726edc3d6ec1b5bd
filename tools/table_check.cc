// tavix-db check: says precisely what is wrong with a table (table_scan.h) and its indexes
// (index_commands.h). Never writes.
#include <algorithm>

#include "tools/index_commands.h"
#include "tools/table_commands.h"
#include "tools/table_scan.h"

namespace tavix::tools {

namespace {

constexpr size_t kMaxListed = 50;

std::string Count(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

int CheckTable(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "usage: tavix-db check TABLE [INDEX...]\n";
    return kExitUsage;
  }
  int code = CheckTableFile(args[0], out, err);
  if (args.size() > 1 && code != kExitUsage) {
    int indexes = CheckIndexes(args[0], Args(args.begin() + 1, args.end()), out, err);
    code = std::max(code, indexes);
  }
  return code;
}

int CheckTableFile(const std::string& table, std::ostream& out, std::ostream& err) {
  TableScan scan;
  TableFiles files;
  rt::base::Status s =
      ScanTable(table, rt::os::Access::kReadOnly, rt::os::Share::kShared, &files, &scan);
  if (!s.ok()) {
    err << "tavix-db check: " << s.ToString() << "\n";
    return kExitUsage;
  }
  for (size_t i = 0; i < scan.findings.size() && i < kMaxListed; ++i) {
    PrintFinding(scan, scan.findings[i], out);
  }
  size_t all = scan.problems + scan.warnings;
  if (all > kMaxListed) {
    out << scan.name << ": ... " << all - kMaxListed << " more not listed\n";
  }
  if (scan.ok()) {
    out << scan.name << ": ok, " << scan.records << " records, " << scan.memos << " memos\n";
    return kExitOk;
  }
  out << scan.name << ": ";
  if (scan.problems > 0) {
    out << Count(scan.problems, "problem") << (scan.warnings > 0 ? ", " : "");
  }
  if (scan.warnings > 0) {
    out << Count(scan.warnings, "warning");
  }
  out << "\n";
  return kExitDamage;
}

}  // namespace tavix::tools
