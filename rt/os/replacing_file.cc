/*
 * Streams a file's new content into a FileRewrite's temporary file, tracking the write offset and
 * the first failure; Commit then lets the FileRewrite put it in place. WriteFileReplacing runs the
 * whole sequence of create, one append and commit for content already in memory.
 */
#include "rt/os/replacing_file.h"

#include <span>
#include <utility>

namespace tavix::rt::os {

using base::ErrorKind;
using base::Result;
using base::Status;

Result<std::unique_ptr<ReplacingFile>> ReplacingFile::Create(std::string_view name,
                                                             FileSystem& fs) {
  TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<FileRewrite> rewrite,
                         FileRewrite::Begin(fs, name, nullptr));
  return std::unique_ptr<ReplacingFile>(new ReplacingFile(std::string(name), std::move(rewrite)));
}

Status ReplacingFile::Append(std::string_view bytes) {
  if (!failure_.ok()) {
    return failure_;
  }
  if (done_) {
    failure_ = Status::Error(ErrorKind::kIo, "file already committed", name_);
    return failure_;
  }
  // Each append writes at the running size, so the pieces follow one another; size_ grows only
  // when the write succeeded.
  failure_ = rewrite_->file().WriteAt(size_, std::as_bytes(std::span(bytes.data(), bytes.size())));
  size_ += failure_.ok() ? bytes.size() : 0;
  return failure_;
}

Status ReplacingFile::Commit() {
  if (failure_.ok() && !done_) {
    failure_ = rewrite_->Commit();
  }
  // done_ is set whatever the outcome, so the rewrite is never committed twice, and an Append
  // after a successful commit fails.
  done_ = true;
  return failure_;
}

Status WriteFileReplacing(std::string_view name, std::string_view bytes, FileSystem& fs) {
  TAVIX_ASSIGN_OR_RETURN(auto file, ReplacingFile::Create(name, fs));
  TAVIX_RETURN_IF_ERROR(file->Append(bytes));
  return file->Commit();
}

}  // namespace tavix::rt::os
