// A file written whole under a temporary name in its own directory and put in place of the
// file it replaces only when it is complete: until then the old file (or none) stays as it
// was, so a process that dies half way never leaves a half-written file under the real name.
// Used for profiles, print files and every other file that is rewritten whole.
#ifndef TAVIX_RT_OS_REPLACING_FILE_H_
#define TAVIX_RT_OS_REPLACING_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rt/base/status.h"
#include "rt/os/file.h"

namespace tavix::rt::os {

class ReplacingFile {
 public:
  // Creates the temporary file next to `name` (the name with ".~N" added, the first N that
  // is free). Fails as the create does (a missing directory, no right to write there ...).
  static base::Result<std::unique_ptr<ReplacingFile>> Create(std::string_view name,
                                                             FileSystem& fs = DefaultFileSystem());
  // Deletes the temporary file unless Commit() succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Appends `bytes`. After a failure every later Append fails the same way and Commit refuses.
  base::Status Append(std::string_view bytes);
  // Flushes the data to the disk, closes the file, puts it in place of `name` and flushes the
  // directory. On failure the temporary file is deleted and the old file kept.
  base::Status Commit();

  const std::string& name() const { return name_; }
  const std::string& temporary_name() const { return temporary_; }
  uint64_t size() const { return size_; }

 private:
  ReplacingFile(FileSystem& fs, std::string name, std::string temporary, std::unique_ptr<File> f)
      : fs_(fs), name_(std::move(name)), temporary_(std::move(temporary)), file_(std::move(f)) {}

  FileSystem& fs_;
  std::string name_;
  std::string temporary_;
  std::unique_ptr<File> file_;  // null once closed
  uint64_t size_ = 0;
  base::Status failure_;
  bool committed_ = false;
};

// Writes `bytes` as the whole new content of `name` through a ReplacingFile.
base::Status WriteFileReplacing(std::string_view name, std::string_view bytes,
                                FileSystem& fs = DefaultFileSystem());

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_REPLACING_FILE_H_
