// System queries through statfs, /proc/meminfo, sysconf and getrlimit.
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rt/os/file.h"
#include "rt/os/os_error.h"
#include "rt/os/system.h"

namespace tavix::rt::os {
namespace {

// statfs f_type values of network file systems (from the kernel's magic numbers).
constexpr uint64_t kNetworkMagics[] = {
    0x6969,      // NFS
    0x517B,      // SMB (smbfs)
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2/3 (smb3)
    0x5346414F,  // AFS (OpenAFS)
    0x6B414653,  // AFS (kAFS)
    0x00C36400,  // Ceph
    0x01021997,  // 9P
    0x73757245,  // Coda
    0x564C,      // NCP (NetWare)
};

}  // namespace

base::Result<bool> IsNetworkPath(std::string_view name) {
  std::string path = DefaultFileSystem().HostPath(name);
  struct statfs fs;
  if (::statfs(path.empty() ? "." : path.c_str(), &fs) != 0) {
    return StatusFromErrno(errno, "file system type", path);
  }
  auto magic = static_cast<uint64_t>(static_cast<uint32_t>(fs.f_type));
  for (uint64_t m : kNetworkMagics) {
    if (magic == m) {
      return true;
    }
  }
  return false;
}

int64_t AvailableMemoryKb() {
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof(line), f) != nullptr) {
      if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
        break;
      }
    }
    std::fclose(f);
    if (kb >= 0) {
      return kb;
    }
  }
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages < 0 || page_size < 0) {
    return 0;
  }
  return static_cast<int64_t>(pages) * page_size / 1024;
}

int64_t OpenFilesLimit() {
  struct rlimit rl;
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) {
    return -1;
  }
  return static_cast<int64_t>(rl.rlim_cur);
}

int64_t PeakMemoryKb() {
  struct rusage usage;
  if (::getrusage(RUSAGE_SELF, &usage) != 0) {
    return -1;
  }
  return static_cast<int64_t>(usage.ru_maxrss);  // Linux reports KiB
}

}  // namespace tavix::rt::os
