// Changing records: field stores, delete and recall, append, commit, and header writes.
#include <algorithm>

#include "rt/os/clock.h"
#include "rt/rdd/dbf_table.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;
using base::Value;

namespace {

// Releases the append lock when the scope ends.
class HeaderLockGuard {
 public:
  // AppendShared builds the guard only after LockHeader succeeded, so on every return after that
  // the header lock is released exactly once.
  explicit HeaderLockGuard(TableLocks& locks) : locks_(locks) {}
  ~HeaderLockGuard() { (void)locks_.UnlockHeader(); }
  HeaderLockGuard(const HeaderLockGuard&) = delete;
  HeaderLockGuard& operator=(const HeaderLockGuard&) = delete;

 private:
  TableLocks& locks_;
};

}  // namespace

// Checked before every change: read-only first. Then, in shared use, the current record must be
// locked unless the whole file is. Last, the record is read if it has not been since the last
// move, so the change starts from the bytes on file.
Status DbfTable::ReadyToChange() {
  if (options_.read_only) {
    return Status::Error(ErrorKind::kAccessDenied, "table is open read-only", name_);
  }
  if (locks_ && !locks_->file_locked() && !locks_->HoldsRecord(recno_)) {
    return Status::Error(ErrorKind::kLockRefused,
                         "lock required: record " + std::to_string(recno_) + " is not locked",
                         name_);
  }
  return loaded_ ? Status::Ok() : ReadCurrent();
}

// Orders hear BeforeChange once per pending change, while the buffer still holds the old values.
// flag_only_ starts true and field stores clear it, so a delete or recall alone is reported as
// flag-only.
Status DbfTable::BeginChange() {
  if (hot_) {
    return Status::Ok();
  }
  for (Order* o : orders_) {
    TAVIX_RETURN_IF_ERROR(o->BeforeChange(recno_));
  }
  hot_ = true;
  flag_only_ = true;
  return Status::Ok();
}

Result<StoreOutcome> DbfTable::PutField(int index, const Value& v) {
  // On the phantom record nothing is stored, yet kStored is returned.
  if (eof_) {
    return StoreOutcome::kStored;
  }
  TAVIX_RETURN_IF_ERROR(ReadyToChange());
  const DbfField& f = header_.fields[index];
  if (!AcceptsValue(f.type, v)) {
    return StoreOutcome::kWrongType;
  }
  TAVIX_RETURN_IF_ERROR(BeginChange());
  flag_only_ = false;
  std::span<uint8_t> bytes = std::span(record_).subspan(f.offset, f.length);
  if (f.type != 'M') {
    return EncodeField(f, v, bytes);
  }
  if (memo_ == nullptr) {
    return Status::Error(ErrorKind::kIo, "no memo file is open", name_);
  }
  // The text goes to the memo file's next free block, and the record keeps only that block number;
  // empty text gives block 0.
  TAVIX_ASSIGN_OR_RETURN(uint32_t block, memo_->Append(v.text()));
  EncodeMemoPointer(block, bytes);
  return StoreOutcome::kStored;
}

Result<StoreOutcome> DbfTable::PutFieldBytes(int index, std::span<const uint8_t> bytes) {
  if (eof_) {
    return StoreOutcome::kStored;
  }
  TAVIX_RETURN_IF_ERROR(ReadyToChange());
  const DbfField& f = header_.fields[index];
  // Raw bytes must match the field length exactly, and memo fields take none.
  if (f.type == 'M' || bytes.size() != f.length) {
    return StoreOutcome::kWrongType;
  }
  TAVIX_RETURN_IF_ERROR(BeginChange());
  flag_only_ = false;
  std::copy(bytes.begin(), bytes.end(), record_.begin() + f.offset);
  return StoreOutcome::kStored;
}

Status DbfTable::Delete() {
  if (eof_) {
    return Status::Ok();
  }
  TAVIX_RETURN_IF_ERROR(ReadyToChange());
  // An already deleted record is left alone, so orders hear nothing.
  if (record_[0] != dbf::kRecordDeleted) {
    TAVIX_RETURN_IF_ERROR(BeginChange());
    record_[0] = dbf::kRecordDeleted;
  }
  return Status::Ok();
}

Status DbfTable::Recall() {
  if (eof_) {
    return Status::Ok();
  }
  TAVIX_RETURN_IF_ERROR(ReadyToChange());
  if (record_[0] == dbf::kRecordDeleted) {
    TAVIX_RETURN_IF_ERROR(BeginChange());
    record_[0] = dbf::kRecordActive;
  }
  return Status::Ok();
}

Status DbfTable::WriteRecord(uint32_t recno, std::span<const uint8_t> bytes) {
  if (cache_) {
    return cache_->Write(recno, bytes);
  }
  // Without a cache: header length + (recno − 1) × record length, e.g. record 2 of a 98/19 table
  // at byte 117.
  uint64_t at = header_.header_length + (uint64_t{recno} - 1) * header_.record_length;
  return file_->WriteAt(at, std::as_bytes(bytes));
}

Status DbfTable::CommitChange() {
  if (!hot_ || file_ == nullptr) {
    return Status::Ok();
  }
  TAVIX_RETURN_IF_ERROR(WriteRecord(recno_, record_));
  if (cache_ && !orders_.empty()) {
    // The record reaches the file before any index entry that points to it.
    TAVIX_RETURN_IF_ERROR(cache_->Flush());
  }
  // An appended record is never reported as flag-only, even if nothing was stored in it.
  RecordWrite w{recno_, appended_, flag_only_ && !appended_};
  hot_ = false;
  appended_ = false;
  flag_only_ = false;
  for (Order* o : orders_) {
    TAVIX_RETURN_IF_ERROR(o->AfterWrite(w));
  }
  return Status::Ok();
}

Status DbfTable::Flush() {
  TAVIX_RETURN_IF_ERROR(Commit());
  if (cache_) {
    TAVIX_RETURN_IF_ERROR(cache_->Flush());
  }
  // Only exclusive use defers the header; shared appends write it at once.
  if (header_due_ && !options_.shared) {
    TAVIX_RETURN_IF_ERROR(WriteHeader(/*with_eof_mark=*/true));
  }
  if (options_.read_only) {
    return Status::Ok();
  }
  TAVIX_RETURN_IF_ERROR(file_->Sync());
  if (memo_) {
    TAVIX_RETURN_IF_ERROR(memo_->file().Sync());
  }
  for (Order* o : orders_) {
    TAVIX_RETURN_IF_ERROR(o->Sync());
  }
  return Status::Ok();
}

// Exclusive appends: the records so far and the header that counts them reach the file.
Status DbfTable::Checkpoint() {
  TAVIX_RETURN_IF_ERROR(cache_->Flush());
  return WriteHeader(/*with_eof_mark=*/true);
}

Status DbfTable::WriteHeader(bool with_eof_mark) {
  os::CivilDate today = os::Today();
  StampHeader(header_, today.year, today.month, today.day, count_);
  TAVIX_RETURN_IF_ERROR(file_->WriteAt(0, std::as_bytes(std::span(header_.prefix))));
  // The end mark goes right after the last counted record, and the truncate drops anything past
  // it, such as a cut-off record.
  if (with_eof_mark) {
    uint64_t end = header_.header_length + uint64_t{count_} * header_.record_length;
    const std::byte mark{dbf::kEofMark};
    TAVIX_RETURN_IF_ERROR(file_->WriteAt(end, std::span(&mark, 1)));
    TAVIX_RETURN_IF_ERROR(file_->Truncate(end + 1));
  }
  header_due_ = false;
  header_count_ = count_;
  return Status::Ok();
}

Status DbfTable::AppendShared(bool release_locks, uint32_t* recno) {
  // Unless the whole file is locked, the other record locks are released first.
  if (release_locks && !locks_->file_locked()) {
    TAVIX_RETURN_IF_ERROR(locks_->UnlockRecordsExcept(0));
  }
  TAVIX_RETURN_IF_ERROR(locks_->LockHeader());
  HeaderLockGuard guard(*locks_);
  // The header lock keeps other stations from appending while the count is taken from the file
  // size and the next record is claimed.
  TAVIX_ASSIGN_OR_RETURN(uint32_t n, CountFromSize());
  if (n == UINT32_MAX) {
    return Status::Error(ErrorKind::kIo, "the table holds the most records it can", name_);
  }
  uint32_t r = n + 1;
  TAVIX_ASSIGN_OR_RETURN(bool got, locks_->LockRecord(r));
  if (!got) {
    return Status::Error(ErrorKind::kLockRefused,
                         "append lock failure: record " + std::to_string(r) + " is locked", name_);
  }
  // The blank record and a header with the new count are written at once, with no end mark, so
  // other stations see the record through the file size.
  std::vector<uint8_t> blank(header_.record_length, ' ');
  for (const DbfField& f : header_.fields) {
    BlankField(f, std::span(blank).subspan(f.offset, f.length));
  }
  TAVIX_RETURN_IF_ERROR(WriteRecord(r, blank));
  count_ = r;
  TAVIX_RETURN_IF_ERROR(WriteHeader(/*with_eof_mark=*/false));
  record_ = std::move(blank);
  *recno = r;
  return Status::Ok();
}

Status DbfTable::Append(bool release_locks) {
  if (options_.read_only) {
    return Status::Error(ErrorKind::kAccessDenied, "table is open read-only", name_);
  }
  TAVIX_RETURN_IF_ERROR(Commit());
  uint32_t r = 0;
  if (locks_) {
    TAVIX_RETURN_IF_ERROR(AppendShared(release_locks, &r));
  } else {
    if (count_ == UINT32_MAX) {
      return Status::Error(ErrorKind::kIo, "the table holds the most records it can", name_);
    }
    // Exclusive appends collect in memory with the header unwritten. Once kCheckpointRecords lie
    // past the header's count, both are written out. This is skipped during a rewrite, which
    // writes the header at its commit.
    if (!rewrite_ && uint64_t{count_} >= uint64_t{header_count_} + kCheckpointRecords) {
      TAVIX_RETURN_IF_ERROR(Checkpoint());
    }
    r = ++count_;
    header_due_ = true;
    record_[0] = dbf::kRecordActive;
    for (const DbfField& f : header_.fields) {
      BlankField(f, std::span(record_).subspan(f.offset, f.length));
    }
  }
  recno_ = r;
  eof_ = bof_ = false;
  loaded_ = true;
  // The new record is left pending as appended, so the next commit or move writes it and orders
  // hear it as appended.
  hot_ = true;
  appended_ = true;
  flag_only_ = false;
  return Status::Ok();
}

}  // namespace tavix::rt::rdd
