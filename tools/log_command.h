// tavix-db log: the station table and the end of the event log of a data directory, read
// without disturbing the stations that use them.
#ifndef TAVIX_TOOLS_LOG_COMMAND_H_
#define TAVIX_TOOLS_LOG_COMMAND_H_

#include <ostream>

#include "tools/commands.h"

namespace tavix::tools {

// log DIR [--lines N]: prints every station of DIR's INOUTLOG.DBF (identifier, status with its
// meaning, user, computer; deleted records marked), then the last N lines (default 20) of
// log/INOUTLOG.LOG, in UTF-8 when the locale is a UTF-8 one. The table is read in shared
// use; while a station holds it exclusively (a start, an end, a backup) the open is retried
// for about two seconds, then the command says so and gives up. Exit code 0; 2 for usage
// errors, a DIR that is not a directory, and a station table that is missing, held by a
// station or unreadable, and a log that exists but cannot be read (after the stations). A
// missing log is said in the output and is no error (the log directory is made by hand).
int ShowStationLog(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_LOG_COMMAND_H_
