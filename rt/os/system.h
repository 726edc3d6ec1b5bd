// System queries: network file systems, the mount table, disk space, available memory, the
// open-file limit, the processor's description, this process's peak memory.
#ifndef TAVIX_RT_OS_SYSTEM_H_
#define TAVIX_RT_OS_SYSTEM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rt/base/status.h"

namespace tavix::rt::os {

// NETDISK: true when the xBase name `name` ("" for the current directory) lives on a network
// file system: NFS, SMB/CIFS (SMB2/3 included), AFS, Ceph, 9P, Coda. FUSE mounts report
// false: their transport cannot be told.
base::Result<bool> IsNetworkPath(std::string_view name);

// One mounted file system as the mount table lists it.
struct MountEntry {
  std::string source;       // what is mounted: "//server/share", "host:/export", "/dev/sda1"
  std::string mount_point;  // where, as a host path
  std::string type;         // "ext4", "nfs4", "cifs", "fuse.sshfs" ...
  bool network = false;     // IsNetworkFileSystemType(type)
};

// Whether a mount table type names a file system reached over the network: NFS, SMB/CIFS,
// sshfs and the other FUSE network clients, AFS, Ceph, 9P, GlusterFS, Lustre, Coda, NCP,
// WebDAV.
bool IsNetworkFileSystemType(std::string_view type);

// The entry of `mounts` (mount table text: one mount a line, "source point type options ...",
// blanks inside a field written as \040) that holds `host_path` (absolute, links resolved):
// the longest mount point that contains it, the last one listed when a point is mounted over.
// nullopt when no entry holds it. Pure.
std::optional<MountEntry> MountHolding(std::string_view mounts, std::string_view host_path);

// The mounted file system that holds the xBase name `name` ("" for the current directory),
// from the running system's mount table.
base::Result<MountEntry> FileSystemOf(std::string_view name);

// Size and free space of a file system, in bytes; free is what an unprivileged user may fill.
struct DiskSpace {
  uint64_t total = 0;
  uint64_t free = 0;
};

// The size and free space of the file system holding the xBase name `name` ("" for the
// current directory).
// A stand-in disk for tests: when the environment variable TAVIX_TEST_DISK holds
// "TOTAL:FREE" (bytes), every query reports TOTAL as the size and, as the free space, FREE less
// the bytes of the regular files now in the queried directory (`name` itself when it is a
// directory, else the directory holding it), so that what a test writes there uses it up.
base::Result<DiskSpace> QueryDiskSpace(std::string_view name);

// Makes `host_path` this process's current directory (tavix-db works on a directory given
// on its command line as the program works in the one it starts in). kNotFound when it is
// not a directory that can be entered.
base::Status SetProcessDirectory(const std::string& host_path);

// ALLOFREE: the physical memory available to programs, in KiB (bytes / 1024, rounded
// down): the kernel's estimate of available memory, or free memory when it gives none.
int64_t AvailableMemoryKb();

// FILESMAX: the process's limit of open files (the soft limit), -1 when there is none.
int64_t OpenFilesLimit();

// The processor's description as the system names it ("Intel(R) Core(TM) i5-8250U CPU @
// 1.60GHz"), nullopt when it gives none.
std::optional<std::string> ProcessorDescription();
// The description in the text of /proc/cpuinfo: the first "model name" (x86 and others), else
// the first "cpu model", "Processor" or "cpu" line's value, blanks trimmed. Pure.
std::optional<std::string> ProcessorDescriptionIn(std::string_view cpuinfo);

// The most memory this process has held resident so far, in KiB (-1 when unknown).
int64_t PeakMemoryKb();

// This process's id (a name no other running process uses for its temporary files).
int64_t ProcessId();
// A name for a scratch file of this process in the system's temporary directory (TMPDIR, else
// /tmp): `stem`, the process id and `suffix` ("/tmp/tavix-check-4242.tmp"). No two running
// processes get the same name for the same stem.
std::string ProcessScratchName(std::string_view stem, std::string_view suffix);

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_SYSTEM_H_
