// The station registry and the event log over the table routines.
#include "lib/log/event_log.h"

#include <set>
#include <span>
#include <vector>

#include "lib/db/net.h"
#include "lib/db/order.h"
#include "lib/log/backup.h"
#include "lib/str/dosappe.h"
#include "lib/win/alert.h"
#include "rt/base/date.h"
#include "rt/base/error.h"
#include "rt/base/lifecycle.h"
#include "rt/base/number_format.h"
#include "rt/base/text.h"
#include "rt/base/value.h"
#include "rt/os/clock.h"
#include "rt/os/env.h"
#include "rt/os/fileops.h"
#include "rt/os/os_error.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/work_area.h"
#include "rt/station/station_table.h"

namespace tavix::lib::log {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace station = rt::station;
namespace stat = rt::station::stat;
using base::Value;

namespace {

// Per-run station state: the identifier, the user, the own status found at start and whether the
// log directory notice was shown. ResetStationRun overwrites it in place.
StationRun& Run() {
  static StationRun run;
  return run;
}

// The fields of the station table's current record.
std::string Field(std::string_view name) {
  // A field that does not hold text reads as "".
  const Value v = rdd::FIELDGET(rdd::FIELDPOS(name));
  return v.IsText() ? v.text() : std::string();
}
void Put(std::string_view name, std::string_view text) {
  rdd::FIELDPUT(rdd::FIELDPOS(name), Value(std::string(text)));
}
// A field trimmed and in upper case, as identifiers and host names are compared.
std::string Key(std::string_view name) { return base::UPPER(base::ALLTRIM(Field(name))); }

// The error trap of one open attempt: the quiet answers the program's handler gives (a
// refused open or append lock sets the network-error flag and fails, so that NET_USE retries
// them), and a BREAK out of the attempt for anything else. The previous block comes back at
// the end of the scope.
class OpenTrap {
 public:
  // The dynamic cast gives null for anything that is not an ErrorObject, so such an argument falls
  // through to Break. The block returns false only for errors flagged can_default.
  OpenTrap()
      : previous_(base::SetErrorBlock(base::MakeBlock([](std::span<const Value> args) {
          const auto e = args.empty() || !args[0].IsObject()
                             ? nullptr
                             : std::dynamic_pointer_cast<base::ErrorObject>(args[0].object());
          if (e != nullptr && e->can_default &&
              ((e->gen_code == base::gen::kOpen && e->os_code == base::dos::kSharingViolation) ||
               e->gen_code == base::gen::kAppendLock)) {
            base::SetNetErr(true);
            return Value(false);
          }
          base::Break(args.empty() ? Value() : args[0]);
        }))) {}
  // The trap lives in an inner block of IOLOPEN, so the previous block is back before any retry
  // alert is shown.
  ~OpenTrap() { base::SetErrorBlock(previous_); }
  OpenTrap(const OpenTrap&) = delete;
  OpenTrap& operator=(const OpenTrap&) = delete;

 private:
  Value previous_;
};

// This computer's record (appended in status "N" when there is none); its ID as stored. Ends
// the program when the record cannot be made.
std::string ComputerRecord(const std::string& host) {
  // One pass either finds this host's record or collects every ID in use. The new ID is then
  // sought from LASTREC()+1 (4 when three records exist), skipping any ID already taken.
  std::set<std::string> in_use;
  for (db::GOTOP(); !rdd::EOF_(); db::SKIPIN(1)) {
    if (Key(station::kHostField) == host) {
      return Field(station::kIdField);
    }
    in_use.insert(Key(station::kIdField));
  }
  const std::optional<std::string> id = station::NumberedId(
      static_cast<uint64_t>(rdd::LASTREC()) + 1,
      [&in_use](std::string_view candidate) { return in_use.contains(std::string(candidate)); });
  // ADD_REC runs only when an ID was found. Either failure ends the program with the current error
  // level.
  if (!id || !db::ADD_REC(1)) {
    win::ALERT(Value("ERRORE IRREVERSIBILE;non posso assegnare STATID al COMPUTERNAME:" + host));
    base::Quit(base::ErrorLevel());
  }
  Put(station::kHostField, host);
  Put(station::kStatField, std::string(1, stat::kNotRunning));
  Put(station::kIdField, *id);
  // Written to disk at once, and the ID is read back from the field rather than returned from
  // `id`.
  rdd::DBCOMMIT();
  return Field(station::kIdField);
}

// Goes to the first record whose ID, trimmed and in upper case, is `id`; false at the end.
bool FindStation(const std::string& id) {
  // A linear scan in the controlling order. The pointer is left on the match, or at end of file
  // when there is none.
  for (db::GOTOP(); !rdd::EOF_(); db::SKIPIN(1)) {
    if (Key(station::kIdField) == id) {
      return true;
    }
  }
  return false;
}

}  // namespace

const StationRun& CurrentStationRun() { return Run(); }

void ResetStationRun() { Run() = StationRun{}; }

// The identifier comes from the local marker file ("L"), else from STAT_ID, else from this
// computer's record in the station table. Only a non-empty result stays cached, so an empty one
// makes the next call try again. The user is refreshed on each uncached call.
std::string STATID() {
  StationRun& run = Run();
  if (!run.identifier.empty()) {
    return run.identifier;
  }
  const station::EnvLookup env = station::ProcessEnvironment();
  std::string id;
  if (rt::os::Exists(station::kLocalMarker)) {
    id = "L";
  } else {
    id = base::UPPER(base::ALLTRIM(env("STAT_ID").value_or("")));
    if (id.empty()) {
      const std::string host = station::ComputerName(env, rt::os::NodeName);
      if (IOLOPEN()) {
        id = ComputerRecord(host);
      }
      IOLCLOSE();
    }
  }
  run.identifier = base::UPPER(base::ALLTRIM(id));
  run.user = station::UserName(env, rt::os::LoginName);
  return id;
}

bool IOLOPEN() {
  // Already open in some area: that area is selected and nothing is reopened.
  if (rdd::SELECT(station::kStationAlias) > 0) {
    rdd::DBSELECTAREA(station::kStationAlias);
    return true;
  }
  // A table that cannot be made shows as an open that fails below.
  (void)station::MakeStationTableIfMissing(rdd::WorkAreas::Get().file_system(),
                                           station::kStationTable);
  // Area 0 is the next free work area, so the open does not replace whatever table is current.
  rdd::DBSELECTAREA(0);
  for (;;) {
    enum class Outcome { kOpen, kRefused, kFault } outcome;
    {
      OpenTrap trap;
      try {
        outcome = db::NET_USE(station::kStationAlias, true, 5, station::kStationAlias)
                      ? Outcome::kOpen
                      : Outcome::kRefused;
      } catch (const base::BreakSignal&) {
        outcome = Outcome::kFault;
      }
    }
    if (outcome == Outcome::kOpen) {
      return true;
    }
    if (outcome == Outcome::kRefused) {
      // The OS error code, padded by STR to width 3.
      const std::string code = base::STR(base::Number::Int(rt::os::LastOsError()), 3);
      // The loop retries until the operator declines. Here "No" is the second button; in the fault
      // alert below it is the first.
      if (win::ALERT(Value("ACCESSO NEGATO AL FILE INOUTLOG:" + code + ";RITENTI CONNESSIONE"),
                     {Value("Si"), Value("No")}) == 2) {
        return false;
      }
    } else if (win::ALERT(Value("IMPOSSIBILE COLLEGARSI;RITENTI AVVIO DEL PROGRAMMA"),
                          {Value("No"), Value("Si")}) == 1) {
      return false;
    }
  }
}

void IOLCLOSE() {
  if (rdd::SELECT(station::kStationAlias) > 0) {
    rdd::DBSELECTAREA(station::kStationAlias);
    rdd::DBCLOSEAREA();
  } else {
    win::ALERT(Value("ERRORE: inoutlog non aperto!"));
  }
}

// Always returns the fixed log directory; the notice only appears on the first call of the run.
std::string LOGDIR() {
  StationRun& run = Run();
  if (!run.log_dir_announced) {
    run.log_dir_announced = true;
    win::ALERT(
        Value("ATTENZIONE: definire in main la funzione deflogpath() per assegnare il percorso di "
              "log;uso .\\log\\"));
  }
  return std::string(station::kLogDirectory);
}

void LOGAPPE(std::string_view record_id, std::string_view message) {
  const std::string dir = LOGDIR();
  const rt::os::LocalDateTime now = rt::os::Now();
  // The date goes through DTOC and the time through FormatTimeOfDay, both taken from one reading
  // of the clock.
  const std::string date = base::DTOC(base::MakeDate(now.date.year, now.date.month, now.date.day));
  const StationRun& run = Run();
  // DOSAPPE makes no directory: without one the line is lost, as it should be.
  str::DOSAPPE(dir + std::string(station::kLogFile),
               station::LogLine(date, rt::os::FormatTimeOfDay(now), run.user, run.identifier,
                                record_id, message));
}

// Works on the current record. A blank `before` skips the check, as CLEARLOG uses it, and
// otherwise the comparison is exact, with no trimming. For example, SWAPSTAT("L", "C") on a record
// in "N" writes nothing, then alerts and logs "swapid: invalid befval for:<id> L -> C".
void SWAPSTAT(std::string_view before, std::string_view after) {
  if (base::ALLTRIM(before).empty() || Field(station::kStatField) == before) {
    Put(station::kStatField, after);
    Put(station::kUserField, Run().user);
    // Forced to the disk: a station that dies later still shows what it was doing.
    rdd::DBCOMMIT();
    return;
  }
  const std::string id = Field(station::kIdField);
  const std::string text =
      "swapid: invalid befval for:" + id + " " + std::string(before) + " -> " + std::string(after);
  win::ALERT(Value(text));
  LOGAPPE(id, text);
}

// Counts every record that is not in the not-running status, this station's own included. The
// pointer ends at end of file, so callers must look their record up again.
int CONTALOGSTN() {
  int count = 0;
  for (db::GOTOP(); !rdd::EOF_(); db::SKIPIN(1)) {
    count += station::StatusOf(Field(station::kStatField)) != stat::kNotRunning ? 1 : 0;
  }
  return count;
}

bool INLOG() {
  bool clean = true;
  const std::string id = base::UPPER(base::ALLTRIM(STATID()));
  StationRun& run = Run();
  // Cleared first, so MYSTAT gives "Errore" unless this station's existing record is found below.
  run.start_status.reset();
  if (IOLOPEN()) {
    // The first pass logs every station, this one included, left in error, forced or copying.
    for (db::GOTOP(); !rdd::EOF_(); db::SKIPIN(1)) {
      const char* what = nullptr;
      switch (station::StatusOf(Field(station::kStatField))) {
        case stat::kError:
          what = " ha terminato il programma in modo anomalo;";
          break;
        case stat::kForced:
          what = " ha forzato il programma;";
          break;
        case stat::kCopying:
          what = " non ha terminato il backup;";
          break;
        default:
          break;
      }
      if (what != nullptr) {
        LOGAPPE(Field(station::kIdField), "La stazione " + base::ALLTRIM(Field(station::kIdField)) +
                                              " " + base::ALLTRIM(Field(station::kUserField)) +
                                              what);
      }
    }
    // Looked up after the pass, which leaves the pointer at end of file.
    if (FindStation(id)) {
      const std::string status = Field(station::kStatField);
      const std::string stored = Field(station::kIdField);
      const std::string who = base::ALLTRIM(stored) + " " + base::ALLTRIM(run.user);
      run.start_status = status;
      const char own = station::StatusOf(status);
      // AtStart decides both the result and the new status. The switch below only adds log lines.
      const station::StartStep step = station::AtStart(own);
      clean = step.clean;
      switch (own) {
        case stat::kRunning:
          LOGAPPE(stored,
                  "Segnalato probabile STAT_ID duplicato o programma terminato in errore" + stored);
          break;
        case stat::kCopying:
          LOGAPPE(stored, "Questa stazione " + who +
                              ";ha terminato non ha terminato l'ultimo backup in locale;");
          break;
        case stat::kForced:
          LOGAPPE(stored, "Questa stazione " + who + ";ha forzato la ripartenza del programma;");
          break;
        default:
          break;
      }
      // The status just read is passed as `before`, so the check in SWAPSTAT passes.
      if (step.to) {
        SWAPSTAT(status, std::string(1, *step.to));
      }
    } else if (db::ADD_REC(0)) {
      Put(station::kIdField, id);
      Put(station::kStatField, std::string(1, stat::kRunning));
      Put(station::kUserField, run.user);
      rdd::DBCOMMIT();
    }
  }
  IOLCLOSE();
  return clean;
}

bool OUTLOG() {
  const std::string id = STATID();
  if (IOLOPEN()) {
    // Counted before the lookup, because the count moves the pointer to end of file.
    const int not_stopped = CONTALOGSTN();
    if (FindStation(base::UPPER(base::ALLTRIM(id)))) {
      const std::string stored = Field(station::kIdField);
      switch (station::AtEnd(station::StatusOf(Field(station::kStatField)), not_stopped)) {
        // The status is "C" while the backup check runs, so a station that dies then is reported
        // at the next start as not having finished the backup. It goes back to "L" and falls
        // through to "N".
        case station::EndStep::kBackupCheckThenStop:
          SWAPSTAT("L", "C");
          if (TESTBACKUP(stored, id)) {
            LOGAPPE(stored, "Backup");
          }
          SWAPSTAT("C", "L");
          [[fallthrough]];
        case station::EndStep::kStop:
          SWAPSTAT("L", "N");
          break;
        case station::EndStep::kNoteForced:
          LOGAPPE(stored, "La stazione ID:" + id + " aveva FORZATO la ripartenza del programma");
          break;
        case station::EndStep::kNoteBackupUnfinished:
          LOGAPPE(stored, "La stazione ID:" + id + " non aveva completato il backup");
          break;
        case station::EndStep::kNoteNotRunning:
          LOGAPPE(stored, "La stazione ID:" + id + " non era regolarmente registrata");
          break;
      }
    }
  }
  IOLCLOSE();
  return false;
}

bool CLEARLOG() {
  // Only trailing blanks are trimmed, and the record IDs below are compared the same way.
  const std::string id = base::RTRIM(STATID());
  if (IOLOPEN()) {
    for (db::GOTOP(); !rdd::EOF_(); db::SKIPIN(1)) {
      const bool own = base::RTRIM(Field(station::kIdField)) == id;
      if (const std::optional<char> to =
              station::AtClear(own, station::StatusOf(Field(station::kStatField)))) {
        // A blank `before`, so the new status is written whatever the current one is.
        SWAPSTAT("", std::string(1, *to));
      }
    }
  }
  IOLCLOSE();
  return false;
}

std::string MYSTAT() {
  const std::optional<std::string>& status = Run().start_status;
  // A start status of "N" or "L" is normal. Any other, or none recorded, reads as an error.
  return status && (*status == "N" || *status == "L") ? "Normale" : "Errore";
}

}  // namespace tavix::lib::log
