/*
 * Keeps a window of consecutive records in one buffer. Read loads a new window on a miss, sized by
 * whether the access continues a walk or jumps, and Write either extends the window or starts a
 * new one. Changes are tracked as a range of window indexes; Flush writes only that range. Load
 * flushes first, so changed records reach the file before the window moves.
 */
#include "rt/rdd/record_cache.h"

#include <algorithm>
#include <cstring>

namespace tavix::rt::rdd {

using base::Result;
using base::Status;

namespace {
constexpr uint32_t kJumpWindow = 4;  // records read after a jump
}  // namespace

// Integer division can give zero when one record is larger than capacity_bytes; the max keeps one
// slot, e.g. 100 bytes over 300-byte records gives a capacity of 1.
RecordCache::RecordCache(os::File& file, uint64_t data_offset, uint32_t record_length,
                         size_t capacity_bytes)
    : file_(file),
      data_offset_(data_offset),
      record_length_(record_length),
      capacity_(static_cast<uint32_t>(std::max<size_t>(1, capacity_bytes / record_length))) {
  bytes_.resize(size_t{capacity_} * record_length_);
}

Status RecordCache::Flush() {
  // An empty range (hi <= lo) means nothing changed. Indexes are relative to first_, so window
  // index lo is record first_ + lo at data_offset + (first_ - 1 + lo) * record_length.
  if (dirty_hi_ <= dirty_lo_) {
    return Status::Ok();
  }
  uint64_t at = data_offset_ + (uint64_t{first_} - 1 + dirty_lo_) * record_length_;
  std::span<const uint8_t> part(bytes_.data() + size_t{dirty_lo_} * record_length_,
                                size_t{dirty_hi_ - dirty_lo_} * record_length_);
  TAVIX_RETURN_IF_ERROR(file_.WriteAt(at, std::as_bytes(part)));
  dirty_lo_ = dirty_hi_ = 0;
  return Status::Ok();
}

Status RecordCache::Load(uint32_t first, uint32_t n) {
  TAVIX_RETURN_IF_ERROR(Flush());
  // The window is emptied before the read, so a failed or short read leaves no window claiming
  // stale bytes.
  n_ = 0;
  uint64_t at = data_offset_ + (uint64_t{first} - 1) * record_length_;
  size_t want = size_t{n} * record_length_;
  TAVIX_ASSIGN_OR_RETURN(
      size_t got,
      file_.ReadAt(at, std::as_writable_bytes(std::span<uint8_t>(bytes_.data(), want))));
  if (got < want) {
    // got counts bytes; got / record_length is the number of whole records read, so first plus
    // that names the first incomplete one.
    return Status::Corrupt(file_.path(),
                           "record " + std::to_string(first + got / record_length_) +
                               " is cut short by the end of the file",
                           at + got);
  }
  first_ = first;
  n_ = n;
  return Status::Ok();
}

Status RecordCache::Read(uint32_t recno, uint32_t count, std::span<uint8_t> out) {
  if (recno == 0 || recno > count) {
    return Status::Error(base::ErrorKind::kInvalidArgument,
                         "record " + std::to_string(recno) + " is not in the table", file_.path());
  }
  if (recno < first_ || recno >= first_ + n_) {
    // A walk in record order (the record next to the window, or the first read) reads a
    // whole window ahead; a jump (index order, GOTO) reads only a few records, since the
    // next read is probably somewhere else again.
    bool down = n_ > 0 && recno + 1 == first_;
    bool walk = n_ == 0 || down || recno == first_ + n_;
    uint32_t window = walk ? capacity_ : std::min(capacity_, kJumpWindow);
    uint32_t start = recno;
    if (down) {
      // Going down, the window ends at recno: recno 10 with a window of 8 loads records 3 to 10;
      // near the start it begins at 1.
      start = recno >= window ? recno - window + 1 : 1;
    }
    // count - start + 1 is what remains from start: with count 5, start 4 and window 8 only 2
    // records are loaded.
    uint32_t n = std::min(window, count - start + 1);
    TAVIX_RETURN_IF_ERROR(Load(start, n));
  }
  // After a load recno always lies inside the window, so recno - first_ is a valid index.
  std::memcpy(out.data(), bytes_.data() + size_t{recno - first_} * record_length_, record_length_);
  return Status::Ok();
}

Status RecordCache::Write(uint32_t recno, std::span<const uint8_t> record) {
  bool inside = n_ > 0 && recno >= first_ && recno < first_ + n_;
  // A record right after a window with room joins it, which lets appended records collect for one
  // write.
  bool after = n_ > 0 && recno == first_ + n_ && n_ < capacity_;
  // Otherwise the window is written back and restarted at recno with no records; the increment
  // below makes this record its only member.
  if (!inside && !after) {
    TAVIX_RETURN_IF_ERROR(Flush());
    first_ = recno;
    n_ = 0;
    after = true;
  }
  if (after) {
    ++n_;
  }
  uint32_t idx = recno - first_;
  std::memcpy(bytes_.data() + size_t{idx} * record_length_, record.data(), record_length_);
  // The range only grows to cover idx, so it can include unchanged records in between, which Flush
  // then rewrites as they are.
  if (dirty_hi_ <= dirty_lo_) {
    dirty_lo_ = idx;
    dirty_hi_ = idx + 1;
  } else {
    dirty_lo_ = std::min(dirty_lo_, idx);
    dirty_hi_ = std::max(dirty_hi_, idx + 1);
  }
  return Status::Ok();
}

}  // namespace tavix::rt::rdd
