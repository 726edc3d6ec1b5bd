#include "rt/rdd/ntx_key_sorter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "rt/rdd/bytes.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

// What sorting one list holds at its peak, per entry besides the entry itself: the sorted
// copy of the entry and two 16-byte references (ntx_sort.cc).
constexpr size_t kSortBytesPerEntry = 32;

// The merge's reading of one run: a window of its entries, refilled as it empties.
class RunReader {
 public:
  RunReader(os::File& file, uint64_t offset, size_t count, size_t entry_size, size_t window)
      : file_(file),
        next_(offset),
        left_(count),
        entry_size_(entry_size),
        window_(std::min(window, std::max<size_t>(count, 1))),
        buf_(window_ * entry_size) {}

  // Loads the next window; false at the end of the run.
  Result<bool> Refill() {
    if (left_ == 0) {
      return false;
    }
    size_t n = std::min(window_, left_);
    std::span<uint8_t> to(buf_.data(), n * entry_size_);
    TAVIX_ASSIGN_OR_RETURN(size_t got, file_.ReadAt(next_, std::as_writable_bytes(to)));
    if (got != to.size()) {
      return Status::Error(ErrorKind::kIo, "the sorted keys were cut short", file_.path(), 0,
                           next_ + got);
    }
    next_ += to.size();
    left_ -= n;
    in_buf_ = n;
    at_ = 0;
    return true;
  }
  const uint8_t* current() const { return buf_.data() + at_ * entry_size_; }
  // Moves to the next entry; false at the end of the run.
  Result<bool> Advance() {
    if (++at_ < in_buf_) {
      return true;
    }
    return Refill();
  }

 private:
  os::File& file_;
  uint64_t next_;
  size_t left_;
  size_t entry_size_;
  size_t window_;
  std::vector<uint8_t> buf_;
  size_t in_buf_ = 0;
  size_t at_ = 0;
};

uint32_t RecnoOf(const uint8_t* e) { return LoadU32BigEndian(e); }

}  // namespace

std::string NtxRunFileName(std::string_view index_file_name) {
  return std::string(index_file_name) + ".tvxrun";
}

NtxKeySorter::NtxKeySorter(os::FileSystem& fs, std::string scratch_name, uint16_t key_size,
                           uint64_t memory_budget, size_t expected)
    : fs_(fs),
      run_name_(std::move(scratch_name)),
      key_size_(key_size),
      entry_size_(key_size + size_t{4}),
      budget_(memory_budget),
      per_run_(static_cast<size_t>(
          std::max<uint64_t>(2, memory_budget / (2 * entry_size_ + kSortBytesPerEntry)))),
      list_(std::make_unique<NtxKeyList>(key_size)) {
  list_->Reserve(std::min(expected, per_run_));
}

NtxKeySorter::~NtxKeySorter() { RemoveScratch(); }

void NtxKeySorter::RemoveScratch() {
  if (scratch_) {
    scratch_.reset();
    (void)fs_.Delete(run_name_);
  }
}

Status NtxKeySorter::Add(std::span<const uint8_t> key, uint32_t recno) {
  if (list_->size() == per_run_) {
    TAVIX_RETURN_IF_ERROR(Spill());
  }
  std::span<uint8_t> to = list_->Append(recno);
  std::memcpy(to.data(), key.data(), key_size_);
  return Status::Ok();
}

// The list sorted and written after the runs before it.
Status NtxKeySorter::Spill() {
  if (!scratch_) {
    TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<os::File> f,
                           fs_.Open(run_name_, {os::Access::kReadWrite, os::Share::kExclusive,
                                                os::Disposition::kCreateOrTruncate}));
    scratch_ = std::move(f);
  }
  list_->Sort(/*descending=*/false);
  std::span<const uint8_t> bytes = list_->bytes();
  TAVIX_RETURN_IF_ERROR(scratch_->WriteAt(scratch_end_, std::as_bytes(bytes)));
  runs_.push_back({.offset = scratch_end_, .count = list_->size()});
  scratch_end_ += bytes.size();
  list_->Clear(/*release=*/false);
  return Status::Ok();
}

Status NtxKeySorter::Drain(
    const std::function<Status(std::span<const uint8_t> key, uint32_t recno)>& visit) {
  if (runs_.empty()) {
    list_->Sort(/*descending=*/false);
    for (size_t i = 0; i < list_->size(); ++i) {
      TAVIX_RETURN_IF_ERROR(visit(list_->key(i), list_->recno(i)));
    }
    list_->Clear(/*release=*/true);
    return Status::Ok();
  }
  if (list_->size() > 0) {
    TAVIX_RETURN_IF_ERROR(Spill());
  }
  list_->Clear(/*release=*/true);
  Status s = Merge(visit);
  RemoveScratch();
  return s;
}

// One pass over every run at once: half the budget is shared out as their reading windows,
// and a heap picks the least entry (key, then record number: the entry's bytes in order).
Status NtxKeySorter::Merge(const std::function<Status(std::span<const uint8_t>, uint32_t)>& visit) {
  const size_t window =
      std::max<size_t>(1, static_cast<size_t>(budget_ / 2 / runs_.size() / entry_size_));
  std::vector<RunReader> readers;
  readers.reserve(runs_.size());
  std::vector<size_t> heap;
  for (const Run& r : runs_) {
    readers.emplace_back(*scratch_, r.offset, r.count, entry_size_, window);
    TAVIX_ASSIGN_OR_RETURN(bool any, readers.back().Refill());
    if (any) {
      heap.push_back(readers.size() - 1);
    }
  }
  // std::*_heap keep the greatest first: "greater" puts the least there.
  auto greater = [&](size_t a, size_t b) {
    return std::memcmp(readers[a].current(), readers[b].current(), entry_size_) > 0;
  };
  std::make_heap(heap.begin(), heap.end(), greater);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), greater);
    RunReader& r = readers[heap.back()];
    const uint8_t* e = r.current();
    TAVIX_RETURN_IF_ERROR(visit(std::span(e, key_size_), RecnoOf(e + key_size_)));
    TAVIX_ASSIGN_OR_RETURN(bool more, r.Advance());
    if (more) {
      std::push_heap(heap.begin(), heap.end(), greater);
    } else {
      heap.pop_back();
    }
  }
  return Status::Ok();
}

}  // namespace tavix::rt::rdd
