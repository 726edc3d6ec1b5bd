// tavix-db backup: the backup of a data directory without the program's screens (for cron or
// a systemd timer), the same steps as the program's (rt/backup/backup.h).
#ifndef TAVIX_TOOLS_BACKUP_COMMAND_H_
#define TAVIX_TOOLS_BACKUP_COMMAND_H_

#include <ostream>

#include "tools/commands.h"

namespace tavix::tools {

// backup DIR [--to BACKUPDIR]: backs up the tables and memo files of DIR that changed since
// their last copy into BACKUPDIR (default: TAVIX_BACKUP, else the directory under the data
// home), deletes the index files there, and prints the lines of backup.log as they are
// written (in UTF-8 when the locale is a UTF-8 one); why a file was not copied, and an index
// that stays, go to `err`. Exit code 0 when every file was copied or needed no copy, 1 when
// any was not copied, 2 for usage errors and a DIR that is not a directory.
int BackupDirectory(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_BACKUP_COMMAND_H_
