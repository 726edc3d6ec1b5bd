// System queries through statfs, statvfs, the mount table, /proc/meminfo, /proc/cpuinfo,
// sysconf and getrlimit.
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rt/os/env.h"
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

// The whole of a small system file ("" when it cannot be read).
std::string ReadSystemFile(const char* path) {
  // Reads until fread yields nothing, which also works for /proc files that report a size of 0. A
  // read error just ends the text early.
  std::string text;
  if (std::FILE* f = std::fopen(path, "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
      text.append(buf, n);
    }
    std::fclose(f);
  }
  return text;
}

// The stand-in disk of TAVIX_TEST_DISK ("TOTAL:FREE"), when it is set.
std::optional<DiskSpace> StandInDisk() {
  // Both numbers are decimal; for example, "1000000:4096" gives a total of 1000000 and free space
  // of 4096. A value without ':' right after the first number is ignored, and the real disk is
  // queried. The free part is not checked, so an empty or non-numeric one gives 0.
  const std::optional<std::string> v = GetEnv("TAVIX_TEST_DISK");
  if (!v) {
    return std::nullopt;
  }
  char* end = nullptr;
  const unsigned long long total = std::strtoull(v->c_str(), &end, 10);
  if (end == nullptr || *end != ':') {
    return std::nullopt;
  }
  const unsigned long long free = std::strtoull(end + 1, nullptr, 10);
  return DiskSpace{total, free};
}

// The stand-in's free space: its figure less the bytes of the files in the queried directory.
base::Result<DiskSpace> StandInSpace(DiskSpace disk, std::string_view name) {
  // A name that is not an existing directory is cut back to the part before its last '/' or '\\',
  // or to "" (the current directory) when it has neither. Subdirectories count 0. For example,
  // free 4096 with files of 1000 and 500 bytes reports 2596, and the result stops at 0 rather than
  // wrapping.
  FileSystem& fs = DefaultFileSystem();
  std::string dir(name);
  base::Result<FileInfo> info = fs.Stat(name);
  if (!name.empty() && (!info.ok() || !info->directory)) {
    const size_t cut = dir.find_last_of("/\\");
    dir = cut == std::string::npos ? std::string() : dir.substr(0, cut);
  }
  TAVIX_ASSIGN_OR_RETURN(std::vector<HostEntry> entries, fs.ListDir(dir));
  uint64_t used = 0;
  for (const HostEntry& e : entries) {
    used += e.info.directory ? 0 : e.info.size;
  }
  disk.free = disk.free > used ? disk.free - used : 0;
  return disk;
}

}  // namespace

// An empty host path means the current directory. Casting f_type through uint32_t makes a
// negative, sign-extended value match its 32-bit table entry.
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

// realpath resolves links so the path can match the mount table's points. /etc/mtab is read only
// when /proc/self/mounts gives no text, and no match gives kNotFound with the DOS path-not-found
// code.
base::Result<MountEntry> FileSystemOf(std::string_view name) {
  const std::string path = DefaultFileSystem().HostPath(name);
  char resolved[PATH_MAX];
  if (::realpath(path.empty() ? "." : path.c_str(), resolved) == nullptr) {
    return StatusFromErrno(errno, "file system", path);
  }
  std::string mounts = ReadSystemFile("/proc/self/mounts");
  if (mounts.empty()) {
    mounts = ReadSystemFile("/etc/mtab");
  }
  std::optional<MountEntry> entry = MountHolding(mounts, resolved);
  if (!entry) {
    return base::Status::Error(base::ErrorKind::kNotFound, "no mount holds it", resolved,
                               base::dos::kPathNotFound);
  }
  return *entry;
}

base::Result<DiskSpace> QueryDiskSpace(std::string_view name) {
  if (std::optional<DiskSpace> stand_in = StandInDisk()) {
    return StandInSpace(*stand_in, name);
  }
  std::string path = DefaultFileSystem().HostPath(name);
  struct statvfs vfs;
  if (::statvfs(path.empty() ? "." : path.c_str(), &vfs) != 0) {
    return StatusFromErrno(errno, "disk space", path);
  }
  return DiskSpace{static_cast<uint64_t>(vfs.f_blocks) * static_cast<uint64_t>(vfs.f_frsize),
                   static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize)};
}

std::optional<std::string> ProcessorDescription() {
  return ProcessorDescriptionIn(ReadSystemFile("/proc/cpuinfo"));
}

// Takes the first MemAvailable line of /proc/meminfo. Without one, it falls back to available
// pages times page size, so 1000 pages of 4096 bytes give 4000 KiB. It returns 0 when sysconf
// fails.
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
  // An unlimited soft limit maps to -1, the same as a getrlimit failure.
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

int64_t ProcessId() { return static_cast<int64_t>(::getpid()); }

base::Status SetProcessDirectory(const std::string& host_path) {
  if (::chdir(host_path.c_str()) != 0) {
    return StatusFromErrno(errno, "chdir", host_path);
  }
  return base::Status::Ok();
}

// For example, TMPDIR "/var/tmp", stem "tavix-check", suffix ".tmp" and pid 4242 give
// "/var/tmp/tavix-check-4242.tmp". An empty or unset TMPDIR means /tmp, and a '/' is added only
// when the directory lacks one.
std::string ProcessScratchName(std::string_view stem, std::string_view suffix) {
  std::string dir = GetEnv("TMPDIR").value_or("");
  if (dir.empty()) {
    dir = "/tmp";
  }
  if (dir.back() != '/') {
    dir += '/';
  }
  return dir + std::string(stem) + "-" + std::to_string(::getpid()) + std::string(suffix);
}

}  // namespace tavix::rt::os
