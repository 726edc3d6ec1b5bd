// Bulk building of an NTX tree: the keys of every record sorted (equal keys in record order)
// and written bottom-up into full pages, as the driver's INDEX ON and REINDEX write them.
// Pages are allocated in increasing order from 1024 as they fill: a leaf takes keys until it
// holds max items, the next key goes up to the page of the level above as the separator
// whose child is the finished page, and a new leaf starts; likewise at every level. At the
// end each level's last page is linked as the rightmost child above it, and a last page
// holding fewer than max / 2 keys takes keys from its left sibling through the parent.
// Page buffers are reused the way the driver's page cache reuses them (eight buffers, the
// least recently released one taken, its old bytes left in the unused slots), so the files
// come out byte for byte as the driver writes them. Pure code: pages go to a sink.
#ifndef TAVIX_RT_RDD_NTX_BUILD_H_
#define TAVIX_RT_RDD_NTX_BUILD_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/scratch.h"
#include "rt/rdd/ntx_page.h"

namespace tavix::rt::rdd {

// Receives a finished page and its file offset. Pages come in increasing offset order;
// at Finish() the last page of each level follows, then again the left siblings that the
// final balancing changed (so a sink must accept rewrites of a page it already has).
using NtxPageSink = std::function<base::Status(uint32_t offset, std::span<const uint8_t> page)>;

class NtxTreeBuilder {
 public:
  NtxTreeBuilder(const NtxLayout& layout, NtxPageSink sink);
  NtxTreeBuilder(const NtxTreeBuilder&) = delete;
  NtxTreeBuilder& operator=(const NtxTreeBuilder&) = delete;

  // Adds the next key in index order (key.size() == the layout's key size).
  base::Status Add(std::span<const uint8_t> key, uint32_t recno);
  // Closes every level and returns the root's offset; with no key the root is one empty
  // leaf at 1024. The file then holds pages() pages after the header.
  base::Result<uint32_t> Finish();
  uint32_t pages() const { return next_page_ - 1; }

 private:
  struct Buffer {
    NtxPageBytes bytes{};
    bool held = false;
    uint64_t released = 0;  // when it was last given back (least recent is reused first)
  };
  struct Level {
    size_t buffer = 0;
    uint16_t count = 0;
    // The page this level wrote last, kept for the final balance: in the buffer it was
    // built in until that buffer is taken again, then in a copy.
    uint32_t last_offset = 0;
    size_t last_buffer = 0;
    bool last_in_buffer = false;
    NtxPageBytes last_copy{};
  };

  size_t Acquire();
  NtxPage PageOf(size_t buffer);
  NtxPageBytes& LastPageOf(Level& level);
  base::Result<uint32_t> WriteFull(size_t level, uint32_t last_child);
  base::Status Balance(size_t level, std::vector<bool>* left_changed);

  NtxLayout layout_;
  NtxPageSink sink_;
  std::vector<Buffer> buffers_;
  std::vector<Level> levels_;
  uint32_t next_page_ = 1;
  uint64_t clock_ = 0;
};

// The (key, record number) pairs of a build, kept as fixed-size entries.
class NtxKeyList {
 public:
  explicit NtxKeyList(uint16_t key_size) : key_size_(key_size), entry_size_(key_size + 4u) {}

  // Room for the key of `recno`, to be filled by the caller (key_size bytes).
  std::span<uint8_t> Append(uint32_t recno);
  void Reserve(size_t n);
  // Sorts by key bytes (reversed when `descending`), equal keys by ascending record number.
  void Sort(bool descending);
  // Drops every entry whose key equals the kept entry before it (after Sort: the lowest
  // record number of each key stays).
  void KeepFirstOfEachKey();

  // Empties the list; with `release` its memory goes too.
  void Clear(bool release);

  size_t size() const { return used_ / entry_size_; }
  // The entries as they lie: key, then the record number big-endian.
  std::span<const uint8_t> bytes() const { return {block_.data(), used_}; }
  std::span<const uint8_t> key(size_t i) const {
    return {block_.data() + i * entry_size_, key_size_};
  }
  uint32_t recno(size_t i) const;

 private:
  uint16_t key_size_;
  size_t entry_size_;
  os::ScratchBlock block_;  // entries: key, then the record number big-endian
  size_t used_ = 0;         // bytes of block_ in use
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_BUILD_H_
