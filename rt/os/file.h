// The file seam: FileSystem opens Files and works on names; File reads, writes and locks
// byte ranges at 64-bit offsets. Callers give xBase names (either separator, drive letters,
// any letter case: see rt/os/path.h); FileSystem maps them to host paths and finds existing
// names without regard to case, for opens, tests, deletes, renames and creates alike.
//
// Sharing and locking follow a Windows file server, whichever backend runs:
//  - an exclusive open is refused (sharing violation, DOS 32) while anyone has the file open,
//    and any open is refused while someone holds it exclusively, this process included;
//  - a byte-range lock belongs to the File that took it: it conflicts with overlapping ranges
//    of every other File (in this process or another), unless both are shared; a refused
//    lock is kLockRefused, DOS 33; closing a File releases its ranges and nobody else's;
//  - deleting or renaming a file that anyone holds open is refused with DOS 32.
// DefaultFileSystem() is the POSIX one (file_posix.cc); memory_fs.h has the test double.
// Thread-compatible: one thread at a time per File; the process-wide tables are guarded.
#ifndef TAVIX_RT_OS_FILE_H_
#define TAVIX_RT_OS_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/lock_ranges.h"

namespace tavix::rt::os {

enum class Access : uint8_t { kReadOnly, kReadWrite };
enum class Share : uint8_t { kShared, kExclusive };
enum class Disposition : uint8_t {
  kMustExist,         // open an existing file; missing: kNotFound (DOS 2, or 3 for the path)
  kOpenOrCreate,      // open it, creating it empty when missing
  kCreateOrTruncate,  // open it emptied, creating it when missing
  kCreateNew,         // create it; existing: kExists (DOS 80)
};
struct OpenOptions {
  Access access = Access::kReadWrite;
  Share share = Share::kShared;
  Disposition disposition = Disposition::kMustExist;
};

enum class Wait : uint8_t { kNo, kYes };

// What a directory entry or a name stands for.
struct FileInfo {
  uint64_t size = 0;
  int64_t mtime_ns = 0;  // last modification, nanoseconds since 1970-01-01 00:00 UTC
  bool directory = false;
  bool read_only = false;  // nobody may write it (no write permission bit at all)
  bool special = false;    // neither a regular file nor a directory (device, pipe, socket)
};

// One entry of a host directory, "." and ".." left out.
struct HostEntry {
  std::string name;
  FileInfo info;
};

// An open file. Destroying it closes it and releases the ranges it holds. Not copyable.
class File {
 public:
  virtual ~File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to out.size() bytes at `offset`; fewer only at end of file (not an error).
  virtual base::Result<size_t> ReadAt(uint64_t offset, std::span<std::byte> out) = 0;
  // Writes all of `data` at `offset`, growing the file as needed. On failure the Status's
  // offset() is the first byte that was not written (disk full is DOS 112); a File opened
  // read-only refuses with kAccessDenied, DOS 5.
  virtual base::Status WriteAt(uint64_t offset, std::span<const std::byte> data) = 0;
  virtual base::Result<uint64_t> Size() = 0;
  // Sets the size to `size`, cutting or extending with zero bytes. Needs write access.
  virtual base::Status Truncate(uint64_t size) = 0;
  // Forces the written data and the size to the disk (fdatasync): once it returns, they
  // survive a power loss.
  virtual base::Status Sync() = 0;
  // Locks [offset, offset + length). REQUIRES: length > 0 and offset + length < 2^63.
  // Refused (kLockRefused, DOS 33) when another File holds an overlapping range, unless both
  // are shared. Wait::kYes waits for another process's range to be released; a conflict with
  // a File of this same process is refused at once, since waiting on it would never end.
  virtual base::Status Lock(uint64_t offset, uint64_t length, LockMode mode, Wait wait) = 0;
  // Releases the range taken by Lock() with exactly this offset and length (DOS 158 when this
  // File holds no such range).
  virtual base::Status Unlock(uint64_t offset, uint64_t length) = 0;

  // The host path the file was opened under.
  const std::string& path() const { return path_; }
  Access access() const { return access_; }
  Share share() const { return share_; }

 protected:
  File(std::string path, Access access, Share share)
      : path_(std::move(path)), access_(access), share_(share) {}

 private:
  friend class FileRewrite;  // renames the file it wrote (file_rewrite.h)

  std::string path_;
  Access access_;
  Share share_;
};

// A file system. The public calls take xBase names; the protected primitives that a backend
// implements take host paths that exist exactly as given (or are to be created so).
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `name` (see the sharing rules above). The File is the caller's.
  base::Result<std::unique_ptr<File>> Open(std::string_view name, const OpenOptions& options);
  // What `name` is; kNotFound (DOS 2 or 3) when it does not exist.
  base::Result<FileInfo> Stat(std::string_view name);
  // The entries of directory `dir_name` ("" is the current directory), in no set order.
  base::Result<std::vector<HostEntry>> ListDir(std::string_view dir_name);
  // Deletes a file; a directory is refused (DOS 5), a file open anywhere too (DOS 32).
  base::Status Delete(std::string_view name);
  // Renames a file or directory; refused when the target exists (DOS 80) unless it is the
  // same entry in other letter case, or when the source is open anywhere (DOS 32).
  base::Status Rename(std::string_view from, std::string_view to);
  // Forces the entries of directory `dir_name` ("" is the current directory) to the disk, so
  // that a file created or replaced in it survives a power cut.
  base::Status SyncDirectory(std::string_view dir_name);
  // Creates one directory level; DOS 80 when the name exists, 3 when the parent is missing.
  base::Status MakeDir(std::string_view name);
  base::Status SetModifiedTime(std::string_view name, int64_t mtime_ns);
  // Free bytes for an unprivileged user on the file system that holds `name`.
  base::Result<uint64_t> DiskFree(std::string_view name);

  // The host path `name` stands for: drive letter mapped, '/' separators, and every leading
  // component that exists in some letter case spelled as it is on disk (when several names
  // differ only in case, the first in byte order). The rest is kept as given.
  std::string HostPath(std::string_view name);

  // The host path of the current directory.
  virtual std::string CurrentDirectory() = 0;

 protected:
  virtual base::Result<std::unique_ptr<File>> OpenHost(const std::string& path,
                                                       const OpenOptions& options) = 0;
  virtual base::Result<FileInfo> StatHost(const std::string& path) = 0;
  virtual base::Result<std::vector<HostEntry>> ListHost(const std::string& dir) = 0;
  virtual base::Status DeleteHost(const std::string& path) = 0;
  virtual base::Status RenameHost(const std::string& from, const std::string& to) = 0;
  virtual base::Status MakeDirHost(const std::string& path) = 0;
  virtual base::Status SetModifiedTimeHost(const std::string& path, int64_t mtime_ns) = 0;
  virtual base::Result<uint64_t> DiskFreeHost(const std::string& path) = 0;
  // The directory drive `letter` ('A'..'Z') maps to, if any (see rt/os/path.h).
  virtual std::optional<std::string> DriveDirectory(char letter) = 0;
  // Renames `from` over `to` (which may exist) in one step, whoever has either open: the
  // caller has made sure that nobody else does (FileRewrite holds both exclusively).
  virtual base::Status ReplaceHost(const std::string& from, const std::string& to) = 0;
  // Forces the entries of directory `dir` (creations, renames, deletions) to the disk.
  virtual base::Status SyncDirectoryHost(const std::string& dir) = 0;

 private:
  friend class FileRewrite;

  std::string ResolveCase(const std::string& host_path);
};

// The process's POSIX file system. Drive X maps to the environment variable TAVIX_DRIVE_X.
FileSystem& DefaultFileSystem();

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_FILE_H_
