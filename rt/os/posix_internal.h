// Shared by the POSIX files of rt/os: the open-file table and small helpers. No OS types.
#ifndef TAVIX_RT_OS_POSIX_INTERNAL_H_
#define TAVIX_RT_OS_POSIX_INTERNAL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rt/base/status.h"
#include "rt/os/crash_point.h"
#include "rt/os/file.h"

namespace tavix::rt::os::posix_internal {

// Opens a host path through the process-wide table (one descriptor set per inode).
base::Result<std::unique_ptr<File>> OpenFile(const std::string& path, const OpenOptions& options);

// True when a File of this process has the file (device, inode) open.
bool IsOpenInProcess(uint64_t device, uint64_t inode);

// The crash tests' counting point (crash_point.h): called just before every call that changes
// a file or a directory.
void PassCrashPoint(CrashPointKind kind);
// Whether syncs return without waiting for the disk (crash tests).
bool SyncsSkipped();

// Forces the entries of directory `dir` to the disk.
base::Status SyncDirectory(const std::string& dir);

// Tests: makes the share-mode lock calls of later opens fail as on a file system without
// flock (flock = false) and without byte-range locks (byte_range = false). (true, true) is
// the real behaviour.
void SimulateShareLockSupport(bool flock, bool byte_range);

// The Status for `err` on `path`; ENOENT becomes DOS 3 when the directory is missing too.
base::Status PathError(int err, std::string_view action, const std::string& path);

}  // namespace tavix::rt::os::posix_internal

#endif  // TAVIX_RT_OS_POSIX_INTERNAL_H_
