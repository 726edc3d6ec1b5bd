// The opportunistic-lock test of the Network menu (OPLOCK): two workstations append and write
// 1000 records each into one shared table of the current directory at the same time, with a
// commit after every field, and each keeps its timing in a results table that stays on disk.
// The first to start is the master (it creates the tables and waits), the second the slave
// (it finds the load table held open, so that it cannot delete it, and gives the start).
#ifndef TAVIX_APP_OPLOCK_H_
#define TAVIX_APP_OPLOCK_H_

#include "rt/os/clock.h"

namespace tavix::app {

// Runs the test in its monitor window and waits for a key at the end. Only the test's own
// files are touched: netPerf.dbf, its index netperf.ntx and the results netPerf2.dbf; a file of
// one of those names with another structure or key is reported and left alone, and the test
// does not run. Restores the exclusive-open setting; every work area is closed. Returns true.
bool OPLOCK();

// Seconds from `start` to `end`: the difference of their seconds since midnight (with
// hundredths) plus a day for every midnight between their dates, so that a run across
// midnight counts right. A clock that went back gives 0.
double ElapsedSeconds(const rt::os::LocalDateTime& start, const rt::os::LocalDateTime& end);

}  // namespace tavix::app

#endif  // TAVIX_APP_OPLOCK_H_
