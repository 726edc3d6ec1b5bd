#include "rt/os/replacing_file.h"

#include <span>
#include <utility>

#include "rt/os/path.h"

namespace tavix::rt::os {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

// Temporary names tried before giving up: more would only hide a directory full of leftovers.
constexpr int kMaxTemporaryNames = 100;

}  // namespace

Result<std::unique_ptr<ReplacingFile>> ReplacingFile::Create(std::string_view name,
                                                             FileSystem& fs) {
  Status last = Status::Error(ErrorKind::kExists, "no free temporary name", std::string(name));
  for (int n = 1; n <= kMaxTemporaryNames; ++n) {
    std::string temporary = std::string(name) + ".~" + std::to_string(n);
    auto file =
        fs.Open(temporary, {Access::kReadWrite, Share::kExclusive, Disposition::kCreateNew});
    if (file.ok()) {
      return std::unique_ptr<ReplacingFile>(
          new ReplacingFile(fs, std::string(name), std::move(temporary), std::move(*file)));
    }
    if (file.status().kind() != ErrorKind::kExists) {
      return file.status();
    }
    last = file.status();
  }
  return last;
}

ReplacingFile::~ReplacingFile() {
  file_.reset();
  if (!committed_) {
    (void)fs_.Delete(temporary_);
  }
}

Status ReplacingFile::Append(std::string_view bytes) {
  if (!failure_.ok()) {
    return failure_;
  }
  if (!file_) {
    failure_ = Status::Error(ErrorKind::kIo, "file already closed", name_);
    return failure_;
  }
  failure_ = file_->WriteAt(size_, std::as_bytes(std::span(bytes.data(), bytes.size())));
  size_ += failure_.ok() ? bytes.size() : 0;
  return failure_;
}

Status ReplacingFile::Commit() {
  if (failure_.ok() && file_) {
    failure_ = file_->Sync();
  }
  file_.reset();
  if (!failure_.ok()) {
    return failure_;
  }
  failure_ = fs_.Replace(temporary_, name_);
  if (!failure_.ok()) {
    return failure_;
  }
  committed_ = true;
  // The new file is complete under its name; a directory that cannot be flushed does not
  // undo that, it only leaves the rename to the system's next flush.
  (void)fs_.SyncDirectory(SplitDirAndName(name_).dir);
  return Status::Ok();
}

Status WriteFileReplacing(std::string_view name, std::string_view bytes, FileSystem& fs) {
  auto file = ReplacingFile::Create(name, fs);
  if (!file.ok()) {
    return file.status();
  }
  TAVIX_RETURN_IF_ERROR((*file)->Append(bytes));
  return (*file)->Commit();
}

}  // namespace tavix::rt::os
