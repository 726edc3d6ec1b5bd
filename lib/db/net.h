// Opening tables, locking and appending on shared drives: the routines every command uses to
// get at a table while other workstations use it. Each one retries against the other
// workstations within a time-out given in seconds (0 = no limit); a wait between attempts is a
// keyboard wait that a key ends early and swallows. All of them act on the current work area.
//
// Which failures are retried: an open refused because another workstation holds the file
// (sharing violation) and an append refused because the new record is locked elsewhere reach
// the error handler, which sets the network-error flag (NETERR) and lets the operation fail
// with its default; these routines retry exactly those. Any other failure (a missing file, a
// damaged header, an I/O error) is the error handler's business; when the handler lets the
// program go on, the routine gives up at once and reports false.
#ifndef TAVIX_LIB_DB_NET_H_
#define TAVIX_LIB_DB_NET_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::lib::db {

// Opens `file` (the driver adds ".dbf" when it has no extension, and opens the memo file),
// shared unless `exclusive`, in the lowest free work area when `new_area` is true, else in the
// current area after closing what is there. The alias is `alias` when given, else the file's
// name without its directory; either way cut at its first "." ("CLIENTI.DBF" gives CLIENTI).
// Attempts once a second while the open is refused by a sharing conflict, until `timeout` seconds
// are used up (0: forever): a time-out of 5 makes five attempts. Returns true when the table is
// open; false after the last refused attempt, or at once after any other failure the handler
// defaulted.
bool NET_USE(std::string_view file, bool exclusive, double timeout,
             std::optional<std::string_view> alias = std::nullopt, bool new_area = false);

// With `ok`: NET_USE(file, exclusive, 5, alias) with the alias defaulting to the name after the
// last backslash. When that fails, appends "ACCESSO NEGATO AL FILE:" + file to the text file
// `error` of the current directory, shows the alert "ACCESSO NEGATO AL FILE:" + file +
// ";doserror:" + the last OS error code in 3 characters, and returns false. Without `ok`
// returns false and does nothing.
bool USENET(bool ok, std::string_view file, bool exclusive = false,
            std::optional<std::string_view> alias = std::nullopt);

// USENET with every argument given by the caller.
bool USEDBF(bool ok, std::string_view file, bool exclusive, std::string_view alias);

// Locks the whole table: one attempt at once, then one every 0.5 s until `timeout` seconds are
// used up (time-out 1: three attempts 0.5 s apart). True when locked.
bool FIL_LOCK(double timeout);

// Locks the current record keeping the area's other record locks: false at once at end of
// file; otherwise an attempt at once, then attempts each followed by a 0.5 s wait until
// `timeout` is used up (time-out 1: three attempts, the first two back to back).
bool REC_LOCK(double timeout);

// Appends a blank record, which becomes current and locked (the driver releases the area's
// other record locks). Attempts as REC_LOCK does while the append lock is refused. True when
// the record was appended; false when the time-out ran out, or at once after a failure other
// than the append lock that the handler defaulted.
bool ADD_REC(double timeout);

// Removes every record of the current table when its alias is `alias` (letter case and
// trailing blanks ignored; the table must be open exclusively, else the driver's error is
// raised) and returns true. Otherwise shows "Impossibile Azzerare e ricostruire " + alias and
// returns false.
bool DBFZAP(std::string_view alias);

// Called before every attempt of NET_USE, FIL_LOCK, REC_LOCK and ADD_REC with the routine's
// name: lets tests and diagnostics count and time the attempts. Returns the previous observer;
// an empty function removes it.
using AttemptObserver = std::function<void(std::string_view routine)>;
AttemptObserver SetAttemptObserver(AttemptObserver observer);

}  // namespace tavix::lib::db

#endif  // TAVIX_LIB_DB_NET_H_
