// A seam for crash tests. Every call through which the POSIX file system changes a file or a
// directory (a write, a truncation, a sync of a file or a directory, a creation, a rename, a
// deletion) first passes one counting point. Armed with n, the n-th of those calls from then
// on ends the process with SIGKILL just before it is made, as a kill at that instant would;
// unarmed (the default) the point only counts. The in-memory file system does not pass it.
#ifndef TAVIX_RT_OS_CRASH_POINT_H_
#define TAVIX_RT_OS_CRASH_POINT_H_

#include <cstdint>

namespace tavix::rt::os {

// Restarts the count at 0 and arms the point for the n-th call (0: disarmed).
void ArmCrashPoint(uint64_t n);

// The calls counted since the last ArmCrashPoint (or since the process started).
uint64_t CrashPointCount();

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_CRASH_POINT_H_
