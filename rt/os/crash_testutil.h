// Crash tests: an operation run in a copy of this process (fork, no exec) that is killed with
// SIGKILL just before its n-th changing file call (rt/os/crash_point.h), as a kill at that
// instant would. The parent then looks at what the files hold. The parent must have no file
// open through rt/os while the child runs (the copy would share its share-mode locks).
#ifndef TAVIX_RT_OS_CRASH_TESTUTIL_H_
#define TAVIX_RT_OS_CRASH_TESTUTIL_H_

#include <cstdint>
#include <functional>
#include <string>

#include "rt/base/status.h"

namespace tavix::rt::os {

struct CrashRun {
  bool killed = false;    // ended by the armed call
  int exit_code = -1;     // body's result, when it ran to its end
  uint64_t calls = 0;     // changing calls made, when it ran to its end
  std::string kinds;      // their kinds (crash_point.h), when asked for
  uint64_t progress = 0;  // the last value the child gave ReportCrashProgress()
};

// Runs `body` in a child armed to die at its `kill_at`-th changing call (0: never), with syncs
// skipped (a kill loses nothing they keep). `record_kinds` brings back the kinds of the calls.
base::Result<CrashRun> RunUntilCrash(uint64_t kill_at, const std::function<int()>& body,
                                     bool record_kinds = false);

// In the child: how far it has got (records committed, say), for the parent to check against.
void ReportCrashProgress(uint64_t value);

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_CRASH_TESTUTIL_H_
