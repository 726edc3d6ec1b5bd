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
#include "tools/runtime_guard.h"

namespace tavix::tools {

using rt::base::Value;

namespace {

std::string KeyUtf8(std::span<const uint8_t> key) {
  return rt::base::ToUtf8(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()),
                          rt::base::Cp437());
}

rt::rdd::NtxIndex* OrderOfArea(int n) {
  rt::rdd::WorkArea* a = rt::rdd::WorkAreas::Get().Current();
  if (a == nullptr || n < 1 || n > static_cast<int>(a->orders().size())) {
    return nullptr;
  }
  return dynamic_cast<rt::rdd::NtxIndex*>(a->orders()[n - 1].get());
}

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
  auto f = rt::os::DefaultFileSystem().Open(
      name, {rt::os::Access::kReadOnly, rt::os::Share::kShared, rt::os::Disposition::kMustExist});
  if (!f.ok()) {
    return "";  // missing, or refused: the build's own open says why
  }
  auto size = (*f)->Size();
  if (!size.ok() || *size == 0) {
    return "";
  }
  rt::rdd::NtxPageBytes bytes{};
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

std::vector<std::string> IndexesOf(const std::string& table,
                                   const std::vector<std::string>& named) {
  if (!named.empty()) {
    return named;
  }
  auto found =
      rt::rdd::FindTableIndexes(rt::os::DefaultFileSystem(), rt::rdd::TableFileName(table));
  return found.ok() ? *found : std::vector<std::string>();
}

std::string IndexList() {
  std::string out;
  for (int n = 1; n <= rt::rdd::ORDCOUNT(); ++n) {
    out += (n > 1 ? ", " : "") + rt::rdd::ORDBAGNAME(Value::Int(n));
  }
  return out;
}

int BuildIndex(const Args& args, std::ostream& out, std::ostream& err) {
  bool unique = false;
  const Args pos = WithoutFlag(args, "--unique", &unique);
  if (pos.size() != 3) {
    err << "usage: tavix-db index TABLE FILE.ntx \"KEY\" [--unique]\n";
    return kExitUsage;
  }
  if (std::string why = RefuseOverwrite(rt::rdd::NtxFileName(pos[1])); !why.empty()) {
    err << "tavix-db index: " << why << "\n";
    return kExitUsage;
  }
  return Guarded("index", err, [&] {
    rt::rdd::DBUSEAREA(false, "DBFNTX", pos[0], {}, /*shared=*/false);
    rt::rdd::DBCREATEINDEX(pos[1], rt::base::FromUtf8(pos[2], rt::base::Cp437()), nullptr, unique);
    out << rt::rdd::ORDBAGNAME() << ": " << rt::rdd::LASTREC() << " records indexed on " << pos[2]
        << "\n";
    return kExitOk;
  });
}

int ReindexTable(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) {
    err << "usage: tavix-db reindex TABLE INDEX...\n";
    return kExitUsage;
  }
  return Guarded("reindex", err, [&] {
    rt::rdd::DBUSEAREA(false, "DBFNTX", args[0], {}, /*shared=*/false);
    for (size_t i = 1; i < args.size(); ++i) {
      rt::rdd::ORDLISTADD(args[i]);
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
  std::string index, table;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--table" && i + 1 < args.size()) {
      table = args[++i];
    } else if (index.empty() && (args[i].empty() || args[i][0] != '-')) {
      index = args[i];
    } else {
      index.clear();
      break;
    }
  }
  if (index.empty()) {
    err << "usage: tavix-db keys INDEX [--table TABLE]\n";
    return kExitUsage;
  }
  if (table.empty()) {  // the file alone: its tree walked without trusting it
    std::string name = rt::rdd::NtxFileName(index);
    auto f = rt::os::DefaultFileSystem().Open(
        name, {rt::os::Access::kReadOnly, rt::os::Share::kShared, rt::os::Disposition::kMustExist});
    if (!f.ok()) {
      err << "tavix-db keys: " << f.status().ToString() << "\n";
      return kExitUsage;
    }
    rt::rdd::NtxCheckReport r =
        rt::rdd::CheckNtxStructure(**f, name, [&](uint32_t recno, std::span<const uint8_t> key) {
          out << recno << "\t" << rt::base::ToUtf8(rt::rdd::AsText(key), rt::base::Cp437()) << "\n";
        });
    for (const std::string& p : r.problems) {
      err << name << ": " << p << "\n";
    }
    return r.ok() ? kExitOk : kExitDamage;
  }
  // Through the table: the order walked as the program walks it, deleted records included.
  return Guarded("keys", err, [&] {
    rt::rdd::DBUSEAREA(false, "DBFNTX", table, {}, /*shared=*/true, /*read_only=*/true);
    rt::rdd::ORDLISTADD(index);
    rt::base::settings().deleted = false;
    rt::rdd::NtxIndex* order = OrderOfArea(1);
    for (rt::rdd::DBGOTOP(); order != nullptr && !rt::rdd::EOF_(); rt::rdd::DBSKIP(1)) {
      uint32_t recno = static_cast<uint32_t>(rt::rdd::RECNO());
      out << recno << "\t" << KeyUtf8(order->PositionKey(recno)) << "\n";
    }
    return kExitOk;
  });
}

IndexCheck CheckIndex(const std::string& table, const std::string& index, std::ostream& err) {
  IndexCheck c;
  c.name = rt::rdd::NtxFileName(index);
  auto f = rt::os::DefaultFileSystem().Open(
      c.name, {rt::os::Access::kReadOnly, rt::os::Share::kShared, rt::os::Disposition::kMustExist});
  if (!f.ok()) {
    c.open = f.status();
    return c;
  }
  c.name = (*f)->path();
  rt::rdd::NtxPageBytes bytes{};
  auto size = (*f)->Size();
  auto n = (*f)->ReadAt(0, std::as_writable_bytes(std::span(bytes)));
  if (size.ok() && n.ok()) {
    auto h = rt::rdd::DecodeNtxHeader(std::span(bytes).first(*n), *size, c.name);
    c.header_ok = h.ok();
    c.key = h.ok() ? h->key_expr : "";
  }
  c.report = rt::rdd::CheckNtxStructure(**f, c.name);
  f->reset();
  if (c.report.ok()) {
    // The walk again, through the order, its keys going straight to the comparison with the
    // records (sorted in bounded memory, through a scratch file of this process past it).
    int code = Guarded("check", err, [&] {
      rt::rdd::DBUSEAREA(false, "DBFNTX", table, {}, /*shared=*/true, /*read_only=*/true);
      rt::rdd::ORDLISTADD(c.name);
      if (rt::rdd::NtxIndex* order = OrderOfArea(1)) {
        rt::rdd::NtxRecordCheck records(rt::os::DefaultFileSystem(), *order,
                                        rt::base::settings().memory_budget,
                                        rt::os::ProcessScratchName("tavix-check", ".tmp"));
        c.report = rt::rdd::CheckNtxStructure(order->file().file(), c.name, records.Visitor());
        if (c.report.ok()) {
          records.Finish(&c.report);
        }
      }
      return kExitOk;
    });
    if (code != kExitOk) {
      c.report.problems.push_back("the index cannot be used with the table (see above)");
    }
  }
  return c;
}

void PrintIndexReport(const IndexCheck& c, std::ostream& out) {
  PrintReport(c.name, c.report, out);
}

int CheckIndexes(const std::string& table, const std::vector<std::string>& indexes,
                 std::ostream& out, std::ostream& err) {
  int worst = kExitOk;
  for (const std::string& index : indexes) {
    IndexCheck c = CheckIndex(table, index, err);
    if (!c.open.ok()) {
      err << "tavix-db check: " << c.open.ToString() << "\n";
      worst = kExitUsage;
      continue;
    }
    PrintIndexReport(c, out);
    if (!c.report.ok() && worst == kExitOk) {
      worst = kExitDamage;
    }
  }
  return worst;
}

}  // namespace tavix::tools
