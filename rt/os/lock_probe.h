// Who holds locks on a file, asked of the system without taking any: a look from outside for
// an operator, never a step of the sharing protocol. The file is opened read-only with no
// share lock, the whole-file flocks (the share modes) come from /proc/locks, and the
// byte-range locks from F_OFD_GETLK (F_GETLK where that is missing), which report a
// conflicting lock without acquiring anything; /proc/locks adds every holder of a shared
// range and the holder of an OFD lock, F_GETLK the locks /proc/locks cannot show (those of
// other stations on a network file system).
//
// REQUIRES of the caller: no File of this process is open on the file. A classic fcntl lock
// belongs to the process and dies when any of its descriptors on the file is closed, so the
// probe's own close would drop them (tavix-db locks holds nothing, so it may look).
#ifndef TAVIX_RT_OS_LOCK_PROBE_H_
#define TAVIX_RT_OS_LOCK_PROBE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/lock_ranges.h"

namespace tavix::rt::os {

// A lock someone holds. pid 0: the system does not say (an OFD lock, another station's).
struct HeldLock {
  bool whole_file = false;  // a flock; else the byte range below
  ByteRange range;
  bool exclusive = false;  // a write lock / exclusive flock; else a shared one
  int64_t pid = 0;
};

// The flocks on `host_path` and the byte-range locks that meet one of `windows`, each range
// once per holder /proc/locks names (ranges of the same holder that touch may come merged).
// Ranges are in file offset order, flocks first. Errors: the file cannot be opened or probed.
base::Result<std::vector<HeldLock>> ProbeLocks(const std::string& host_path,
                                               std::span<const ByteRange> windows);

// The held locks a /proc/locks listing names for the inode (device major, minor, inode
// number), each once: waiters ("->"), leases and other files left out. Identical entries of one
// holder are one lock (the listing can show an entry twice, see ProcLocks).
std::vector<HeldLock> HeldLocksInListing(std::string_view listing, unsigned major_no,
                                         unsigned minor_no, uint64_t inode);

// The first `n` bytes of `host_path` (fewer when it is shorter), read with no share lock.
base::Result<std::vector<std::byte>> ReadFileStartUnshared(const std::string& host_path, size_t n);

// The program name of process `pid` (/proc/PID/comm), "" when the system does not say.
std::string ProgramName(int64_t pid);

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_LOCK_PROBE_H_
