// The station table INOUTLOG.DBF and the event log INOUTLOG.LOG of a data directory, below the
// screens: the table's fields and status codes, how a station's identifier, computer name and
// user name are found, the automatic identifiers, the log line, and the table made when it is
// missing. lib/log runs the registry on these; `tavix-db log` reads it (station_report.h).
#ifndef TAVIX_RT_STATION_STATION_TABLE_H_
#define TAVIX_RT_STATION_STATION_TABLE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"
#include "rt/rdd/dbf_header.h"

namespace tavix::rt::station {

// The table, its alias, and the log file in its directory beside the data.
inline constexpr std::string_view kStationTable = "inoutlog.dbf";
inline constexpr std::string_view kStationAlias = "INOUTLOG";
inline constexpr std::string_view kLogDirectory = "log/";
inline constexpr std::string_view kLogFile = "INOUTLOG.LOG";
// The marker file whose presence makes the station "L".
inline constexpr std::string_view kLocalMarker = "LOCAL";

// Field names and widths.
inline constexpr std::string_view kIdField = "ID";
inline constexpr std::string_view kStatField = "STAT";
inline constexpr std::string_view kUserField = "USERNAME";
inline constexpr std::string_view kHostField = "HOSTNAME";
inline constexpr int kIdWidth = 12;
inline constexpr int kUserWidth = 20;
inline constexpr int kHostWidth = 30;

// The four fields, in order: ID C(12), STAT C(1), USERNAME C(20), HOSTNAME C(30).
std::vector<rdd::FieldSpec> StationFields();

// A station's status (the STAT field).
namespace stat {
inline constexpr char kUnknown = ' ';     // known, no status yet
inline constexpr char kNotRunning = 'N';  // ended normally, or never started
inline constexpr char kRunning = 'L';
inline constexpr char kError = 'E';    // a start found it still marked running
inline constexpr char kForced = 'F';   // restarted by force
inline constexpr char kCopying = 'C';  // backup copy in progress
}  // namespace stat

// The first character of a STAT value, blank when it is empty.
char StatusOf(std::string_view stat);

// The own record at a start (INLOG): the status it takes (nullopt: it keeps its own) and
// whether the start is clean. "N" and blank become "L"; "L" (still marked running) becomes
// "E"; "C" and "F" stay and the start is not clean; "E" and anything else stay.
struct StartStep {
  std::optional<char> to;
  bool clean = true;
};
StartStep AtStart(char own);

// The own record at an end (OUTLOG), given the number of stations not in "N" (this one
// included): a running station stops, after the backup check when it is the only one not in
// "N"; any other status is only noted in the log.
enum class EndStep {
  kStop,
  kBackupCheckThenStop,
  kNoteForced,
  kNoteBackupUnfinished,
  kNoteNotRunning
};
EndStep AtEnd(char own, int not_stopped);

// A record at CLEARLOG: "N" (nullopt: unchanged). The own record keeps "L"; every other status,
// and every other station, becomes "N".
std::optional<char> AtClear(bool own, char status);

// Reads an environment variable (tests give their own).
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
// The process environment.
EnvLookup ProcessEnvironment();

// The computer name, trimmed and in upper case, cut to the HOSTNAME field's width so that it
// compares equal to what is stored: COMPUTERNAME, else HOSTNAME, else the system's node name
// (`node_name`, asked only when needed).
std::string ComputerName(const EnvLookup& env, const std::function<std::string()>& node_name);

// The user name as the environment gives it: USERNAME, else USER, else the login name of the
// password database (`login_name`, asked only when needed).
std::string UserName(const EnvLookup& env, const std::function<std::string()>& login_name);

// The identifier of a station appended as record `recno`: "R" and the number in three digits
// (R007) up to 999, then in as many digits as it has (R1000). An identifier `in_use` answers
// true for is passed over for the next number. nullopt when none fits the ID field.
std::optional<std::string> NumberedId(uint64_t recno,
                                      const std::function<bool(std::string_view)>& in_use);

// One line of the event log, without its CR LF: date, time, user, " statid:" and the station's
// identifier, " id:" and the record's identifier (as the caller gives it), and the message.
std::string LogLine(std::string_view date, std::string_view time, std::string_view user,
                    std::string_view station, std::string_view record_id, std::string_view message);

// Makes the station table `name` with its four fields unless a file of that name exists; never
// replaces one. The new table is written under a temporary name beside it, forced to the disk
// and renamed into place only while the name is free, so that two stations making it at once
// both end with the same table and a station that already appended to it keeps its record.
base::Status MakeStationTableIfMissing(os::FileSystem& fs, std::string_view name);

}  // namespace tavix::rt::station

#endif  // TAVIX_RT_STATION_STATION_TABLE_H_
