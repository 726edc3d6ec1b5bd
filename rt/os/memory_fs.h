// An in-memory FileSystem for tests: a disk of files and directories held in memory, seen
// from one or more "stations" (workstations). Sharing and locking follow the rules of
// rt/os/file.h exactly, per open File, so two stations, or two Files of one station, exclude
// each other as two programs on a file server do, inside one test process.
// Faults can be injected: the n-th write fails, reads stop short or fail at an offset, and the
// disk can be given a capacity so that writes run out of space (DOS 112).
// Differences from the POSIX backend: nothing ever waits (a lock with Wait::kYes that
// conflicts is refused at once, as nothing could release it meanwhile), and attributes are
// limited to read-only. Thread-safe: one mutex guards the disk.
#ifndef TAVIX_RT_OS_MEMORY_FS_H_
#define TAVIX_RT_OS_MEMORY_FS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rt/os/file.h"

namespace tavix::rt::os {

struct MemoryDisk;  // the shared disk, private to memory_fs.cc

class MemoryFileSystem final : public FileSystem {
 public:
  // A fresh empty disk holding only the root directory "/", seen from station 1, whose
  // current directory is "/".
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Another station on the same disk (stations 2, 3, ...), current directory "/". The disk
  // lives as long as any station or open File does.
  std::unique_ptr<MemoryFileSystem> NewStation();
  int station() const { return station_; }

  // Test setup, without the sharing rules: the whole content of a file (created or replaced;
  // the directory must exist) and read back.
  base::Status PutFile(std::string_view name, std::string_view bytes);
  base::Result<std::string> GetFile(std::string_view name);
  base::Status SetReadOnly(std::string_view name, bool read_only);
  base::Status SetCurrentDirectory(std::string_view name);
  // Maps drive `letter` (any case) to a directory of this disk, for every station.
  void SetDriveDirectory(char letter, std::string host_dir);

  // Faults, for every station. The n-th WriteAt from now on (1 = the next) fails with a write
  // fault (DOS 29) and writes nothing.
  void FailNthWrite(int n);
  // The most bytes all files together may hold; a write or extension past it keeps what fits
  // and fails with disk full (DOS 112). nullopt: no limit. DiskFree reports what is left.
  void SetCapacity(std::optional<uint64_t> bytes);
  enum class ReadFault {
    kShort,  // the file reads as if it ended at the offset
    kFail,   // a read that covers the byte at the offset fails with a read fault (DOS 30)
  };
  // Injects a read fault into the file `name` (which must exist; the fault follows the file
  // through renames).
  base::Status InjectReadFault(std::string_view name, uint64_t offset, ReadFault fault);
  void ClearFaults();

  std::string CurrentDirectory() override;

 protected:
  base::Result<std::unique_ptr<File>> OpenHost(const std::string& path,
                                               const OpenOptions& options) override;
  base::Result<FileInfo> StatHost(const std::string& path) override;
  base::Result<std::vector<HostEntry>> ListHost(const std::string& dir) override;
  base::Status DeleteHost(const std::string& path) override;
  base::Status RenameHost(const std::string& from, const std::string& to) override;
  base::Status ReplaceHost(const std::string& from, const std::string& to) override;
  base::Status SyncDirectoryHost(const std::string& dir) override;
  base::Status MakeDirHost(const std::string& path) override;
  base::Status SetModifiedTimeHost(const std::string& path, int64_t mtime_ns) override;
  base::Result<uint64_t> DiskFreeHost(const std::string& path) override;
  std::optional<std::string> DriveDirectory(char letter) override;

 private:
  MemoryFileSystem(std::shared_ptr<MemoryDisk> disk, int station);
  // The absolute, normalised form of a host path seen from this station.
  std::string Absolute(const std::string& path) const;

  std::shared_ptr<MemoryDisk> disk_;
  int station_;
  std::string cwd_ = "/";
};

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_MEMORY_FS_H_
