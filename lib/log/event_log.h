// The registry of the workstations that use the data directory (the station table
// INOUTLOG.DBF in the current directory) and the text event log log/INOUTLOG.LOG. A start
// (INLOG) marks the station running and reports stations in trouble; an end (OUTLOG) marks it
// ended and, when it was the last one running, offers the backup. Every operation holds the
// station table exclusively while it works, so stations take turns and need no record locks.
// The program's error handler calls OUTLOG before the program ends after a fatal error.
#ifndef TAVIX_LIB_LOG_EVENT_LOG_H_
#define TAVIX_LIB_LOG_EVENT_LOG_H_

#include <optional>
#include <string>
#include <string_view>

namespace tavix::lib::log {

// What a run remembers about its station, decided at first need and kept for the run.
struct StationRun {
  std::string identifier;                   // STATID's, trimmed and upper case; "" = undecided
  std::string user;                         // the user name, read when the identifier is decided
  std::optional<std::string> start_status;  // the own status INLOG found (nullopt before INLOG)
  bool log_dir_announced = false;           // LOGDIR's alert has been shown
};

// The run's remembered state.
const StationRun& CurrentStationRun();
// Forgets everything remembered (a test starting a new run).
void ResetStationRun();

// The station identifier, decided at the first call that succeeds: "L" when a file LOCAL is
// in the current directory; else STAT_ID (trimmed, upper case); else the record of this
// computer in the station table, found by its name (COMPUTERNAME, else HOSTNAME, else the
// system's node name) or appended as "R" + its number (R001 .. R999, then R1000 ... never one
// in use) in status "N". The user name (USERNAME, else USER, else the password database) is
// remembered with it. When the identifier came from the table in this call it is returned as
// stored (12 characters); "" when the table could not be opened (the next call tries again).
// When a new computer cannot be recorded, the alert "ERRORE IRREVERSIBILE;..." and the
// program ends.
std::string STATID();

// Opens the station table exclusively in a free work area, alias INOUTLOG, making it first
// when missing; true at once when the alias is already open. Each attempt (NET_USE, five
// tries a second apart) runs under an error trap; a refusal asks "ACCESSO NEGATO AL FILE
// INOUTLOG:..." (Si retries), any other fault "IMPOSSIBILE COLLEGARSI;..." (No gives up).
bool IOLOPEN();

// Closes the station table; "ERRORE: inoutlog non aperto!" when it is not open. The emptied
// work area stays selected.
void IOLCLOSE();

// The log directory ("log/" under the current directory); the first call of a run names it in
// an alert.
std::string LOGDIR();

// Appends a line to INOUTLOG.LOG in the log directory: date, time, the remembered user and
// identifier, `record_id` as given and `message`. A missing log directory loses the line
// silently.
void LOGAPPE(std::string_view record_id, std::string_view message);

// On the station table's current record: when its STAT is `before` (or `before` is empty)
// sets STAT to `after` and USERNAME to the remembered user, forced to the disk; otherwise
// shows and logs "swapid: invalid befval for:..." and changes nothing.
void SWAPSTAT(std::string_view before, std::string_view after);

// The number of stations of the station table whose status is not "N".
int CONTALOGSTN();

// Registers the start of the program on this station. False when the own record showed a
// station already running ("E" now), a backup not finished ("C") or a forced restart ("F").
bool INLOG();

// Registers the end of the program on this station: "L" becomes "N" (after the backup offer
// when no other station is marked anything but "N"); other statuses are logged. False.
bool OUTLOG();

// Sets every other station to "N", and the own one too unless it is running. False.
bool CLEARLOG();

// "Normale" when INLOG found this station in "N" or "L", otherwise "Errore".
std::string MYSTAT();

}  // namespace tavix::lib::log

#endif  // TAVIX_LIB_LOG_EVENT_LOG_H_
