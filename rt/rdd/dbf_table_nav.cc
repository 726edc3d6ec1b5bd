// Positioning: the record count, reading records into the buffer, and movement in the
// controlling order (natural order without one) with the deleted-records setting.
#include <algorithm>

#include "rt/base/settings.h"
#include "rt/os/scratch.h"
#include "rt/rdd/dbf_table.h"

namespace tavix::rt::rdd {

using base::Result;
using base::Status;
using base::Value;

// Keeps the table's position: recno_, the eof_ and bof_ flags, and whether record_ holds that
// record (loaded_). Position only sets the number, or moves to the phantom record past the end;
// ReadCurrent reads the record lazily when Hidden or GetField needs it. FirstOf, LastOf, NextOf
// and PrevOf step through the controlling order if there is one, else through record numbers, and
// GoTop, GoBottom and Skip pass over records the deleted setting hides. On a shared table the
// count is refreshed from the file size whenever a position past the known count is asked for.
// GoTo, GoTop, GoBottom, Skip and ScanRecords commit pending changes first.
Result<uint32_t> DbfTable::CountFromSize() {
  TAVIX_ASSIGN_OR_RETURN(uint64_t size, file_->Size());
  if (size <= header_.header_length) {
    return uint32_t{0};
  }
  // A trailing 0x1A and a partial last record fall away in the division.
  uint64_t n = (size - header_.header_length) / header_.record_length;
  // The clamp keeps the cast from wrapping. For example, with a header of 100, a record length of
  // 10 and a size of 1051, the count is 951 / 10 = 95.
  return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
}

Result<uint32_t> DbfTable::RecCount() {
  // Only a shared table rereads the size; an exclusive one uses count_ as it keeps it.
  if (options_.shared) {
    TAVIX_ASSIGN_OR_RETURN(uint32_t n, CountFromSize());
    // Our own appended record is on disk already; never count below it.
    count_ = std::max(n, count_);
  }
  return count_;
}

Status DbfTable::ReadRecord(uint32_t recno, std::span<uint8_t> out) {
  if (cache_) {
    // The cache takes count_ as the bound of the records it may read.
    return cache_->Read(recno, count_, out);
  }
  uint64_t at = header_.header_length + (uint64_t{recno} - 1) * header_.record_length;
  TAVIX_ASSIGN_OR_RETURN(size_t n, file_->ReadAt(at, std::as_writable_bytes(out)));
  if (n != out.size()) {
    return Status::Corrupt(name_, "record " + std::to_string(recno) + " is cut short", at + n);
  }
  return Status::Ok();
}

void DbfTable::BlankBuffer() {
  record_[0] = dbf::kRecordActive;
  for (const DbfField& f : header_.fields) {
    BlankField(f, std::span(record_).subspan(f.offset, f.length));
  }
}

void DbfTable::ToPhantom() {
  // The phantom is record count_ + 1 with a blank buffer, so fields read at EOF give blank values.
  recno_ = count_ + 1;
  eof_ = true;
  BlankBuffer();
  loaded_ = true;
}

Status DbfTable::ReadCurrent() {
  if (eof_) {
    // At EOF the buffer already holds the blank phantom that ToPhantom made.
    loaded_ = true;
    return Status::Ok();
  }
  Status s = ReadRecord(recno_, record_);
  if (!s.ok()) {
    // The buffer is blanked so the bytes of the previous record are not returned, and loaded_
    // stays false so the next access tries again.
    BlankBuffer();
    return s;
  }
  loaded_ = true;
  return Status::Ok();
}

// Only the position changes: the record is read on its first need (LoadRecord).
Status DbfTable::Position(uint32_t recno) {
  if (recno > count_ && options_.shared) {
    // Only the side effect is wanted: RecCount raises count_ to what the file now holds.
    Result<uint32_t> n = RecCount();
    if (!n.ok()) {
      return n.status();
    }
  }
  // Record 0 (as PrevOf(1) gives in natural order) and anything past the count both become the
  // phantom.
  if (recno == 0 || recno > count_) {
    ToPhantom();
    return Status::Ok();
  }
  recno_ = recno;
  eof_ = false;
  loaded_ = false;
  return Status::Ok();
}

Result<uint32_t> DbfTable::FirstOf() {
  if (controlling_) {
    return controlling_->First();
  }
  return uint32_t{1};
}

Result<uint32_t> DbfTable::LastOf() {
  if (controlling_) {
    return controlling_->Last();
  }
  return RecCount();
}

Result<uint32_t> DbfTable::NextOf(uint32_t recno) {
  if (controlling_) {
    return controlling_->Next(recno);
  }
  // In natural order the last record's successor is count + 1, which Position turns into EOF.
  return recno + 1;
}

Result<uint32_t> DbfTable::PrevOf(uint32_t recno) {
  if (controlling_) {
    return controlling_->Prev(recno);
  }
  // PrevOf(1) gives 0, which SkipBack reads as having passed the first record.
  return recno - 1;
}

// Whether the deleted setting hides the current record (its flag is read for that).
Result<bool> DbfTable::Hidden() {
  // Nothing at EOF is hidden, so the skipping loops always stop on the phantom.
  if (eof_ || !base::settings().deleted) {
    return false;
  }
  if (!loaded_) {
    TAVIX_RETURN_IF_ERROR(ReadCurrent());
  }
  return record_[0] == dbf::kRecordDeleted;
}

Status DbfTable::GoTo(uint32_t recno) {
  TAVIX_RETURN_IF_ERROR(Commit());
  TAVIX_RETURN_IF_ERROR(Position(recno));
  // Moving to a record that does not exist sets BOF and EOF together.
  bof_ = eof_;
  return Status::Ok();
}

Status DbfTable::SkipHiddenForward() {
  for (;;) {
    TAVIX_ASSIGN_OR_RETURN(bool hidden, Hidden());
    if (!hidden) {
      return Status::Ok();
    }
    TAVIX_ASSIGN_OR_RETURN(uint32_t r, NextOf(recno_));
    TAVIX_RETURN_IF_ERROR(Position(r));
  }
}

Status DbfTable::GoTop() {
  TAVIX_RETURN_IF_ERROR(Commit());
  TAVIX_ASSIGN_OR_RETURN(uint32_t r, FirstOf());
  TAVIX_RETURN_IF_ERROR(Position(r));
  TAVIX_RETURN_IF_ERROR(SkipHiddenForward());
  bof_ = eof_;
  return Status::Ok();
}

Status DbfTable::GoBottom() {
  TAVIX_RETURN_IF_ERROR(Commit());
  TAVIX_ASSIGN_OR_RETURN(uint32_t r, LastOf());
  TAVIX_RETURN_IF_ERROR(Position(r));
  // If every record is hidden, PrevOf eventually gives 0, Position makes the phantom, and the
  // table ends with both BOF and EOF set.
  for (;;) {
    TAVIX_ASSIGN_OR_RETURN(bool hidden, Hidden());
    if (!hidden) {
      break;
    }
    TAVIX_ASSIGN_OR_RETURN(r, PrevOf(recno_));
    TAVIX_RETURN_IF_ERROR(Position(r));
  }
  bof_ = eof_;
  return Status::Ok();
}

// One step back, passing over hidden records; before the first record: the top, BOF.
Status DbfTable::SkipBack() {
  // From EOF the step back lands on the last record; a 0 means the first record has been passed.
  Result<uint32_t> r = eof_ ? LastOf() : PrevOf(recno_);
  while (r.ok()) {
    if (*r == 0) {
      TAVIX_RETURN_IF_ERROR(GoTop());
      // GoTop lands on the first visible record, and BOF is then set on it; Skip's backward loop
      // stops on that flag.
      bof_ = true;
      return Status::Ok();
    }
    TAVIX_RETURN_IF_ERROR(Position(*r));
    TAVIX_ASSIGN_OR_RETURN(bool hidden, Hidden());
    if (!hidden) {
      return Status::Ok();
    }
    r = PrevOf(recno_);
  }
  return r.status();
}

Status DbfTable::Skip(int64_t n) {
  TAVIX_RETURN_IF_ERROR(Commit());
  if (n == 0) {
    // Skip(0) repositions only to drop the loaded buffer, so the record is read again on its next
    // use.
    return eof_ ? Status::Ok() : Position(recno_);
  }
  if (n > 0) {
    bof_ = false;
    // The loop stops as soon as EOF is reached, so a count larger than the records ahead ends on
    // the phantom.
    for (int64_t i = 0; i < n && !eof_; ++i) {
      TAVIX_ASSIGN_OR_RETURN(uint32_t r, NextOf(recno_));
      TAVIX_RETURN_IF_ERROR(Position(r));
      TAVIX_RETURN_IF_ERROR(SkipHiddenForward());
    }
    return Status::Ok();
  }
  bof_ = false;
  for (int64_t i = 0; i < -n && !bof_; ++i) {
    TAVIX_RETURN_IF_ERROR(SkipBack());
  }
  return Status::Ok();
}

Status DbfTable::ScanRecords(
    bool load_buffer, const std::function<Status(uint32_t, std::span<const uint8_t>)>& visit) {
  constexpr size_t kScanBytes = size_t{2} << 20;  // a large page
  TAVIX_RETURN_IF_ERROR(Commit());
  if (cache_) {
    TAVIX_RETURN_IF_ERROR(cache_->Flush());
  }
  TAVIX_ASSIGN_OR_RETURN(uint32_t count, RecCount());
  const size_t length = header_.record_length;
  // The buffer holds at least one record and at most kScanBytes unless a single record is larger.
  // With 10 records of 100 bytes it is 1000 bytes, 10 per block; with no records it is one
  // record's length and the loop does not run.
  const size_t bytes = std::max(length, std::min(kScanBytes, size_t{count} * length));
  const uint32_t per_block = static_cast<uint32_t>(bytes / length);
  os::ScratchBlock block_memory(bytes);
  Status s;
  for (uint32_t first = 1; first <= count && s.ok();) {
    uint32_t n = std::min(per_block, count - first + 1);
    std::span<uint8_t> block(block_memory.data(), size_t{n} * length);
    uint64_t at = header_.header_length + (uint64_t{first} - 1) * length;
    Result<size_t> got = file_->ReadAt(at, std::as_writable_bytes(block));
    if (!got.ok()) {
      s = got.status();
      break;
    }
    if (*got != block.size()) {
      s = Status::Corrupt(
          name_, "record " + std::to_string(first + *got / length) + " is cut short", at + *got);
      break;
    }
    for (uint32_t i = 0; i < n && s.ok(); ++i) {
      std::span<const uint8_t> rec = std::span(block).subspan(size_t{i} * length, length);
      // With load_buffer, each record is made current while visit runs, so visit can use GetField
      // on it.
      if (load_buffer) {
        std::copy(rec.begin(), rec.end(), record_.begin());
        recno_ = first + i;
        eof_ = bof_ = false;
        loaded_ = true;
      }
      s = visit(first + i, rec);
    }
    first += n;
  }
  // Whether the scan succeeds or fails, it leaves the table on the phantom with BOF and EOF both
  // set.
  ToPhantom();
  bof_ = true;
  return s;
}

Status DbfTable::GetField(int index, Value& out) {
  if (!loaded_) {
    TAVIX_RETURN_IF_ERROR(ReadCurrent());
  }
  const DbfField& f = header_.fields[index];
  std::span<const uint8_t> bytes = std::span<const uint8_t>(record_).subspan(f.offset, f.length);
  if (f.type != 'M') {
    DecodeField(f, bytes, out);
    return Status::Ok();
  }
  // The file offset of the memo pointer, used only in a corruption report.
  uint64_t at = header_.header_length + (uint64_t{recno_} - 1) * header_.record_length + f.offset;
  TAVIX_ASSIGN_OR_RETURN(uint32_t block, DecodeMemoPointer(bytes, name_, at));
  // Block 0, or a table without a memo file, gives an empty memo.
  if (block == 0 || memo_ == nullptr) {
    out = base::Memo{};
    return Status::Ok();
  }
  TAVIX_ASSIGN_OR_RETURN(std::string text, memo_->Read(block));
  out = base::Memo{std::move(text)};
  return Status::Ok();
}

Result<Value> DbfTable::GetField(int index) {
  Value v;
  TAVIX_RETURN_IF_ERROR(GetField(index, v));
  return v;
}

}  // namespace tavix::rt::rdd
