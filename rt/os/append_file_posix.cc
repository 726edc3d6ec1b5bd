// POSIX append-only files: O_APPEND, a shared flock for the share mode (as file_posix.cc takes
// it), and a write lock over the whole file (l_len 0: up to any end), waited for.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "rt/os/append_file.h"
#include "rt/os/file.h"
#include "rt/os/os_error.h"
#include "rt/os/posix_internal.h"

namespace tavix::rt::os {

namespace {

using base::Result;
using base::Status;
namespace dos = base::dos;

// Owns the descriptor from Open; the flock and the whole-file write lock stay held as long as it
// stays open.
class PosixAppendFile final : public AppendFile {
 public:
  PosixAppendFile(std::string path, int fd) : AppendFile(std::move(path)), fd_(fd) {}
  ~PosixAppendFile() override { ::close(fd_); }  // drops the lock and the flock

  // Reads the size on each call, so lines other appenders added since the open count.
  Result<uint64_t> Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      return StatusFromErrno(errno, "size", path());
    }
    return static_cast<uint64_t>(st.st_size);
  }

  // pread leaves the file offset alone; reads repeat until `out` is full, EINTR is retried, and a
  // zero read means the end, so a short count happens only there.
  Result<size_t> ReadAt(uint64_t offset, std::span<std::byte> out) override {
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        return StatusFromErrno(errno, "read", path(), offset + done);
      }
      if (n == 0) {
        break;
      }
      done += static_cast<size_t>(n);
    }
    return done;
  }

  // Returning early when the file is no longer than `size` keeps ftruncate from lengthening it
  // with zero bytes.
  Status CutTo(uint64_t size) override {
    TAVIX_ASSIGN_OR_RETURN(uint64_t now, Size());
    if (now <= size) {
      return Status::Ok();
    }
    int rc;
    do {
      rc = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? Status::Ok() : StatusFromErrno(errno, "truncate", path(), size);
  }

  Status Append(std::span<const std::byte> data) override {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      // A write of zero bytes is reported as ENOSPC so the loop cannot spin without progress.
      if (n <= 0) {
        return StatusFromErrno(n == 0 ? ENOSPC : errno, "write", path());
      }
      done += static_cast<size_t>(n);
    }
    return Status::Ok();
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<AppendFile>> AppendFile::Open(std::string_view name) {
  std::string path = DefaultFileSystem().HostPath(name);
  struct stat st;
  // A path that does not exist yet fails stat and skips this check, then is created by the open.
  if (::stat(path.c_str(), &st) == 0 &&
      posix_internal::IsOpenInProcess(static_cast<uint64_t>(st.st_dev),
                                      static_cast<uint64_t>(st.st_ino))) {
    return StatusFromDosCode(dos::kSharingViolation, "file is open in this program", path);
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return posix_internal::PathError(errno, "open", path);
  }
  // Built before the checks below so that each early return closes the descriptor through the
  // destructor.
  auto file = std::make_unique<PosixAppendFile>(path, fd);
  // Non-regular files that the open accepted, such as devices or pipes, are refused here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return StatusFromDosCode(dos::kAccessDenied, "not a regular file", path);
  }
  // A shared non-blocking flock fails with EWOULDBLOCK only against an exclusive one; file systems
  // without flock (EOPNOTSUPP) skip the share check.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno != EOPNOTSUPP) {
    if (errno == EWOULDBLOCK) {
      return StatusFromDosCode(dos::kSharingViolation,
                               "file is open exclusively in another program", path);
    }
    return StatusFromErrno(errno, "share lock", path);
  }
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // F_SETLKW blocks until no other process holds a conflicting lock on the range; a signal
  // interrupting the wait restarts it.
  while (::fcntl(fd, F_SETLKW, &fl) != 0) {
    if (errno != EINTR) {
      return StatusFromErrno(errno, "lock", path);
    }
  }
  return std::unique_ptr<AppendFile>(std::move(file));
}

}  // namespace tavix::rt::os
