// A text file that several programs add lines to (logs): opened for appending only, so that
// every write lands at the end of the file as it is at that moment, and held under a
// whole-file write lock for the life of the object, so that appenders of this system take
// turns. The open is a shared one in the share-mode convention of file.h (another program
// holding the file exclusively refuses it); the lock is a POSIX byte-range lock over the whole
// file, waited for. Programs that append without taking the lock are not held back, but with
// the append-only open none of their lines is written over.
//
// The lock belongs to the (process, file) pair, and closing any descriptor of a file drops
// every such lock the process holds on it; so a file that this process already has open as a
// File (file.h) is refused (DOS 32) rather than opened a second way.
#ifndef TAVIX_RT_OS_APPEND_FILE_H_
#define TAVIX_RT_OS_APPEND_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rt/base/status.h"

namespace tavix::rt::os {

class AppendFile {
 public:
  // Opens `name` (an xBase name of the default file system, created when missing) and waits
  // for its lock. Failures: the open's (DOS 3 for a missing directory, 5 for a directory or a
  // read-only file), DOS 32 when another program holds the file exclusively or this process
  // has it open.
  static base::Result<std::unique_ptr<AppendFile>> Open(std::string_view name);

  // Releases the lock and closes.
  virtual ~AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  virtual base::Result<uint64_t> Size() = 0;
  // Reads up to out.size() bytes at `offset`; fewer only at the end of the file.
  virtual base::Result<size_t> ReadAt(uint64_t offset, std::span<std::byte> out) = 0;
  // Cuts the file to `size` bytes (never lengthens it).
  virtual base::Status CutTo(uint64_t size) = 0;
  // Adds all of `data` at the end of the file.
  virtual base::Status Append(std::span<const std::byte> data) = 0;

  const std::string& path() const { return path_; }

 protected:
  explicit AppendFile(std::string path) : path_(std::move(path)) {}

 private:
  std::string path_;
};

// Appends `line` and CR LF to the text log `name` (created when missing) under its lock. The
// Ctrl-Z end-of-file marks (26) that DOS editors and older programs leave at the end are cut
// first, so the line starts right after the last byte that is not a mark.
base::Status AppendTextLine(std::string_view name, std::string_view line);

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_APPEND_FILE_H_
