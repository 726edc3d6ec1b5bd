// tavix-db repair, the indexes: checked as check does it; a damaged one rebuilt under a
// temporary name beside it, from its own header (a copy of the old file rebuilt in place) or
// from --key, then put in its place with the old file kept.
#include <sstream>

#include "rt/rdd/ntx_index.h"
#include "rt/rdd/work_area.h"
#include "tools/index_commands.h"
#include "tools/repair_files.h"
#include "tools/repair_internal.h"
#include "tools/runtime_guard.h"

namespace tavix::tools {

using rt::base::ErrorKind;
using rt::base::Status;

namespace {

constexpr size_t kProblemsShown = 5;

// Builds `temp` over every record of `table`: a rebuild of the copy `temp` holds, or a new
// index on `key` (cp437) when given. "" when done, else why not.
std::string Build(const std::string& table, const std::string& temp,
                  const std::optional<std::string>& key, bool unique) {
  std::ostringstream why;
  Status failed;
  int code = Guarded("repair", why, [&] {
    rt::rdd::DBUSEAREA(false, "DBFNTX", table, {}, /*shared=*/false);
    rt::rdd::WorkArea* area = rt::rdd::WorkAreas::Get().Current();
    if (area == nullptr) {
      return kExitUsage;  // DBUSEAREA raised
    }
    rt::os::FileSystem& fs = rt::os::DefaultFileSystem();
    if (key) {
      rt::rdd::NtxCreateOptions options;
      options.key_text = *key;
      options.unique = unique;
      auto built = rt::rdd::NtxIndex::Create(fs, area->table(), area->number(), temp, options);
      failed = built.ok() ? Status::Ok() : built.status();
    } else {
      auto opened = rt::rdd::NtxIndex::Open(fs, area->table(), area->number(), temp);
      failed = opened.ok() ? (*opened)->Rebuild() : opened.status();
    }
    return kExitOk;
  });
  if (!failed.ok()) {
    return failed.ToString();
  }
  std::string text = why.str();
  if (code != kExitOk && text.empty()) {
    text = "the table cannot be opened";
  }
  return text.substr(0, text.find_last_not_of('\n') + 1);
}

}  // namespace

void RepairIndex(const std::string& table, const IndexRepair& index, RepairLog& log,
                 std::ostream& err) {
  IndexCheck c = CheckIndex(table, index.file, err);
  const bool missing = !c.open.ok() && c.open.kind() == ErrorKind::kNotFound;
  if (!c.open.ok() && !missing) {
    err << "tavix-db repair: " << c.open.ToString() << "\n";
    log.open_failed = true;
    return;
  }
  if (!missing && c.header_ok && c.report.ok()) {
    PrintIndexReport(c, log.out);
    return;
  }
  for (size_t i = 0; i < c.report.problems.size() && i < kProblemsShown; ++i) {
    log.out << c.name << ": " << c.report.problems[i] << "\n";
  }
  if (c.report.problems.size() > kProblemsShown) {
    log.out << c.name << ": ... " << c.report.problems.size() - kProblemsShown << " more\n";
  }
  // Its own header first; --key when the header is lost or cannot serve.
  bool own = !missing && c.header_ok;
  std::string why;
  std::string temp = FreeName(c.name, ".tmp");
  if (own) {
    Status s = CopyToNew(c.name, temp);
    why = s.ok() ? Build(table, temp, std::nullopt, false) : s.ToString();
    if (!why.empty()) {
      (void)rt::os::DefaultFileSystem().Delete(temp);
      log.out << c.name << ": cannot be rebuilt from its own header: " << why << "\n";
      own = false;
    } else if (index.key) {
      log.out << c.name << ": its own header serves, so --key is not used\n";
    }
  }
  if (!own && !index.key) {
    log.Left(c.name, missing ? "missing; give --key EXPR after its name to build it"
                             : "give --key EXPR after its name to rebuild it");
    return;
  }
  const std::string key = own ? c.key : rt::base::FromUtf8(*index.key, rt::base::Cp437());
  if (!own) {
    why = Build(table, temp, key, index.unique);
  }
  auto old = why.empty() ? ReplaceKeepingOld(c.name, temp) : rt::base::Result<std::string>("");
  if (why.empty() && !old.ok()) {
    why = old.status().ToString();
  }
  if (!why.empty()) {
    (void)rt::os::DefaultFileSystem().Delete(temp);
    log.Left(c.name, "could not be rebuilt: " + why);
    return;
  }
  IndexCheck after = CheckIndex(table, c.name, err);
  log.Changed(c.name, (own ? "rebuilt on its own key " : "built on the key ") +
                          rt::base::ToUtf8(key, rt::base::Cp437()) +
                          (old->empty() ? "" : "; the old file kept as " + *old));
  PrintIndexReport(after, log.out);
  if (!after.report.ok()) {
    log.Left(c.name, "still damaged after the rebuild");
  }
}

}  // namespace tavix::tools
