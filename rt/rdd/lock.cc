/*
 * Maps a lock scheme to its byte layout and tracks the locks one open table holds. The OS is asked
 * only when the table's own list (records_) and its file-lock flag cannot answer the request.
 * Record and file locks never wait, and Granted turns a refusal into false; the header lock waits.
 */
#include "rt/rdd/lock.h"

#include <algorithm>

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

// In both layouts the file range starts at record_base + 1, the byte of record 1, and its length
// equals max_record, so it spans the bytes of records 1 through max_record.
constexpr LockLayout kClipperLayout{1'000'000'000, 1'000'000'000, 1'000'000'001, 1'000'000'000,
                                    1'000'000'000};
constexpr LockLayout kClipper2Layout{4'000'000'000, 4'000'000'000, 4'000'000'001, 294'967'295,
                                     294'967'295};

// A refused lock is an answer (false); any other failure is an error.
Result<bool> Granted(const Status& s) {
  if (s.ok()) {
    return true;
  }
  if (s.kind() == ErrorKind::kLockRefused) {
    return false;
  }
  return s;
}

}  // namespace

LockLayout LayoutOf(LockScheme scheme) {
  return scheme == LockScheme::kClipper2 ? kClipper2Layout : kClipperLayout;
}

os::ByteRange HeaderLockRange(const LockLayout& l) { return {l.header_offset, 1}; }

os::ByteRange RecordLockRange(const LockLayout& l, uint32_t recno) {
  // Record 5 under scheme 1 locks byte 1,000,000,005. The sum is taken in 64 bits, so scheme 6
  // offsets beyond 4 GB do not wrap.
  return {l.record_base + recno, 1};
}

os::ByteRange FileLockRange(const LockLayout& l) { return {l.file_offset, l.file_length}; }

bool TableLocks::HoldsRecord(uint32_t recno) const {
  return std::find(records_.begin(), records_.end(), recno) != records_.end();
}

Result<bool> TableLocks::LockRecord(uint32_t recno) {
  if (file_locked_ || HoldsRecord(recno)) {
    return true;
  }
  os::ByteRange r = RecordLockRange(layout_, recno);
  Result<bool> got =
      Granted(file_.Lock(r.offset, r.length, os::LockMode::kExclusive, os::Wait::kNo));
  if (got.ok() && *got) {
    records_.push_back(recno);
  }
  return got;
}

Status TableLocks::UnlockRecord(uint32_t recno) {
  auto it = std::find(records_.begin(), records_.end(), recno);
  if (file_locked_ || it == records_.end()) {
    return Status::Ok();
  }
  records_.erase(it);
  os::ByteRange r = RecordLockRange(layout_, recno);
  return file_.Unlock(r.offset, r.length);
}

Status TableLocks::UnlockRecordsExcept(uint32_t keep) {
  Status first;
  std::vector<uint32_t> held;
  // Swapping the list out lets the loop rebuild records_ holding only `keep`. Every other lock is
  // still tried after a failure, and the first error is returned. With {3, 7, 9} and keep 7,
  // records 3 and 9 are unlocked and records_ ends as {7}.
  held.swap(records_);
  for (uint32_t recno : held) {
    if (recno == keep) {
      records_.push_back(recno);
      continue;
    }
    os::ByteRange r = RecordLockRange(layout_, recno);
    Status s = file_.Unlock(r.offset, r.length);
    if (first.ok() && !s.ok()) {
      first = s;
    }
  }
  return first;
}

Result<bool> TableLocks::LockFile() {
  if (file_locked_) {
    return true;
  }
  os::ByteRange r = FileLockRange(layout_);
  Result<bool> got =
      Granted(file_.Lock(r.offset, r.length, os::LockMode::kExclusive, os::Wait::kNo));
  if (got.ok() && *got) {
    file_locked_ = true;
  }
  return got;
}

Status TableLocks::UnlockFile() {
  if (!file_locked_) {
    return Status::Ok();
  }
  // The flag is cleared before the OS call, so even a failed unlock leaves the bookkeeping saying
  // no file lock is held.
  file_locked_ = false;
  os::ByteRange r = FileLockRange(layout_);
  return file_.Unlock(r.offset, r.length);
}

Status TableLocks::UnlockAll() {
  Status a = UnlockFile();
  Status b = UnlockRecordsExcept(0);
  return a.ok() ? b : a;
}

Status TableLocks::LockHeader() {
  os::ByteRange r = HeaderLockRange(layout_);
  return file_.Lock(r.offset, r.length, os::LockMode::kExclusive, os::Wait::kYes);
}

Status TableLocks::UnlockHeader() {
  os::ByteRange r = HeaderLockRange(layout_);
  return file_.Unlock(r.offset, r.length);
}

Result<bool> TableLocks::LockedElsewhere(uint32_t recno) {
  if (file_locked_ || HoldsRecord(recno)) {
    return false;
  }
  os::ByteRange r = RecordLockRange(layout_, recno);
  // A granted probe means no other holder has the record, so it is released at once; a refusal
  // means another holder has it.
  TAVIX_ASSIGN_OR_RETURN(
      bool got, Granted(file_.Lock(r.offset, r.length, os::LockMode::kExclusive, os::Wait::kNo)));
  if (got) {
    TAVIX_RETURN_IF_ERROR(file_.Unlock(r.offset, r.length));
    return false;
  }
  return true;
}

void TableLocks::Forget() {
  records_.clear();
  file_locked_ = false;
}

}  // namespace tavix::rt::rdd
