// tavix-db index, reindex, keys and the index half of check: the runtime's order functions
// on a table opened in work area 1, errors raised by them turned into messages.
#include "tools/index_commands.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "rt/base/codepage.h"
#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/os/file.h"
#include "rt/os/system.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/ntx_check.h"
#include "rt/rdd/ntx_index.h"
#include "rt/rdd/ntx_page.h"
#include "rt/rdd/table_functions.h"
#include "rt/rdd/work_area.h"
#include "tools/command_line.h"
#include "tools/json.h"
#include "tools/runtime_guard.h"

namespace tavix::tools {

using rt::base::Value;

namespace {

std::string KeyUtf8(std::span<const uint8_t> key) {
  return rt::base::ToUtf8(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()),
                          rt::base::Cp437());
}

// Returns the n-th order (counting from 1) of the current work area as an NTX index. It returns
// null when no area is current, when n is outside 1..orders().size(), or when that order is not an
// NtxIndex. For example, with one index added, n=1 reads orders()[0] and n=2 gives null.
rt::rdd::NtxIndex* OrderOfArea(int n) {
  rt::rdd::WorkArea* a = rt::rdd::WorkAreas::Get().Current();
  if (a == nullptr || n < 1 || n > static_cast<int>(a->orders().size())) {
    return nullptr;
  }
  return dynamic_cast<rt::rdd::NtxIndex*>(a->orders()[n - 1].get());
}

// Problems come first, then notes, then one summary line. The summary has the counts only when the
// report is ok. Otherwise it gives the number of problems, singular or plural: 1 gives "1
// problem", 3 gives "3 problems".
void PrintReport(const std::string& name, const rt::rdd::NtxCheckReport& r, std::ostream& out) {
  for (const std::string& p : r.problems) {
    out << name << ": " << p << "\n";
  }
  for (const std::string& n : r.notes) {
    out << name << ": note: " << n << "\n";
  }
  if (r.ok()) {
    out << name << ": ok, " << r.keys << " keys, " << r.depth << " levels, " << r.pages
        << " pages, " << r.free_pages << " free\n";
  } else {
    out << name << ": " << r.problems.size() << (r.problems.size() == 1 ? " problem" : " problems")
        << "\n";
  }
}

// Why the existing file `name` may not be overwritten by a new index, "" when it may: it is
// missing, empty, or an NTX index (its header reads as one).
std::string RefuseOverwrite(const std::string& name) {
  // The file is opened read-only and must already exist, so this check never creates or changes
  // it.
  auto f = rt::os::DefaultFileSystem().Open(
      name, {rt::os::Access::kReadOnly, rt::os::Share::kShared, rt::os::Disposition::kMustExist});
  if (!f.ok()) {
    return "";  // missing, or refused: the build's own open says why
  }
  auto size = (*f)->Size();
  // A size that cannot be read, or a size of zero, counts as free to overwrite.
  if (!size.ok() || *size == 0) {
    return "";
  }
  rt::rdd::NtxPageBytes bytes{};
  // At most one header page is read from offset 0. For a short file, only the n bytes actually
  // read are decoded, and the file's size goes with them. A failed read becomes a failed Result
  // carrying the read's status, so its message appears in the refusal.
  auto n = (*f)->ReadAt(0, std::as_writable_bytes(std::span(bytes)));
  auto h = n.ok() ? rt::rdd::DecodeNtxHeader(std::span(bytes).first(*n), *size, name)
                  : rt::base::Result<rt::rdd::NtxHeader>(n.status());
  if (h.ok()) {
    return "";
  }
  return (*f)->path() + " exists and is not an NTX index (" + h.status().message() +
         "); it is left as it is";
}

}  // namespace

// A non-empty named list is returned as given, unchecked. Otherwise the indexes are found beside
// the table's file name. If that search fails, the result is an empty list rather than an error.
std::vector<std::string> IndexesOf(const std::string& table,
                                   const std::vector<std::string>& named) {
  if (!named.empty()) {
    return named;
  }
  auto found =
      rt::rdd::FindTableIndexes(rt::os::DefaultFileSystem(), rt::rdd::TableFileName(table));
  return found.ok() ? *found : std::vector<std::string>();
}

// Joins the bag names of the current area's orders with ", "; it gives "" when there are none.
std::string IndexList() {
  std::string out;
  for (int n = 1; n <= rt::rdd::ORDCOUNT(); ++n) {
    out += (n > 1 ? ", " : "") + rt::rdd::ORDBAGNAME(Value::Int(n));
  }
  return out;
}

// The order is: parse the three positionals, refuse an overwrite, then open and build inside
// Guarded. Guarded turns errors raised by the runtime into messages on err.
int BuildIndex(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "index"};
  std::vector<std::string> pos(3);
  bool unique = false;
  app.add_option("TABLE", pos[0], "the table")->required();
  app.add_option("FILE.ntx", pos[1], "the new index (an NTX index there is replaced)")->required();
  app.add_option("KEY", pos[2], "the key expression")->required();
  app.add_flag("--unique", unique, "each key once (the first record that has it)");
  // A value here means parsing ended the command (help, or bad arguments), and it is the exit
  // code.
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  // The test uses the name with ".ntx" added, the same file the build will write. It runs before
  // the table is opened, so a refused file is never touched.
  if (std::string why = RefuseOverwrite(rt::rdd::NtxFileName(pos[1])); !why.empty()) {
    err << "tavix-db index: " << why << "\n";
    return kExitUsage;
  }
  return Guarded("index", err, [&] {
    rt::rdd::DBUSEAREA(false, "DBFNTX", pos[0], {}, /*shared=*/false);
    // The key is converted from UTF-8 to cp437 before the runtime sees it.
    rt::rdd::DBCREATEINDEX(pos[1], rt::base::FromUtf8(pos[2], rt::base::Cp437()), nullptr, unique);
    out << rt::rdd::ORDBAGNAME() << ": " << rt::rdd::LASTREC() << " records indexed on " << pos[2]
        << "\n";
    return kExitOk;
  });
}

// Each named index is added as an order and all are rebuilt together. Each order's key is then
// read back from the index and shown as UTF-8.
int ReindexTable(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "reindex"};
  std::string table;
  std::vector<std::string> indexes;
  app.add_option("TABLE", table, "the table")->required();
  app.add_option("INDEX", indexes, "the indexes to rebuild")->required();
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  return Guarded("reindex", err, [&] {
    // The table is opened exclusively (shared=false) because rebuilding writes.
    rt::rdd::DBUSEAREA(false, "DBFNTX", table, {}, /*shared=*/false);
    for (const std::string& index : indexes) {
      rt::rdd::ORDLISTADD(index);
    }
    rt::rdd::DBREINDEX();
    for (int n = 1; n <= rt::rdd::ORDCOUNT(); ++n) {
      out << rt::rdd::ORDBAGNAME(Value::Int(n)) << ": rebuilt on "
          << rt::base::ToUtf8(rt::rdd::ORDKEY(Value::Int(n)), rt::base::Cp437()) << "\n";
    }
    return kExitOk;
  });
}

int ListKeys(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "keys"};
  std::string index;
  std::string table;
  bool json = false;
  app.add_option("INDEX", index, "the index")->required();
  app.add_option("--table", table, "walk the index as an order of this table");
  app.add_flag("--json", json, "one JSON object instead of lines");
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  // The keys as lines, or in the JSON object (the key's bytes as they are, json.h).
  size_t listed = 0;
  // The count of keys written so far decides the JSON separator: the first object gets no ", ",
  // and every later one does.
  auto key_out = [&](uint32_t recno, std::span<const uint8_t> key) {
    if (json) {
      out << (listed > 0 ? ", " : "") << "{\"record\": " << recno
          << ", \"key\": " << JsonText(rt::rdd::AsText(key)) << "}";
    } else {
      out << recno << "\t" << KeyUtf8(key) << "\n";
    }
    ++listed;
  };
  std::vector<std::string> problems;
  auto begin_json = [&](const std::string& name) {
    if (json) {
      out << "{\"index\": " << JsonText(name)
          << ", \"table\": " << (table.empty() ? "null" : JsonText(table)) << ", \"keys\": [";
    }
  };
  // This closes the "keys" array and writes ok and problems, so `problems` must be filled before
  // the call.
  auto end_json = [&](bool ok) {
    if (json) {
      out << "], \"ok\": " << (ok ? "true" : "false") << ", \"problems\": [";
      for (size_t i = 0; i < problems.size(); ++i) {
        out << (i > 0 ? ", " : "") << JsonText(problems[i]);
      }
      out << "]}\n";
    }
  };
  // CheckNtxStructure walks the tree and hands each key to key_out. Its problems go to err and
  // into the JSON, and the exit code is damage when the report is not ok. A file that cannot be
  // opened gives the usage code and writes no JSON at all.
  if (table.empty()) {  // the file alone: its tree walked without trusting it
    std::string name = rt::rdd::NtxFileName(index);
    auto f = rt::os::DefaultFileSystem().Open(
        name, {rt::os::Access::kReadOnly, rt::os::Share::kShared, rt::os::Disposition::kMustExist});
    if (!f.ok()) {
      err << "tavix-db keys: " << f.status().ToString() << "\n";
      return kExitUsage;
    }
    begin_json((*f)->path());
    rt::rdd::NtxCheckReport r = rt::rdd::CheckNtxStructure(**f, name, key_out);
    for (const std::string& p : r.problems) {
      err << name << ": " << p << "\n";
    }
    problems = r.problems;
    end_json(r.ok());
    return r.ok() ? kExitOk : kExitDamage;
  }
  // Through the table: the order walked as the program walks it, deleted records included.
  // The JSON object is only begun once the table and index are open.
  bool begun = false;
  const int code = Guarded("keys", err, [&] {
    // The table is opened shared and read-only, so listing never writes. Turning `deleted` off
    // makes the walk visit deleted records too.
    rt::rdd::DBUSEAREA(false, "DBFNTX", table, {}, /*shared=*/true, /*read_only=*/true);
    rt::rdd::ORDLISTADD(index);
    rt::base::settings().deleted = false;
    // If no NTX order is found, the loop condition stops the walk at once and the list stays
    // empty.
    rt::rdd::NtxIndex* order = OrderOfArea(1);
    begin_json(order != nullptr ? order->file().file().path() : rt::rdd::NtxFileName(index));
    begun = true;
    // Records are visited in the order's sequence. Each one's key comes from the index entry for
    // that record number, not from re-evaluating the expression.
    for (rt::rdd::DBGOTOP(); order != nullptr && !rt::rdd::EOF_(); rt::rdd::DBSKIP(1)) {
      uint32_t recno = static_cast<uint32_t>(rt::rdd::RECNO());
      key_out(recno, order->PositionKey(recno));
    }
    return kExitOk;
  });
  // If the table or index failed to open, no JSON was begun and none is written. Once begun, the
  // object is always closed, even after an error, with one problem explaining why ok is false.
  if (begun) {
    if (code != kExitOk) {
      problems.push_back("the walk through the table stopped (see the standard error)");
    }
    end_json(code == kExitOk);
  }
  return code;
}

// The check runs in two passes. The first walks the file alone. Only when that pass is sound is
// the file opened again as an order of the table, and its keys are compared with the records.
IndexCheck CheckIndex(const std::string& table, const std::string& index, std::ostream& err) {
  IndexCheck c;
  c.name = rt::rdd::NtxFileName(index);
  auto f = rt::os::DefaultFileSystem().Open(
      c.name, {rt::os::Access::kReadOnly, rt::os::Share::kShared, rt::os::Disposition::kMustExist});
  // A file that cannot be opened leaves only `open` set; header_ok stays false and the report
  // stays empty.
  if (!f.ok()) {
    c.open = f.status();
    return c;
  }
  // From here `name` is the opened path, so later messages and ORDLISTADD refer to the same file.
  c.name = (*f)->path();
  rt::rdd::NtxPageBytes bytes{};
  auto size = (*f)->Size();
  auto n = (*f)->ReadAt(0, std::as_writable_bytes(std::span(bytes)));
  // If either the size or the read fails, header_ok stays false and key stays "". The structure
  // walk below still runs.
  if (size.ok() && n.ok()) {
    auto h = rt::rdd::DecodeNtxHeader(std::span(bytes).first(*n), *size, c.name);
    c.header_ok = h.ok();
    c.key = h.ok() ? h->key_expr : "";
  }
  c.report = rt::rdd::CheckNtxStructure(**f, c.name);
  // This drops this file object before the table engine opens the same file as an order.
  f->reset();
  if (c.report.ok()) {
    c.against_records = true;
    // The walk again, through the order, its keys going straight to the comparison with the
    // records (sorted in bounded memory, through a scratch file of this process past it).
    int code = Guarded("check", err, [&] {
      rt::rdd::DBUSEAREA(false, "DBFNTX", table, {}, /*shared=*/true, /*read_only=*/true);
      rt::rdd::ORDLISTADD(c.name);
      // With no NTX order at position 1, the first pass's report is kept.
      if (rt::rdd::NtxIndex* order = OrderOfArea(1)) {
        rt::rdd::NtxRecordCheck records(rt::os::DefaultFileSystem(), *order,
                                        rt::base::settings().memory_budget,
                                        rt::os::ProcessScratchName("tavix-check", ".tmp"));
        // This second walk replaces the first report. Finish adds the comparison with the records
        // only when the walk itself found nothing wrong.
        c.report = rt::rdd::CheckNtxStructure(order->file().file(), c.name, records.Visitor());
        if (c.report.ok()) {
          records.Finish(&c.report);
        }
      }
      return kExitOk;
    });
    // "see above" points to the messages Guarded has already written to err.
    if (code != kExitOk) {
      c.report.problems.push_back("the index cannot be used with the table (see above)");
    }
  }
  return c;
}

void PrintIndexReport(const IndexCheck& c, std::ostream& out) {
  PrintReport(c.name, c.report, out);
}

}  // namespace tavix::tools
