// System queries: network file systems, available memory, the open-file limit, this process's
// peak memory.
#ifndef TAVIX_RT_OS_SYSTEM_H_
#define TAVIX_RT_OS_SYSTEM_H_

#include <cstdint>
#include <string_view>

#include "rt/base/status.h"

namespace tavix::rt::os {

// NETDISK: true when the xBase name `name` ("" for the current directory) lives on a network
// file system: NFS, SMB/CIFS (SMB2/3 included), AFS, Ceph, 9P, Coda. FUSE mounts report
// false: their transport cannot be told.
base::Result<bool> IsNetworkPath(std::string_view name);

// ALLOFREE: the physical memory available to programs, in KiB (bytes / 1024, rounded
// down): the kernel's estimate of available memory, or free memory when it gives none.
int64_t AvailableMemoryKb();

// FILESMAX: the process's limit of open files (the soft limit), -1 when there is none.
int64_t OpenFilesLimit();

// The most memory this process has held resident so far, in KiB (-1 when unknown).
int64_t PeakMemoryKb();

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_SYSTEM_H_
