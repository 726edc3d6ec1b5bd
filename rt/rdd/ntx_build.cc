/*
 * Builds an NTX tree bottom-up from keys supplied in index order, handing each page to a sink.
 * Each Level holds the page being filled at that height. A full page is written, its offset
 * becomes the child of the key pushed up, and a fresh page starts. Buffers come from a pool reused
 * least recently released first. NtxKeyList holds the fixed-size entries a build sorts before
 * adding them.
 */
#include "rt/rdd/ntx_build.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "rt/rdd/bytes.h"
#include "rt/rdd/ntx_sort.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

// The driver's page cache holds this many page buffers before it reuses one.
constexpr size_t kPageBuffers = 8;

Status Internal(const std::string& what) {
  return Status::Error(ErrorKind::kInvalidArgument, "index build: " + what);
}

}  // namespace

NtxTreeBuilder::NtxTreeBuilder(const NtxLayout& layout, NtxPageSink sink)
    : layout_(layout), sink_(std::move(sink)) {
  levels_.push_back(Level{.buffer = Acquire()});
}

size_t NtxTreeBuilder::Acquire() {
  size_t pick = buffers_.size();
  // With fewer than eight buffers a new one is added. At eight, the unheld buffer with the
  // smallest release tick is chosen; if all are held, pick stays at size() and the pool grows.
  if (buffers_.size() >= kPageBuffers) {
    for (size_t i = 0; i < buffers_.size(); ++i) {
      if (!buffers_[i].held &&
          (pick == buffers_.size() || buffers_[i].released < buffers_[pick].released)) {
        pick = i;
      }
    }
  }
  if (pick == buffers_.size()) {
    buffers_.emplace_back();
  }
  // A level whose last written page still sits in the chosen buffer gets a copy first, because
  // Balance may need that page after the buffer is refilled.
  for (Level& l : levels_) {
    if (l.last_in_buffer && l.last_buffer == pick) {
      l.last_copy = buffers_[pick].bytes;
      l.last_in_buffer = false;
    }
  }
  buffers_[pick].held = true;
  PageOf(pick).InitFresh();
  return pick;
}

NtxPage NtxTreeBuilder::PageOf(size_t buffer) {
  return NtxPage(std::span<uint8_t, ntx::kPageSize>(buffers_[buffer].bytes), layout_);
}

NtxPageBytes& NtxTreeBuilder::LastPageOf(Level& level) {
  return level.last_in_buffer ? buffers_[level.last_buffer].bytes : level.last_copy;
}

Result<uint32_t> NtxTreeBuilder::WriteFull(size_t level, uint32_t last_child) {
  Level& l = levels_[level];
  NtxPage page = PageOf(l.buffer);
  page.set_child(l.count, last_child);
  page.set_count(l.count);
  // Page numbers start at 1, so page 1 lands at offset 1024 and offset 0 stays for the header. The
  // check keeps next_page_ * kPageSize within 32 bits.
  if (next_page_ >= UINT32_MAX / ntx::kPageSize) {
    return Status::Error(ErrorKind::kIo, "the index would pass 4 GB");
  }
  uint32_t offset = next_page_++ * static_cast<uint32_t>(ntx::kPageSize);
  Buffer& b = buffers_[l.buffer];
  TAVIX_RETURN_IF_ERROR(sink_(offset, b.bytes));
  l.last_offset = offset;
  l.last_buffer = l.buffer;
  l.last_in_buffer = true;
  b.held = false;
  b.released = ++clock_;
  return offset;
}

Status NtxTreeBuilder::Add(std::span<const uint8_t> key, uint32_t recno) {
  size_t level = 0;
  uint32_t child = 0;
  // Full levels are written from the leaf upward, and each written offset becomes the child of the
  // item placed one level higher. With max_items 4, the fifth key writes the leaf at 1024 and
  // starts a new leaf. With no level above yet, it becomes item 0 of a new level-1 page with child
  // 1024.
  while (level < levels_.size() && levels_[level].count == layout_.max_items) {
    TAVIX_ASSIGN_OR_RETURN(uint32_t written, WriteFull(level, child));
    child = written;
    levels_[level].buffer = Acquire();
    levels_[level].count = 0;
    ++level;
  }
  if (level == levels_.size()) {
    levels_.push_back(Level{.buffer = Acquire()});
  }
  Level& l = levels_[level];
  PageOf(l.buffer).SetItem(l.count, child, recno, key);
  ++l.count;
  return Status::Ok();
}

// The last page of `level` takes keys from its left sibling (the page the level wrote last)
// through the parent's last separator until both hold about the same.
Status NtxTreeBuilder::Balance(size_t level, std::vector<bool>* left_changed) {
  NtxPage right = PageOf(levels_[level].buffer);
  size_t n_right = right.count();
  if (n_right >= layout_.max_items / 2u) {
    return Status::Ok();
  }
  NtxPage parent = PageOf(levels_[level + 1].buffer);
  size_t sep = parent.count();
  Level& l = levels_[level];
  if (sep == 0 || parent.child(sep - 1) != l.last_offset || l.last_offset == 0) {
    return Internal("the last page of a level has no left sibling");
  }
  NtxPage left(std::span<uint8_t, ntx::kPageSize>(LastPageOf(l)), layout_);
  size_t n_left = left.count();
  // The left page came from WriteFull, which runs only on full pages, so n_left is max_items and
  // exceeds n_right. With n_left 10 and n_right 2, k is 4. Left items 7 to 9 fill right slots 0 to
  // 2, and the parent separator drops to slot 3 with the left's rightmost child. Left item 6
  // becomes the separator, and both pages end with 6.
  size_t k = (n_left - n_right) / 2;
  if (k == 0) {
    return Status::Ok();
  }
  right.InsertSlots(0, k);
  for (size_t j = 0; j + 1 < k; ++j) {
    size_t from = n_left - k + 1 + j;
    right.SetItem(j, left.child(from), left.recno(from), left.key(from));
  }
  right.SetItem(k - 1, left.child(n_left), parent.recno(sep - 1), parent.key(sep - 1));
  parent.SetItem(sep - 1, parent.child(sep - 1), left.recno(n_left - k), left.key(n_left - k));
  left.set_count(static_cast<uint16_t>(n_left - k));
  (*left_changed)[level] = true;
  return Status::Ok();
}

Result<uint32_t> NtxTreeBuilder::Finish() {
  std::vector<uint32_t> offsets;
  for (size_t level = 0; level < levels_.size(); ++level) {
    offsets.push_back(next_page_++ * static_cast<uint32_t>(ntx::kPageSize));
    NtxPage page = PageOf(levels_[level].buffer);
    // Offsets are assigned bottom-up, so the root gets the highest one and is returned. Each
    // level's rightmost child points at the last page of the level below; leaves get 0.
    page.set_child(levels_[level].count, level == 0 ? 0 : offsets[level - 1]);
    page.set_count(levels_[level].count);
  }
  std::vector<bool> left_changed(levels_.size(), false);
  // Runs from the level under the root down to the leaves; the root has no parent and is never
  // balanced.
  for (size_t level = levels_.size() - 1; level-- > 0;) {
    TAVIX_RETURN_IF_ERROR(Balance(level, &left_changed));
  }
  for (size_t level = 0; level < levels_.size(); ++level) {
    TAVIX_RETURN_IF_ERROR(sink_(offsets[level], buffers_[levels_[level].buffer].bytes));
  }
  // Changed left siblings were already sunk when they filled, so they are sent again with their
  // balanced contents.
  for (size_t level = 0; level < levels_.size(); ++level) {
    if (left_changed[level]) {
      TAVIX_RETURN_IF_ERROR(sink_(levels_[level].last_offset, LastPageOf(levels_[level])));
    }
  }
  return offsets.back();
}

std::span<uint8_t> NtxKeyList::Append(uint32_t recno) {
  size_t at = used_;
  if (at + entry_size_ > block_.size()) {
    // Capacity doubles in entries, starting at 1024. A 10-byte key gives 14-byte entries, so the
    // first append reserves 14,336 bytes.
    Reserve(std::max<size_t>(2 * size(), 1024));
  }
  used_ += entry_size_;
  uint8_t* e = block_.data() + at;
  // Big-endian, so comparing these four bytes gives the numeric order of record numbers.
  StoreU32BigEndian(e + key_size_, recno);
  return {e, key_size_};
}

void NtxKeyList::Reserve(size_t n) {
  if (n * entry_size_ <= block_.size()) {
    return;
  }
  os::ScratchBlock bigger(n * entry_size_);
  if (used_ > 0) {
    std::memcpy(bigger.data(), block_.data(), used_);
  }
  block_ = std::move(bigger);
}

void NtxKeyList::Clear(bool release) {
  used_ = 0;
  if (release) {
    block_ = os::ScratchBlock();
  }
}

uint32_t NtxKeyList::recno(size_t i) const {
  const uint8_t* e = block_.data() + i * entry_size_ + key_size_;
  return LoadU32BigEndian(e);
}

void NtxKeyList::Sort(bool descending) {
  SortFixedEntries(block_, size(), key_size_, entry_size_, descending);
}

void NtxKeyList::KeepFirstOfEachKey() {
  size_t n = size();
  if (n == 0) {
    return;
  }
  size_t kept = 1;
  // Each entry is compared with the last one kept, on key bytes only. Keys A, A, B keep entries 0
  // and 2, compacted into two entries.
  for (size_t i = 1; i < n; ++i) {
    const uint8_t* prev = block_.data() + (kept - 1) * entry_size_;
    const uint8_t* cur = block_.data() + i * entry_size_;
    if (std::memcmp(prev, cur, key_size_) != 0) {
      if (kept != i) {
        std::memcpy(block_.data() + kept * entry_size_, cur, entry_size_);
      }
      ++kept;
    }
  }
  used_ = kept * entry_size_;
}

}  // namespace tavix::rt::rdd
