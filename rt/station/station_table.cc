/*
 * Defines the station table's layout and the rules applied to it: status transitions at start, end
 * and clear as pure functions of a STAT character, and the computer and user names taken from an
 * injectable environment with lazy fallbacks. It also covers automatic record identifiers, the
 * event log line and making the table. MakeStationTableIfMissing builds an empty table's header in
 * memory, writes it under a per-process temporary name, syncs it, renames it into place and then
 * syncs the directory.
 */
#include "rt/station/station_table.h"

#include <cstddef>
#include <memory>
#include <span>

#include "rt/base/text.h"
#include "rt/os/clock.h"
#include "rt/os/env.h"
#include "rt/os/fileops.h"
#include "rt/os/path.h"
#include "rt/os/system.h"
#include "rt/rdd/dbf_format.h"

namespace tavix::rt::station {

namespace base = rt::base;

std::vector<rdd::FieldSpec> StationFields() {
  // Tests append by field position, so this order (ID, STAT, USERNAME, HOSTNAME) is what a
  // record's positions mean.
  return {{std::string(kIdField), 'C', kIdWidth, 0},
          {std::string(kStatField), 'C', 1, 0},
          {std::string(kUserField), 'C', kUserWidth, 0},
          {std::string(kHostField), 'C', kHostWidth, 0}};
}

// An empty STAT, such as a stored blank after trimming, maps to kUnknown, the same as a stored '
// '.
char StatusOf(std::string_view stat) { return stat.empty() ? stat::kUnknown : stat.front(); }

StartStep AtStart(char own) {
  // Only "N" and blank give a clean start into "L"; "L" means the previous run never ended, so it
  // goes to "E" and is not clean.
  switch (own) {
    case stat::kNotRunning:
    case stat::kUnknown:
      return {.to = stat::kRunning, .clean = true};
    case stat::kRunning:
      return {.to = stat::kError, .clean = false};
    case stat::kCopying:
    case stat::kForced:
      return {.to = std::nullopt, .clean = false};
    default:
      return {.to = std::nullopt, .clean = true};
  }
}

EndStep AtEnd(char own, int not_stopped) {
  switch (own) {
    case stat::kRunning:
      // not_stopped counts this station too, so 1 means it is the only one not in "N" and the
      // backup check runs before stopping.
      return not_stopped == 1 ? EndStep::kBackupCheckThenStop : EndStep::kStop;
    case stat::kForced:
      return EndStep::kNoteForced;
    case stat::kCopying:
      return EndStep::kNoteBackupUnfinished;
    default:
      return EndStep::kNoteNotRunning;
  }
}

std::optional<char> AtClear(bool own, char status) {
  // Only the own running record is left alone; every other record gets "N", even one already in
  // "N".
  if (own && status == stat::kRunning) {
    return std::nullopt;
  }
  return stat::kNotRunning;
}

EnvLookup ProcessEnvironment() {
  // The lookup reads the real environment each time it is called.
  return [](std::string_view name) { return os::GetEnv(name); };
}

namespace {

// The first of `names` that is set and not blank, trimmed.
std::optional<std::string> FirstSet(const EnvLookup& env,
                                    std::initializer_list<std::string_view> names) {
  // Earlier names win, but a value that is set and blank falls through: COMPUTERNAME "  " with
  // HOSTNAME "cassa" gives "cassa".
  for (std::string_view name : names) {
    if (std::optional<std::string> value = env(name)) {
      std::string trimmed = base::ALLTRIM(*value);
      if (!trimmed.empty()) {
        return trimmed;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string ComputerName(const EnvLookup& env, const std::function<std::string()>& node_name) {
  const std::optional<std::string> set = FirstSet(env, {"COMPUTERNAME", "HOSTNAME"});
  // node_name is called only when neither variable gives a name, and its result is trimmed and
  // upper-cased the same way.
  std::string name = base::UPPER(base::ALLTRIM(set ? *set : node_name()));
  // The cut to 30 characters and the RTRIM after it make the name compare equal to the trimmed
  // stored field; e.g. 40 'h' becomes 30 'H'.
  if (name.size() > static_cast<size_t>(kHostWidth)) {
    name.resize(kHostWidth);
  }
  return base::RTRIM(name);
}

std::string UserName(const EnvLookup& env, const std::function<std::string()>& login_name) {
  // Unlike ComputerName, the user name is neither upper-cased nor cut to the field's width.
  if (std::optional<std::string> name = FirstSet(env, {"USERNAME", "USER"})) {
    return *name;
  }
  return login_name();
}

std::optional<std::string> NumberedId(uint64_t recno,
                                      const std::function<bool(std::string_view)>& in_use) {
  // The loop ends because the identifier grows past 12 characters: from 99999999999
  // ("R99999999999", 12 characters) the next number gives 13 and returns nullopt.
  for (uint64_t n = recno;; ++n) {
    std::string digits = std::to_string(n);
    // Numbers below 100 are zero-padded to three digits (7 gives "007"); 1000 and above keep their
    // own digit count.
    if (digits.size() < 3) {
      digits.insert(0, 3 - digits.size(), '0');
    }
    const std::string id = "R" + digits;
    if (id.size() > static_cast<size_t>(kIdWidth)) {
      return std::nullopt;
    }
    if (!in_use(id)) {
      return id;
    }
  }
}

std::string LogLine(std::string_view date, std::string_view time, std::string_view user,
                    std::string_view station, std::string_view record_id,
                    std::string_view message) {
  // Fields are joined by single spaces whatever they hold, so an empty user gives two adjacent
  // spaces and record_id keeps its padding.
  std::string line(date);
  line += ' ';
  line += time;
  line += ' ';
  line += user;
  line += " statid:";
  line += station;
  line += " id:";
  line += record_id;
  line += ' ';
  line += message;
  return line;
}

base::Status MakeStationTableIfMissing(os::FileSystem& fs, std::string_view name) {
  // Any existing file of this name counts, whatever it holds, so an existing table is never
  // rewritten.
  if (os::Exists(name, fs)) {
    return base::Status::Ok();
  }
  TAVIX_ASSIGN_OR_RETURN(std::vector<rdd::DbfField> fields,
                         rdd::MakeFields(StationFields(), std::string(name)));
  const os::CivilDate today = os::Today();
  std::string bytes =
      rdd::EncodeHeader(rdd::NewHeader(std::move(fields), today.year, today.month, today.day));
  // Header followed by the end-of-file mark: a table with no records.
  bytes += static_cast<char>(rdd::dbf::kEofMark);
  // One temporary name per process: two stations never write the same one.
  const std::string temp = std::string(name) + "." + std::to_string(os::ProcessId()) + ".tvxnew";
  {
    // The inner scope closes the temporary file before the rename.
    TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<os::File> f,
                           fs.Open(temp, {os::Access::kReadWrite, os::Share::kExclusive,
                                          os::Disposition::kCreateOrTruncate}));
    // The data is synced before the rename, so the table's name only ever appears with its full
    // contents on disk.
    base::Status s = f->WriteAt(0, std::as_bytes(std::span(bytes)));
    if (s.ok()) {
      s = f->Sync();
    }
    if (!s.ok()) {
      // The file is closed before its deletion is attempted.
      f.reset();
      (void)fs.Delete(temp);
      return s;
    }
  }
  // A failed rename with the name now present counts as success, so both stations racing here end
  // with the one table.
  const base::Status renamed = fs.Rename(temp, name);
  if (!renamed.ok()) {
    (void)fs.Delete(temp);
    // Another station made it meanwhile: that table is the one.
    return os::Exists(name, fs) ? base::Status::Ok() : renamed;
  }
  // Syncing the directory makes the rename itself durable.
  return fs.SyncDirectory(os::SplitDirAndName(name).dir);
}

}  // namespace tavix::rt::station
