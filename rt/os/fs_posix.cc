// The POSIX FileSystem: names, directories, deletes and renames. Opens go through the
// process-wide open-file table of file_posix.cc.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "rt/os/env.h"
#include "rt/os/os_error.h"
#include "rt/os/posix_internal.h"
#include "rt/os/site_settings.h"

namespace tavix::rt::os {
namespace {

using base::Result;
using base::Status;
using posix_internal::PathError;
namespace dos = base::dos;

// Builds the FileInfo that StatHost and ListHost return. Size is reported only for regular files
// and is 0 for anything else. A file counts as read-only only when no write bit is set for user,
// group or others, so mode 0444 is read-only and 0644 is not. Anything that is neither a regular
// file nor a directory is marked special.
FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  info.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  info.directory = S_ISDIR(st.st_mode);
  info.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  info.special = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  return info;
}

// Refuses with DOS 32 when anyone holds `path` open: this process (its open-file table) or
// another one (a non-blocking exclusive flock on a fresh descriptor cannot be had while any
// share-mode flock is held). On success *probe_fd keeps that flock until the caller has
// deleted or renamed the file, so nobody can open it in between; the caller closes it.
Status RefuseWhenOpen(const std::string& path, const struct stat& st, int* probe_fd) {
  *probe_fd = -1;
  // The check uses device and inode, so the file is caught under any spelling or hard link by
  // which this process opened it.
  if (posix_internal::IsOpenInProcess(static_cast<uint64_t>(st.st_dev),
                                      static_cast<uint64_t>(st.st_ino))) {
    return StatusFromDosCode(dos::kSharingViolation, "file is open in this program", path);
  }
  // Only regular files are probed with flock; a directory or special file passes straight on to
  // the OS call.
  if (!S_ISREG(st.st_mode)) {
    return Status::Ok();
  }
  // This process has no descriptor of the file, so closing the probe drops no lock of ours.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return Status::Ok();  // unreadable to us: the OS call itself decides
  }
  // Only EWOULDBLOCK means that another holder exists. A flock that fails for any other reason
  // still lets the probe descriptor be kept and the operation go ahead.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return StatusFromDosCode(dos::kSharingViolation, "file is open in another program", path);
  }
  *probe_fd = fd;
  return Status::Ok();
}

class PosixFileSystem final : public FileSystem {
 public:
  // Uses a 4096-byte buffer. When getcwd fails, for example because the path is longer than that,
  // "." is returned rather than an error. On success the string is cut at the first NUL.
  std::string CurrentDirectory() override {
    std::string buf(4096, '\0');
    if (::getcwd(buf.data(), buf.size()) == nullptr) {
      return ".";
    }
    buf.resize(buf.find('\0'));
    return buf;
  }

 protected:
  Result<std::unique_ptr<File>> OpenHost(const std::string& path,
                                         const OpenOptions& options) override {
    return posix_internal::OpenFile(path, options);
  }

  Result<FileInfo> StatHost(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      return PathError(errno, "stat", path);
    }
    return InfoOf(st);
  }

  Result<std::vector<HostEntry>> ListHost(const std::string& dir) override {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
      // A missing directory is reported as ENOTDIR rather than ENOENT, so it reads as a bad path
      // and not as a missing file.
      return PathError(errno == ENOENT ? ENOTDIR : errno, "list", dir);
    }
    std::vector<HostEntry> out;
    while (struct dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      struct stat st;
      // fstatat with flags 0 follows symbolic links, so a link is listed with its target's
      // information.
      if (name == "." || name == ".." || ::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) {
        continue;  // a dangling link or an entry removed meanwhile is not listed
      }
      out.push_back({std::move(name), InfoOf(st)});
    }
    ::closedir(d);
    return out;
  }

  // Stat first, so a missing name gives the OS error and a directory gives 5 before any lock is
  // tried. Then the open check runs, then the unlink, and only after the unlink is the probe
  // closed, so the file cannot be opened by anyone in between.
  Status DeleteHost(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      return PathError(errno, "delete", path);
    }
    if (S_ISDIR(st.st_mode)) {
      return StatusFromDosCode(dos::kAccessDenied, "is a directory", path);
    }
    int probe = -1;
    TAVIX_RETURN_IF_ERROR(RefuseWhenOpen(path, st, &probe));
    posix_internal::PassCrashPoint(CrashPointKind::kDelete);
    Status s = ::unlink(path.c_str()) == 0 ? Status::Ok() : PathError(errno, "delete", path);
    if (probe >= 0) {
      ::close(probe);
    }
    return s;
  }

  // A target that exists and is a different inode is refused with 80. A target that is the same
  // inode (a case variant of the source, or a hard link) is let through to rename. Failures of the
  // rename call are reported against the target name.
  Status RenameHost(const std::string& from, const std::string& to) override {
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) {
      return PathError(errno, "rename", from);
    }
    int probe = -1;
    TAVIX_RETURN_IF_ERROR(RefuseWhenOpen(from, st, &probe));
    struct stat target;
    Status s;
    if (::stat(to.c_str(), &target) == 0 &&
        (target.st_dev != st.st_dev || target.st_ino != st.st_ino)) {
      s = StatusFromDosCode(dos::kFileExists, "target exists", to);
    } else {
      posix_internal::PassCrashPoint(CrashPointKind::kRename);
      if (::rename(from.c_str(), to.c_str()) != 0) {
        s = PathError(errno, "rename", to);
      }
    }
    if (probe >= 0) {
      ::close(probe);
    }
    return s;
  }

  // Unlike RenameHost, there is no open check and no exists check, so an existing target is
  // replaced by rename.
  Status ReplaceHost(const std::string& from, const std::string& to) override {
    posix_internal::PassCrashPoint(CrashPointKind::kRename);
    return ::rename(from.c_str(), to.c_str()) == 0 ? Status::Ok() : PathError(errno, "rename", to);
  }

  Status SyncDirectoryHost(const std::string& dir) override {
    return posix_internal::SyncDirectory(dir);
  }

  Status MakeDirHost(const std::string& path) override {
    posix_internal::PassCrashPoint(CrashPointKind::kMakeDir);
    // Mode 0777 is further reduced by the process umask.
    return ::mkdir(path.c_str(), 0777) == 0 ? Status::Ok()
                                            : PathError(errno, "make directory", path);
  }

  // UTIME_OMIT leaves the access time untouched; only the modification time is set.
  Status SetModifiedTimeHost(const std::string& path, int64_t mtime_ns) override {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(mtime_ns / 1'000'000'000);
    times[1].tv_nsec = static_cast<long>(mtime_ns % 1'000'000'000);
    // Division truncates toward zero, so a negative value leaves a negative remainder. For
    // example, -1 ns gives 0 s and -1 ns, normalised here to -1 s and 999,999,999 ns.
    if (times[1].tv_nsec < 0) {
      times[1].tv_sec -= 1;
      times[1].tv_nsec += 1'000'000'000;
    }
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0
               ? Status::Ok()
               : PathError(errno, "set modification time", path);
  }

  Result<uint64_t> DiskFreeHost(const std::string& path) override {
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) != 0) {
      return PathError(errno, "free space", path);
    }
    // Uses f_bavail, the blocks open to unprivileged users, times the fragment size. The product
    // is done in 64 bits so that large disks do not wrap.
    return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
  }

  std::optional<std::string> DriveDirectory(char letter) override {
    // The letter is appended as given, so 'C' looks up "TAVIX_DRIVE_C".
    return SiteSetting(std::string("TAVIX_DRIVE_") + letter);
  }
};

}  // namespace

FileSystem& DefaultFileSystem() {
  // The object is allocated once and never deleted, so it stays usable even from other objects'
  // static destructors.
  static PosixFileSystem* fs = new PosixFileSystem;
  return *fs;
}

}  // namespace tavix::rt::os
