// The backup of the data files as the operator sees it: the offer when the last backup is
// old, the progress window, the index files of the backup directory deleted, the summary.
// The steps themselves are rt/backup's; the copy counter and the backup directory live for
// the run.
#ifndef TAVIX_LIB_LOG_BACKUP_H_
#define TAVIX_LIB_LOG_BACKUP_H_

#include <string>
#include <string_view>

#include "lib/win/window.h"

namespace tavix::lib::log {

// When the last backup (the date of backup.log) is older than 7 days, or there is none, asks
// whether to back up now ("Annulla" / "Backup") and runs STARTBACKUP on "Backup". True.
bool TESTBACKUP(std::string_view record_id, std::string_view station);

// Runs the backup of the current directory in the window "Attendere copia in corso": the
// summary after it, or the alert "ATTENZIONE: il backup è terminato in errore" when any
// needed copy was not made. True.
bool STARTBACKUP(std::string_view record_id, std::string_view station);

// Compares the file `name` of the current directory with its copy and copies it when newer
// (COPIALO), or logs that no copy was needed. False only when a needed copy failed.
bool CHKUPD(win::WindowRecord& w, std::string_view name);

// Copies `name` to the backup directory, shows and logs the outcome. False when the copy was
// not made (true, showing nothing, when the file does not exist).
bool COPIALO(win::WindowRecord& w, std::string_view name);

// Deletes every index file of the directory `dir` (ending in a separator), in the window
// "Attendere cancellazione indici:"; an index that cannot be deleted is named in an alert.
void DELINDICI(std::string_view dir);

// The backup directory (a host path ending in "/"), decided at the first call of the run:
// TAVIX_BACKUP, or the default under the data home, which the first call names in an alert.
std::string TRGPATH();

// The error code of the last low-level file operation, 0 when it succeeded.
int ERRORCODE();

// The files copied by the backups of this run.
int BackupCopyCount();

// Forgets the decided backup directory and the count (a test starting a new "run").
void ResetBackupRun();

}  // namespace tavix::lib::log

#endif  // TAVIX_LIB_LOG_BACKUP_H_
