// POSIX files. Share modes are whole-file BSD flocks (shared for a shared open, exclusive for
// an exclusive one, never waiting), the convention the other xBase programs on Linux use.
// Record locks are classic fcntl locks, which interoperate with those programs too.
//
// The trap this file is built around: fcntl locks belong to the (process, inode) pair, and
// closing ANY descriptor of the inode drops every lock the process holds on it. So the
// process keeps one set of descriptors per inode, shared by every File opened on it and
// closed only when the last of those Files goes, and a table of the ranges each File holds;
// closing one File unlocks only the bytes no other File of the process still holds.
//
// The flock lives on the first descriptor of the set and its mode never changes: inside the
// process an exclusive open is refused while the file is open at all, and any open is refused
// while it is open exclusively, so the set is either one exclusive open or shared opens only.
//
// Where flock is not supported (EOPNOTSUPP, ENOLCK: some network file systems), the share
// mode falls back to the other convention of those programs: a one-byte fcntl lock at
// 0x7FFFFFFF, a read lock for a shared open and a write lock for an exclusive one. Where
// that fails too, an exclusive open is refused: it would not keep anybody out.
//
// Known limit: on NFS, and on SMB/CIFS mounts from Linux 5.5 on, the kernel emulates flock
// with a byte-range lock over the whole file, so there the share-mode flock of one station
// collides with the record locks of another. Local file systems keep the two apart.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "rt/os/os_error.h"
#include "rt/os/posix_internal.h"

namespace tavix::rt::os {
namespace posix_internal {
namespace {

using base::Result;
using base::Status;
namespace dos = base::dos;

static_assert(sizeof(off_t) == 8, "lock offsets up to 0xFFFFFFFF and beyond need 64-bit off_t");
constexpr uint64_t kMaxOffset = INT64_MAX;

// The byte of the share-mode convention that stands in for flock.
constexpr ByteRange kShareRange{0x7FFFFFFF, 1};

// What the share lock calls do: the real ones, or (tests) ones that fail as on a file
// system without them.
struct ShareLockSupport {
  bool flock = true;
  bool byte_range = true;
};
ShareLockSupport& Support() {
  static ShareLockSupport support;
  return support;
}

bool Unsupported(int err) { return err == EOPNOTSUPP || err == ENOLCK || err == ENOSYS; }

struct InodeKey {
  uint64_t device;
  uint64_t inode;
  friend bool operator<(const InodeKey& a, const InodeKey& b) {
    return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
  }
  friend bool operator==(const InodeKey& a, const InodeKey& b) {
    return a.device == b.device && a.inode == b.inode;
  }
};

InodeKey KeyOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Everything this process has open on one inode.
struct Inode {
  int lock_fd = -1;        // the first descriptor; it carries the share-mode flock
  int rw_fd = -1;          // a read-write descriptor, once one is needed
  std::vector<int> fds;    // every descriptor, closed together when the last File goes
  bool exclusive = false;  // opened exclusively (then it is the only File)
  int open_count = 0;
  LockRangeTable locks;
  int io_fd() const { return rw_fd >= 0 ? rw_fd : lock_fd; }
};

struct OpenTable {
  std::mutex mu;
  std::map<InodeKey, std::unique_ptr<Inode>> inodes;
  Inode* Find(InodeKey key) {
    auto it = inodes.find(key);
    return it == inodes.end() ? nullptr : it->second.get();
  }
};

// Never destroyed: Files may outlive static destruction order.
OpenTable& Table() {
  static OpenTable* table = new OpenTable;
  return *table;
}

int OpenRetry(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Applies one fcntl record-lock operation; returns 0 or the errno.
int SetRecordLock(int fd, short type, ByteRange range, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(range.offset);
  fl.l_len = static_cast<off_t>(range.length);
  while (::fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl) != 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// Gives `in` a read-write descriptor. REQUIRES: the table mutex is held.
Status EnsureWritable(OpenTable& table, Inode* in, InodeKey key, const std::string& path) {
  if (in->rw_fd >= 0) {
    return Status::Ok();
  }
  int fd = OpenRetry(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    return PathError(errno, "open for writing", path);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    Status s = StatusFromErrno(errno, "open for writing", path);
    ::close(fd);  // fstat fails only on a bad descriptor; there is nothing to keep
    return s;
  }
  if (KeyOf(st) == key) {
    in->fds.push_back(fd);
    in->rw_fd = fd;
    return Status::Ok();
  }
  // The name now leads to another file. Closing a descriptor of a file this process has
  // open would drop its locks, so such a descriptor joins that file's set instead.
  if (Inode* other = table.Find(KeyOf(st))) {
    other->fds.push_back(fd);
  } else {
    ::close(fd);
  }
  return StatusFromDosCode(dos::kAccessDenied, "file was replaced while open", path);
}

class PosixFile final : public File {
 public:
  PosixFile(std::string path, const OpenOptions& options, Inode* inode, InodeKey key)
      : File(std::move(path), options.access, options.share), inode_(inode), key_(key) {}
  ~PosixFile() override;

  Result<size_t> ReadAt(uint64_t offset, std::span<std::byte> out) override;
  Status WriteAt(uint64_t offset, std::span<const std::byte> data) override;
  Result<uint64_t> Size() override;
  Status Truncate(uint64_t size) override;
  Status Sync() override;
  Status Lock(uint64_t offset, uint64_t length, LockMode mode, Wait wait) override;
  Status Unlock(uint64_t offset, uint64_t length) override;

 private:
  int IoFd() const {
    std::lock_guard lock(Table().mu);
    return inode_->io_fd();
  }
  Status RefuseReadOnly(uint64_t offset) const {
    return StatusFromDosCode(dos::kAccessDenied, "file is open read-only", path(), offset);
  }
  // Unlocks ranges at the OS level; reports the first failure. REQUIRES: mutex held.
  Status Release(const std::vector<ByteRange>& ranges);

  Inode* inode_;
  InodeKey key_;
};

PosixFile::~PosixFile() {
  OpenTable& table = Table();
  std::lock_guard lock(table.mu);
  std::vector<ByteRange> release;
  inode_->locks.RemoveAll(this, &release);
  if (--inode_->open_count > 0) {
    (void)Release(release);
    return;
  }
  // The last File: closing the descriptors drops the flock and every record lock.
  for (int fd : inode_->fds) {
    ::close(fd);
  }
  table.inodes.erase(key_);
}

Result<size_t> PosixFile::ReadAt(uint64_t offset, std::span<std::byte> out) {
  if (offset > kMaxOffset - out.size()) {
    return StatusFromDosCode(dos_more::kSeekError, "read past the largest offset", path(), offset);
  }
  int fd = IoFd();
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EIO) {
        return StatusFromDosCode(dos_more::kReadFault, "read fault", path(), offset + done);
      }
      return StatusFromErrno(errno, "read", path(), offset + done);
    }
    if (n == 0) {
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

Status PosixFile::WriteAt(uint64_t offset, std::span<const std::byte> data) {
  if (access() == Access::kReadOnly) {
    return RefuseReadOnly(offset);
  }
  if (offset > kMaxOffset - data.size()) {
    return StatusFromDosCode(dos_more::kSeekError, "write past the largest offset", path(), offset);
  }
  PassCrashPoint(CrashPointKind::kWrite);
  int fd = IoFd();
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n =
        ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      int err = n == 0 ? ENOSPC : errno;
      if (err == EIO) {
        return StatusFromDosCode(dos_more::kWriteFault, "write fault", path(), offset + done);
      }
      return StatusFromErrno(err, "write", path(), offset + done);
    }
    done += static_cast<size_t>(n);
  }
  return Status::Ok();
}

Result<uint64_t> PosixFile::Size() {
  struct stat st;
  if (::fstat(IoFd(), &st) != 0) {
    return StatusFromErrno(errno, "size", path());
  }
  return static_cast<uint64_t>(st.st_size);
}

Status PosixFile::Truncate(uint64_t size) {
  if (access() == Access::kReadOnly) {
    return RefuseReadOnly(size);
  }
  if (size > kMaxOffset) {
    return StatusFromDosCode(dos_more::kInvalidParameter, "size out of range", path(), size);
  }
  PassCrashPoint(CrashPointKind::kTruncate);
  int rc;
  do {
    rc = ::ftruncate(IoFd(), static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? Status::Ok() : StatusFromErrno(errno, "truncate", path(), size);
}

Status PosixFile::Sync() {
  PassCrashPoint(CrashPointKind::kSync);
  if (SyncsSkipped()) {
    return Status::Ok();
  }
  int rc;
  do {
    rc = ::fdatasync(IoFd());
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? Status::Ok() : StatusFromErrno(errno, "sync", path());
}

Status PosixFile::Lock(uint64_t offset, uint64_t length, LockMode mode, Wait wait) {
  if (length == 0 || offset > kMaxOffset || length > kMaxOffset - offset) {
    return StatusFromDosCode(dos_more::kInvalidParameter, "lock range out of bounds", path(),
                             offset);
  }
  ByteRange range{offset, length};
  OpenTable& table = Table();
  std::unique_lock lock(table.mu);
  if (inode_->locks.Conflicts(range, mode)) {
    return StatusFromDosCode(dos::kLockViolation, "range held through another open file", path(),
                             offset);
  }
  // F_WRLCK needs a descriptor open for writing, whatever this File's own access is.
  if (mode == LockMode::kExclusive) {
    TAVIX_RETURN_IF_ERROR(EnsureWritable(table, inode_, key_, path()));
  }
  int fd = mode == LockMode::kExclusive ? inode_->rw_fd : inode_->lock_fd;
  // Reserve the range first so that no other File of this process takes it meanwhile.
  inode_->locks.Add(this, range, mode);
  bool waits = wait == Wait::kYes;
  if (waits) {
    lock.unlock();
  }
  int err = SetRecordLock(fd, mode == LockMode::kExclusive ? F_WRLCK : F_RDLCK, range, waits);
  if (waits) {
    lock.lock();
  }
  if (err == 0) {
    return Status::Ok();
  }
  std::vector<ByteRange> unused;  // the failed call changed nothing at the OS level
  inode_->locks.Remove(this, range, &unused);
  if (err == EAGAIN || err == EACCES || err == EDEADLK) {
    return StatusFromDosCode(dos::kLockViolation, "range locked by another program", path(),
                             offset);
  }
  return StatusFromErrno(err, "lock", path(), offset);
}

Status PosixFile::Unlock(uint64_t offset, uint64_t length) {
  std::lock_guard lock(Table().mu);
  std::vector<ByteRange> release;
  if (!inode_->locks.Remove(this, {offset, length}, &release)) {
    return StatusFromDosCode(dos_more::kNotLocked, "range not locked by this file", path(), offset);
  }
  return Release(release);
}

Status PosixFile::Release(const std::vector<ByteRange>& ranges) {
  Status first;
  for (ByteRange r : ranges) {
    int err = SetRecordLock(inode_->lock_fd, F_UNLCK, r, false);
    if (err != 0 && first.ok()) {
      first = StatusFromErrno(err, "unlock", path(), r.offset);
    }
  }
  return first;
}

// The share mode of a first open: a flock, or where the file system has none the byte-range
// convention; an exclusive open that neither can protect is refused. REQUIRES: mutex held.
Status TakeShareLock(OpenTable& table, Inode& in, InodeKey key, const std::string& path,
                     bool exclusive) {
  int err = EOPNOTSUPP;
  if (Support().flock) {
    if (::flock(in.lock_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
      return Status::Ok();
    }
    err = errno;
  }
  const char* busy =
      exclusive ? "file is open in another program" : "file is open exclusively in another program";
  if (err == EWOULDBLOCK) {
    return StatusFromDosCode(dos::kSharingViolation, busy, path);
  }
  if (!Unsupported(err)) {
    return StatusFromErrno(err, "share lock", path);
  }
  err = EOPNOTSUPP;
  if (Support().byte_range) {
    // A write lock needs a descriptor open for writing, whatever the open's own access.
    Status writable = exclusive ? EnsureWritable(table, &in, key, path) : Status::Ok();
    err = writable.ok() ? SetRecordLock(exclusive ? in.rw_fd : in.lock_fd,
                                        exclusive ? F_WRLCK : F_RDLCK, kShareRange, false)
                        : EBADF;
  }
  if (err == 0) {
    // Kept in the table under the inode itself, so that no File's unlock ever releases it.
    in.locks.Add(&in, kShareRange, exclusive ? LockMode::kExclusive : LockMode::kShared);
    return Status::Ok();
  }
  if (err == EAGAIN || err == EACCES) {
    return StatusFromDosCode(dos::kSharingViolation, busy, path);
  }
  if (!exclusive) {
    return Status::Ok();  // shared use keeps nobody out anyway
  }
  return StatusFromDosCode(dos_more::kGeneralFailure,
                           "exclusive use cannot be ensured: the file system supports neither "
                           "flock nor byte-range locks",
                           path);
}

// A further open of an inode this process already has open. REQUIRES: mutex held.
Result<std::unique_ptr<File>> OpenAgain(OpenTable& table, Inode* in, InodeKey key,
                                        const std::string& path, const OpenOptions& options) {
  if (in->exclusive || options.share == Share::kExclusive) {
    return StatusFromDosCode(dos::kSharingViolation,
                             in->exclusive ? "file is open exclusively in this program"
                                           : "file is already open in this program",
                             path);
  }
  if (options.access == Access::kReadWrite) {
    TAVIX_RETURN_IF_ERROR(EnsureWritable(table, in, key, path));
  }
  if (options.disposition == Disposition::kCreateOrTruncate && ::ftruncate(in->rw_fd, 0) != 0) {
    return StatusFromErrno(errno, "truncate", path);
  }
  ++in->open_count;
  return std::unique_ptr<File>(std::make_unique<PosixFile>(path, options, in, key));
}

// The first open of an inode by this process: a fresh descriptor and the share-mode flock.
// REQUIRES: mutex held.
Result<std::unique_ptr<File>> OpenFirst(OpenTable& table, const std::string& path,
                                        const OpenOptions& options) {
  int flags = O_CLOEXEC | (options.access == Access::kReadOnly ? O_RDONLY : O_RDWR);
  if (options.disposition != Disposition::kMustExist) {
    flags |= O_CREAT;
  }
  if (options.disposition == Disposition::kCreateNew) {
    flags |= O_EXCL;
  }
  int fd = OpenRetry(path, flags);
  if (fd < 0) {
    return PathError(errno, "open", path);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    Status s = StatusFromErrno(errno, "open", path);
    ::close(fd);
    return s;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return StatusFromDosCode(dos::kAccessDenied, "is a directory", path);
  }
  InodeKey key = KeyOf(st);
  if (Inode* in = table.Find(key)) {
    // The name was replaced since the first look by a file this process has open.
    in->fds.push_back(fd);
    if (options.access == Access::kReadWrite && in->rw_fd < 0) {
      in->rw_fd = fd;
    }
    return OpenAgain(table, in, key, path, options);
  }
  bool exclusive = options.share == Share::kExclusive;
  auto inode = std::make_unique<Inode>();
  inode->lock_fd = fd;
  inode->rw_fd = options.access == Access::kReadWrite ? fd : -1;
  inode->fds.push_back(fd);
  inode->exclusive = exclusive;
  inode->open_count = 1;
  Status s = TakeShareLock(table, *inode, key, path, exclusive);
  if (s.ok() && options.disposition == Disposition::kCreateOrTruncate && ::ftruncate(fd, 0) != 0) {
    s = StatusFromErrno(errno, "truncate", path);
  }
  if (!s.ok()) {
    // Nothing of this process holds the inode yet: closing its descriptors drops no lock.
    for (int f : inode->fds) {
      ::close(f);
    }
    return s;
  }
  Inode* in = inode.get();
  table.inodes.emplace(key, std::move(inode));
  return std::unique_ptr<File>(std::make_unique<PosixFile>(path, options, in, key));
}

}  // namespace

Result<std::unique_ptr<File>> OpenFile(const std::string& path, const OpenOptions& options) {
  if (options.access == Access::kReadOnly &&
      options.disposition == Disposition::kCreateOrTruncate) {
    return StatusFromDosCode(dos_more::kInvalidParameter, "truncating needs write access", path);
  }
  OpenTable& table = Table();
  std::lock_guard lock(table.mu);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      return StatusFromDosCode(dos::kAccessDenied, "is a directory", path);
    }
    if (options.disposition == Disposition::kCreateNew) {
      return StatusFromDosCode(dos::kFileExists, "file exists", path);
    }
    if (options.disposition == Disposition::kCreateOrTruncate) {
      PassCrashPoint(CrashPointKind::kCreate);
    }
    if (Inode* in = table.Find(KeyOf(st))) {
      return OpenAgain(table, in, KeyOf(st), path, options);
    }
  } else if (errno != ENOENT || options.disposition == Disposition::kMustExist) {
    return PathError(errno, "open", path);
  } else {
    PassCrashPoint(CrashPointKind::kCreate);  // the open creates the file
  }
  return OpenFirst(table, path, options);
}

Status SyncDirectory(const std::string& dir) {
  PassCrashPoint(CrashPointKind::kSyncDirectory);
  if (SyncsSkipped()) {
    return Status::Ok();
  }
  int fd = OpenRetry(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return PathError(errno, "sync directory", dir);
  }
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  int err = errno;
  ::close(fd);  // a directory: no file lock of ours hangs on it
  return rc == 0 ? Status::Ok() : StatusFromErrno(err, "sync directory", dir);
}

void SimulateShareLockSupport(bool flock, bool byte_range) { Support() = {flock, byte_range}; }

bool IsOpenInProcess(uint64_t device, uint64_t inode) {
  OpenTable& table = Table();
  std::lock_guard lock(table.mu);
  return table.Find({device, inode}) != nullptr;
}

Status PathError(int err, std::string_view action, const std::string& path) {
  if (err == ENOENT) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    struct stat st;
    bool dir_exists = ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return StatusFromDosCode(
        dir_exists ? dos::kFileNotFound : dos::kPathNotFound,
        std::string(action) + ": " + (dir_exists ? "file not found" : "path not found"), path);
  }
  return StatusFromErrno(err, action, path);
}

}  // namespace posix_internal
}  // namespace tavix::rt::os
