// tavix-db locks: who holds what on a table right now, asked of the system without taking or
// waiting for any lock, so that it can run while an application hangs on one.
#ifndef TAVIX_TOOLS_LOCKS_COMMAND_H_
#define TAVIX_TOOLS_LOCKS_COMMAND_H_

#include <ostream>

#include "tools/commands.h"

namespace tavix::tools {

// locks TABLE [INDEX ...] [--json]: the opens of TABLE by other processes (exclusive or shared,
// through a flock or the one-byte lock at 0x7FFFFFFF), its file lock, its append lock and its
// record locks, each with the holder's process id and program name where the system gives
// them. The lock offsets are those of the scheme the indexes would choose (the extended one
// when a signature asks for it; the Clipper one without indexes). Record locks one holder took
// on neighbouring records may come merged into a span ("records 4-6"). --json prints one
// object instead:
//   {"table": PATH, "scheme": 1|6,
//    "opens": [{"mode": "exclusive"|"shared", "via": "flock"|"byte", "pid", "program"}],
//    "file_lock": null|{"pid", "program"}, "append_lock": null|{"pid", "program"},
//    "records": [{"record": N, "last": N, "pid", "program"}]}
// with pid and program null where unknown. Exit code 0 when it could look (locks held or
// not); 2 for usage errors and files that cannot be opened.
int ListLocks(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_LOCKS_COMMAND_H_
