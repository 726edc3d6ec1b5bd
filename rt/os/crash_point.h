// A seam for crash tests. Every call through which the POSIX file system changes a file or a
// directory (a write, a truncation, a sync of a file or a directory, a creation, a rename, a
// deletion) first passes one counting point. Armed with n, the n-th of those calls from then
// on ends the process with SIGKILL just before it is made, as a kill at that instant would;
// unarmed (the default) the point only counts. The in-memory file system does not pass it.
#ifndef TAVIX_RT_OS_CRASH_POINT_H_
#define TAVIX_RT_OS_CRASH_POINT_H_

#include <cstdint>
#include <string>

namespace tavix::rt::os {

// What a call passing the point does, as one letter.
enum class CrashPointKind : char {
  kWrite = 'w',
  kTruncate = 't',
  kSync = 's',           // a file's data to the disk
  kSyncDirectory = 'd',  // a directory's entries to the disk
  kCreate = 'c',         // a file created, or emptied by its open
  kRename = 'r',
  kDelete = 'x',
  kMakeDir = 'm',
};

// Restarts the count at 0 and arms the point for the n-th call (0: disarmed). With
// `record_kinds` the kind of every call from now on is kept for CrashPointKinds().
void ArmCrashPoint(uint64_t n, bool record_kinds = false);

// The calls counted since the last ArmCrashPoint (or since the process started).
uint64_t CrashPointCount();

// One CrashPointKind letter per call recorded since ArmCrashPoint(n, true).
std::string CrashPointKinds();

// Crash tests: syncs still pass the point but return at once, without waiting for the disk
// (a killed process loses nothing that a sync keeps; only a power loss does).
void SkipSyncsForCrashTests(bool skip);

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_CRASH_POINT_H_
