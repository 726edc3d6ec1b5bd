// tavix-db repair: the command line, the table and memo file (fixed in place after a copy),
// and the summary. The indexes are index_repair.cc's.
#include <algorithm>
#include <array>
#include <optional>

#include "rt/os/file_rewrite.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/dbf_format.h"
#include "rt/rdd/dbf_table.h"
#include "tools/command_line.h"
#include "tools/repair_command.h"
#include "tools/repair_files.h"
#include "tools/repair_internal.h"
#include "tools/table_scan.h"

namespace tavix::tools {

using rt::base::Status;
namespace dbf = rt::rdd::dbf;
namespace dbt = rt::rdd::dbt;

namespace {

std::string N(uint64_t n) { return std::to_string(n); }

// A copy of `file` first; false (and the reason left) when none could be made.
bool CopyFirst(rt::os::File& file, const std::string& name, RepairLog& log) {
  auto copy = KeepCopy(file);
  if (!copy.ok()) {
    log.Left(name, "not changed, since no copy could be kept: " + copy.status().ToString());
    return false;
  }
  log.out << name << ": copy kept as " << *copy << "\n";
  return true;
}

// The record count and the end of the file: the end-of-file mark right after the last whole
// record, the file cut there, then the count.
void FixTable(const TableScan& scan, rt::os::File& file, RepairLog& log) {
  if (!CopyFirst(file, scan.name, log)) {
    return;
  }
  const rt::rdd::DbfHeader& h = *scan.header;
  const uint64_t end = h.header_length + uint64_t{scan.records} * h.record_length;
  const std::array<std::byte, 1> mark{std::byte{dbf::kEofMark}};
  std::array<uint8_t, 4> count{};
  rt::rdd::StoreU32(count, 0, scan.records);
  Status s = file.WriteAt(end, mark);
  if (s.ok()) {
    s = file.Truncate(end + 1);
  }
  if (s.ok()) {
    s = file.WriteAt(dbf::kRecordCountOffset, std::as_bytes(std::span(count)));
  }
  if (s.ok()) {
    s = file.Sync();
  }
  if (!s.ok()) {
    log.Left(scan.name,
             "the fix failed half-way (the copy holds the file as it was): " + s.ToString());
    return;
  }
  if (scan.Has(Fix::kTail)) {
    log.Changed(scan.name, "cut the " + N(scan.tail) + " bytes after record " + N(scan.records) +
                               ", which were not a whole record");
  }
  if (scan.tail != 1 || scan.Has(Fix::kTail)) {
    log.Changed(scan.name, "end-of-file mark written after record " + N(scan.records));
  }
  if (scan.Has(Fix::kRecordCount)) {
    log.Changed(scan.name, "record count " + N(h.record_count) + " -> " + N(scan.records) +
                               " (the whole records in the file)");
  }
}

// The next free block: the first one past the file's last block and past every memo in use.
void FixNextFree(const TableScan& scan, rt::os::File& memo, RepairLog& log) {
  if (!CopyFirst(memo, scan.memo_name, log)) {
    return;
  }
  const uint64_t blocks = (scan.memo_size + dbt::kBlockSize - 1) / dbt::kBlockSize;
  const uint32_t next =
      static_cast<uint32_t>(std::max<uint64_t>({blocks, scan.memos_end, dbt::kFirstDataBlock}));
  std::array<uint8_t, 4> bytes{};
  rt::rdd::StoreU32(bytes, 0, next);
  Status s = memo.WriteAt(dbt::kNextFreeOffset, std::as_bytes(std::span(bytes)));
  if (s.ok()) {
    s = memo.Sync();
  }
  if (!s.ok()) {
    log.Left(scan.memo_name, "the fix failed: " + s.ToString());
    return;
  }
  log.Changed(scan.memo_name, "next free block " + N(scan.next_free) + " -> " + N(next));
}

// The table and its memo file; false when the table cannot be used for the indexes.
bool RepairTableFiles(const std::string& table, RepairLog& log, std::ostream& err) {
  // An interrupted rewrite is finished first: its new files are complete, and the scan below
  // must look at the table as it now stands.
  const std::string journal = rt::rdd::RewriteJournalName(rt::rdd::TableFileName(table));
  rt::os::FileSystem& fs = rt::os::DefaultFileSystem();
  if (fs.Stat(journal).ok()) {
    Status done = rt::os::FileRewrite::FinishInterrupted(fs, journal);
    if (!done.ok()) {
      err << "tavix-db repair: " << journal << ": " << done.ToString() << "\n";
      log.open_failed = true;
      return false;
    }
    log.Changed(journal,
                "the interrupted pack, zap or import finished (its new files put in place)");
  }
  TableScan scan;
  TableFiles files;
  Status s = ScanTable(table, rt::os::Access::kReadWrite, rt::os::Share::kExclusive, &files, &scan);
  if (!s.ok()) {
    err << "tavix-db repair: " << s.ToString() << "\n";
    log.open_failed = true;
    return false;
  }
  if (scan.Has(Fix::kRecordCount) || scan.Has(Fix::kTail)) {
    FixTable(scan, *files.table, log);
  }
  if (scan.Has(Fix::kNextFree) && files.memo) {
    FixNextFree(scan, *files.memo, log);
  }
  size_t listed = 0;
  for (const Finding& f : scan.findings) {
    if (f.fix != Fix::kNone) {
      continue;
    }
    ++listed;
    std::string text = (f.warning ? "warning: " : "") + f.text;
    if (!scan.header) {
      text += "; the header is not rewritten, since nothing it says can be trusted";
    } else if (f.warning) {
      text += "; repair deletes no record: look at them and delete the copies";
    }
    log.Left(f.memo_file ? scan.memo_name : scan.name, text);
  }
  size_t fixable = std::count_if(scan.findings.begin(), scan.findings.end(),
                                 [](const Finding& f) { return f.fix != Fix::kNone; });
  size_t unlisted = scan.problems + scan.warnings - fixable - listed;
  if (unlisted > 0) {
    log.Left(scan.name, "... and " + N(unlisted) + " more not listed (tavix-db check lists them)");
    log.left += unlisted - 1;
  }
  return scan.header.has_value();
}

// The indexes in the order named, each with the --key (and --unique) given right after it:
// CLI11 keeps the order in which it met the arguments. "" when they fit, else why not.
std::string IndexesInOrder(const CLI::App& app, const CLI::Option* index_option,
                           const CLI::Option* key_option, const CLI::Option* unique_option,
                           std::vector<IndexRepair>* indexes) {
  size_t next_index = 0;
  size_t next_key = 0;
  for (const CLI::Option* o : app.parse_order()) {
    if (o == index_option) {
      indexes->push_back({index_option->results()[next_index++], std::nullopt, false});
    } else if (o == key_option) {
      if (indexes->empty() || indexes->back().key) {
        return "--key belongs right after an index's name";
      }
      indexes->back().key = key_option->results()[next_key++];
    } else if (o == unique_option) {
      if (indexes->empty() || !indexes->back().key) {
        return "--unique belongs right after a --key";
      }
      indexes->back().unique = true;
    }
  }
  return "";
}

}  // namespace

void RepairLog::Changed(const std::string& file, const std::string& what) {
  out << file << ": " << what << "\n";
  ++changes;
}

void RepairLog::Left(const std::string& file, const std::string& what) {
  out << file << ": left as it is: " << what << "\n";
  ++left;
}

int RepairTable(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "repair"};
  std::string table;
  std::vector<std::string> names;
  std::vector<std::string> keys;
  app.add_option("TABLE", table, "the table (and its memo file)")->required();
  const CLI::Option* index_option =
      app.add_option("INDEX", names, "indexes to check and rebuild when damaged");
  const CLI::Option* key_option =
      app.add_option("--key", keys,
                     "after an INDEX: the key to rebuild it on when its header cannot serve")
          ->type_name("EXPR")
          ->allow_extra_args(false);
  int uniques = 0;
  const CLI::Option* unique_option =
      app.add_flag("--unique", uniques, "after a --key: the rebuilt index holds each key once");
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  std::vector<IndexRepair> indexes;
  if (const std::string why =
          IndexesInOrder(app, index_option, key_option, unique_option, &indexes);
      !why.empty()) {
    return UsageError(app, why, err);
  }
  RepairLog log{out};
  bool usable = RepairTableFiles(table, log, err);
  for (const IndexRepair& index : indexes) {
    if (usable) {
      RepairIndex(table, index, log, err);
    } else if (!log.open_failed) {
      log.Left(index.file, "not looked at, since the table cannot be read");
    }
  }
  if (log.open_failed) {
    return kExitUsage;
  }
  if (log.left > 0) {
    out << "repair: " << log.changes << (log.changes == 1 ? " change, " : " changes, ") << log.left
        << " left unrepaired\n";
    return kExitDamage;
  }
  out << (log.changes == 0
              ? std::string("repair: nothing to repair")
              : "repair: " + N(log.changes) + (log.changes == 1 ? " change" : " changes"))
      << "\n";
  return kExitOk;
}

}  // namespace tavix::tools
