// A file written whole from the start, as a stream of appends, through a FileRewrite: until the
// commit the old file (or none) stays as it was, so a process that dies half way never leaves
// a half-written file under the real name. Used for profiles and print files.
#ifndef TAVIX_RT_OS_REPLACING_FILE_H_
#define TAVIX_RT_OS_REPLACING_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rt/base/status.h"
#include "rt/os/file.h"
#include "rt/os/file_rewrite.h"

namespace tavix::rt::os {

class ReplacingFile {
 public:
  // Starts the new content of `name`: a FileRewrite (the temporary file beside it, and an
  // existing `name` held exclusively until the end: DOS 32 while another station has it
  // open). Fails as that does (a missing directory, no right to write there ...).
  static base::Result<std::unique_ptr<ReplacingFile>> Create(std::string_view name,
                                                             FileSystem& fs = DefaultFileSystem());
  // The temporary file goes unless Commit() succeeded.
  ~ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Appends `bytes`. After a failure every later Append fails the same way and Commit refuses.
  base::Status Append(std::string_view bytes);
  // Flushes the data to the disk, puts it in place of `name` and flushes the directory. On
  // failure before the rename the temporary file is deleted and the old file kept.
  base::Status Commit();

  const std::string& name() const { return name_; }
  const std::string& temporary_name() const { return rewrite_->temp_path(); }
  uint64_t size() const { return size_; }

 private:
  ReplacingFile(std::string name, std::unique_ptr<FileRewrite> rewrite)
      : name_(std::move(name)), rewrite_(std::move(rewrite)) {}

  std::string name_;
  std::unique_ptr<FileRewrite> rewrite_;
  uint64_t size_ = 0;
  base::Status failure_;
  bool done_ = false;  // committed, or the commit failed
};

// Writes `bytes` as the whole new content of `name` through a ReplacingFile.
base::Status WriteFileReplacing(std::string_view name, std::string_view bytes,
                                FileSystem& fs = DefaultFileSystem());

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_REPLACING_FILE_H_
