/*
 * Reports the locks other processes hold on a table without taking any. ListLocks parses TABLE and
 * the optional index paths, and reads the first two bytes of each index to choose the lock scheme.
 * It then asks ProbeLocks for the locks in two windows of the table: the share byte, and the span
 * from the header offset to the end of the file lock. Classify sorts each held lock into an open,
 * the file lock, the append lock or a record span. PrintJson or PrintText then writes the Report,
 * naming each holder by process id and program.
 */
#include "tools/locks_command.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/os/file.h"
#include "rt/os/lock_probe.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/lock.h"
#include "tools/command_line.h"
#include "tools/json.h"

namespace tavix::tools {

namespace os = rt::os;
namespace rdd = rt::rdd;

namespace {

// The byte a shared or exclusive open locks where the file system has no flock.
constexpr os::ByteRange kShareByte{0x7FFFFFFF, 1};
// A range from 0 this long (or to the end of every file) stands for the whole file.
constexpr uint64_t kWholeFile = uint64_t{1} << 62;

// A pid of 0 makes both printers show the holder as unknown and ignore `program`; an empty program
// is printed as null or left out.
struct Holder {
  int64_t pid = 0;  // 0: unknown
  std::string program;
};

// `flock` is true for a whole-file lock, real or emulated, and false for an open marked only by
// kShareByte.
struct Open {
  bool exclusive = false;
  bool flock = false;
  Holder holder;
};

// Inclusive record numbers, counted from layout.record_base.
struct RecordSpan {
  uint32_t first = 0;
  uint32_t last = 0;
  Holder holder;
};

// ListLocks fills `table` and `scheme`; Classify fills the other four members.
struct Report {
  std::string table;
  rdd::LockScheme scheme = rdd::LockScheme::kClipper;
  std::vector<Open> opens;
  std::optional<Holder> file_lock;
  std::optional<Holder> append_lock;
  std::vector<RecordSpan> records;
};

Holder HolderOf(const os::HeldLock& l) { return {l.pid, os::ProgramName(l.pid)}; }

// Sorts the locks into the parts of the table they stand for.
Report Classify(const std::vector<os::HeldLock>& locks, const rdd::LockLayout& layout) {
  Report r;
  const os::ByteRange header = rdd::HeaderLockRange(layout);
  const os::ByteRange file = rdd::FileLockRange(layout);
  // A lock at record_base + n falls on record n, so record numbers start at 1.
  const os::ByteRange records{layout.record_base + 1, layout.max_record};
  for (const os::HeldLock& l : locks) {
    if (l.whole_file) {
      r.opens.push_back({l.exclusive, true, HolderOf(l)});
      continue;
    }
    // NFS, and SMB from Linux 5.5 on, emulate a flock with a lock over the whole file.
    if (l.range.offset == 0 && l.range.length >= kWholeFile) {
      r.opens.push_back({l.exclusive, true, HolderOf(l)});
      continue;
    }
    if (l.range == kShareByte) {
      r.opens.push_back({l.exclusive, false, HolderOf(l)});
      continue;
    }
    const uint64_t end = l.range.end();
    // Only the first holder found keeps the append or file lock; later ones are dropped. A single
    // lock that covers both the header offset and the whole file range is reported as both.
    if (l.range.offset <= header.offset && header.offset < end && !r.append_lock) {
      r.append_lock = HolderOf(l);
    }
    // A lock that covers the whole file-lock range counts only as the file lock, so `continue`
    // keeps it from also becoming a record span.
    if (l.range.offset <= file.offset && file.end() <= end) {
      if (!r.file_lock) {
        r.file_lock = HolderOf(l);
      }
      continue;
    }
    // The lock is clipped to the record range, and a lock outside it adds nothing. For example,
    // offset record_base + 4 with length 3 gives first = record_base + 4 and last_end =
    // record_base + 7, which is records 4-6.
    const uint64_t first = std::max(l.range.offset, records.offset);
    const uint64_t last_end = std::min(end, records.end());
    if (first < last_end) {
      r.records.push_back({static_cast<uint32_t>(first - layout.record_base),
                           static_cast<uint32_t>(last_end - 1 - layout.record_base), HolderOf(l)});
    }
  }
  return r;
}

// Returns the two members without braces, so callers can place them inside a larger object.
std::string JsonHolder(const Holder& h) {
  if (h.pid == 0) {
    return "\"pid\": null, \"program\": null";
  }
  return "\"pid\": " + std::to_string(h.pid) +
         ", \"program\": " + (h.program.empty() ? "null" : JsonText(h.program));
}

void PrintJson(const Report& r, std::ostream& out) {
  // The scheme is written as the enum's integer value.
  out << "{\"table\": " << JsonText(r.table) << ", \"scheme\": " << static_cast<int>(r.scheme)
      << ", \"opens\": [";
  for (size_t i = 0; i < r.opens.size(); ++i) {
    const Open& o = r.opens[i];
    // The ", " goes before every element except the first, so the array never has a trailing
    // comma.
    out << (i ? ", " : "") << "{\"mode\": \"" << (o.exclusive ? "exclusive" : "shared")
        << "\", \"via\": \"" << (o.flock ? "flock" : "byte") << "\", " << JsonHolder(o.holder)
        << "}";
  }
  out << "], \"file_lock\": ";
  out << (r.file_lock ? "{" + JsonHolder(*r.file_lock) + "}" : "null");
  out << ", \"append_lock\": ";
  out << (r.append_lock ? "{" + JsonHolder(*r.append_lock) + "}" : "null");
  out << ", \"records\": [";
  for (size_t i = 0; i < r.records.size(); ++i) {
    const RecordSpan& s = r.records[i];
    out << (i ? ", " : "") << "{\"record\": " << s.first << ", \"last\": " << s.last << ", "
        << JsonHolder(s.holder) << "}";
  }
  out << "]}\n";
}

std::string HolderText(const Holder& h) {
  if (h.pid == 0) {
    return "holder unknown";
  }
  return "pid " + std::to_string(h.pid) + (h.program.empty() ? "" : " (" + h.program + ")");
}

// Prints "no locks held" only when all four parts are empty; otherwise it prints opens, file lock,
// append lock and records in that order.
void PrintText(const Report& r, std::ostream& out) {
  out << "table " << r.table << "\n";
  out << "lock scheme " << static_cast<int>(r.scheme)
      << (r.scheme == rdd::LockScheme::kClipper2 ? " (extended)" : " (Clipper)") << "\n";
  if (r.opens.empty() && !r.file_lock && !r.append_lock && r.records.empty()) {
    out << "no locks held\n";
    return;
  }
  for (const Open& o : r.opens) {
    out << (o.exclusive ? "open exclusive" : "open shared") << (o.flock ? "" : " (lock byte)")
        << ": " << HolderText(o.holder) << "\n";
  }
  if (r.file_lock) {
    out << "file lock: " << HolderText(*r.file_lock) << "\n";
  }
  if (r.append_lock) {
    out << "append lock: " << HolderText(*r.append_lock) << "\n";
  }
  for (const RecordSpan& s : r.records) {
    // A span of one record reads "record 5"; a longer one reads "records 11-12".
    if (s.first == s.last) {
      out << "record " << s.first;
    } else {
      out << "records " << s.first << "-" << s.last;
    }
    out << ": " << HolderText(s.holder) << "\n";
  }
}

}  // namespace

int ListLocks(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "locks"};
  std::string table;
  std::vector<std::string> indexes;
  bool json = false;
  app.add_option("TABLE", table, "the table")->required();
  app.add_option("INDEX", indexes, "its indexes, whose signature says which lock scheme is used");
  app.add_flag("--json", json, "one JSON object instead of text");
  // A value here is the exit code to return at once.
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  os::FileSystem& fs = os::DefaultFileSystem();
  Report report;
  report.table = fs.HostPath(rdd::TableFileName(table));
  for (const std::string& index : indexes) {
    const std::string path = fs.HostPath(index);
    // Only two bytes are read; a file shorter than that is rejected next.
    const auto head = os::ReadFileStartUnshared(path, 2);
    if (!head.ok()) {
      err << "tavix-db locks: " << head.status().ToString() << "\n";
      return kExitUsage;
    }
    if (head->size() < 2) {
      err << "tavix-db locks: " << path << ": not an index (too short)\n";
      return kExitUsage;
    }
    // The signature is little-endian: bytes 0x16 0x00 give 0x0016.
    const auto signature = static_cast<uint16_t>(std::to_integer<uint16_t>((*head)[0]) |
                                                 std::to_integer<uint16_t>((*head)[1]) << 8);
    // Any one index that asks for the extended scheme selects it, and later indexes cannot switch
    // back. The Clipper scheme stays only when no index asks.
    if (rdd::SchemeForNtxSignature(signature) == rdd::LockScheme::kClipper2) {
      report.scheme = rdd::LockScheme::kClipper2;
    }
  }
  const rdd::LockLayout layout = rdd::LayoutOf(report.scheme);
  const os::ByteRange windows[] = {
      kShareByte, {layout.header_offset, rdd::FileLockRange(layout).end() - layout.header_offset}};
  const auto locks = os::ProbeLocks(report.table, windows);
  if (!locks.ok()) {
    err << "tavix-db locks: " << locks.status().ToString() << "\n";
    // A table that cannot be probed, a missing one included, exits as a usage error.
    return kExitUsage;
  }
  const Report found = Classify(*locks, layout);
  // Only the classified parts are copied, so the table and scheme already set in `report` stay as
  // they are.
  report.opens = found.opens;
  report.file_lock = found.file_lock;
  report.append_lock = found.append_lock;
  report.records = found.records;
  if (json) {
    PrintJson(report, out);
  } else {
    PrintText(report, out);
  }
  return kExitOk;
}

}  // namespace tavix::tools
