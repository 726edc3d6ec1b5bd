// The NTX codec: the 1024-byte header and the index pages, decoded with every count, offset
// and page reference checked against the page and the file, and encoded the way the driver
// writes them. Items are reached only through a page's offset table, and every change keeps
// the table a full permutation of the page's item slots. Pure code: no I/O.
#ifndef TAVIX_RT_RDD_NTX_PAGE_H_
#define TAVIX_RT_RDD_NTX_PAGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rt/base/status.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/ntx_format.h"

namespace tavix::rt::rdd {

// The header as the file holds it.
struct NtxHeader {
  uint16_t signature = ntx::kSigClipper;
  uint16_t version = 1;
  uint32_t root = 0;
  uint32_t next_free = 0;
  uint16_t item_size = 0;
  uint16_t key_size = 0;
  uint16_t decimals = 0;
  uint16_t max_items = 0;
  uint16_t half_page = 0;
  std::string key_expr;  // up to the first NUL
  bool unique = false;
  bool descending = false;
  std::string for_expr;  // meaningful only with signature bit kSigFor
  std::string tag_name;  // "" when none was written
};

// What a page needs to know of its index.
struct NtxLayout {
  uint16_t key_size = 0;
  uint16_t item_size = 0;
  uint16_t max_items = 0;
};
inline NtxLayout LayoutOf(const NtxHeader& h) { return {h.key_size, h.item_size, h.max_items}; }

using NtxPageBytes = std::array<uint8_t, ntx::kPageSize>;

// The header's fields as they stand, nothing checked (listings of damaged files read them so).
// REQUIRES: bytes.size() >= ntx::kPageSize.
NtxHeader ReadNtxHeaderFields(std::span<const uint8_t> bytes);

// Decodes and checks a header (`bytes` = the first 1024 bytes; `file_size` the file's size).
// kCorrupt (naming `file` and the offset) for a signature outside the accepted ones, a key
// expression that is empty or starts below 0x20, a key size outside 1..256, an item size
// other than key size + 8, max items below 2 or too many for a page, decimals past the key
// size, and a root or first free page that is not a page offset inside the file.
// kUnsupported for large-file (0x0200), compound (0x8000) and partial (0x0008) indexes.
base::Result<NtxHeader> DecodeNtxHeader(std::span<const uint8_t> bytes, uint64_t file_size,
                                        const std::string& file);

// The full 1024-byte header (expressions cut to 255 bytes, tag name to 10).
NtxPageBytes EncodeNtxHeader(const NtxHeader& h);
// Bytes 0-11: signature, version, root, next free.
std::array<uint8_t, ntx::kHeaderPrefixSize> EncodeNtxHeaderPrefix(const NtxHeader& h);

// A view of one index page. The bytes and the layout must outlive the view. Accessors take
// item positions 0..count() (position count() is the item that only carries the last
// child); REQUIRES: the page passed CheckNtxPage(), or was made by InitFresh().
class NtxPage {
 public:
  NtxPage(std::span<uint8_t, ntx::kPageSize> bytes, const NtxLayout& layout)
      : b_(bytes), layout_(layout) {}

  uint16_t count() const { return LoadU16(b_, ntx::kCountOffset); }
  void set_count(uint16_t n);
  // The page offset of the item at position k (offset table entry k).
  uint16_t slot(size_t k) const {
    return LoadU16(b_, ntx::kTableOffset + ntx::kOffsetEntrySize * k);
  }
  uint32_t child(size_t k) const { return LoadU32(b_, slot(k) + ntx::kChildOffset); }
  uint32_t recno(size_t k) const { return LoadU32(b_, slot(k) + ntx::kRecnoOffset); }
  std::span<const uint8_t> key(size_t k) const {
    return std::span<const uint8_t>(b_).subspan(slot(k) + ntx::kKeyOffset, layout_.key_size);
  }
  bool leaf() const { return child(0) == 0; }
  // The binary search of a page: the first position k in 0..count() for which `before(k)` is
  // false, where `before` is true for a leading run of the keys (keys that sort before the
  // one looked for) and false for the rest.
  template <typename Before>
  size_t FirstNotBefore(Before before) const {
    size_t lo = 0;
    size_t hi = count();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (before(mid)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  void set_child(size_t k, uint32_t child);
  // Writes child, record number and key of the item at position k.
  void SetItem(size_t k, uint32_t child, uint32_t recno, std::span<const uint8_t> key);

  // Key count 0, the offset table in physical order, child of item 0 = 0. The item bytes
  // are left as they were, as the driver leaves them.
  void InitFresh();
  // Opens `k` positions at `pos` (0 <= pos <= count()): the slots named by entries
  // count()+1 .. count()+k move to positions pos .. pos+k-1 and the entries from pos on move
  // up by k (the driver's swap order). Count += k. REQUIRES: count() + k <= max items.
  void InsertSlots(size_t pos, size_t k);
  // Closes positions pos .. pos+k-1; their slots go past the new item count(). Count -= k.
  // REQUIRES: pos + k <= count().
  void RemoveSlots(size_t pos, size_t k);

 private:
  std::span<uint8_t, ntx::kPageSize> b_;
  NtxLayout layout_;
};

// Checks a page read at `page_offset` of a file of `file_size` bytes: the key count is at
// most max items; the max + 1 offset-table entries name distinct, non-overlapping item slots
// inside the page, after the table; the children of items 0..count are either all 0 (a
// leaf) or all page offsets inside the file other than this page. kCorrupt names `file`
// and the offset of the faulty field.
base::Status CheckNtxPage(std::span<const uint8_t> bytes, const NtxLayout& layout,
                          uint32_t page_offset, uint64_t file_size, const std::string& file);

// An item copied out of a page.
struct NtxItem {
  uint32_t child = 0;
  uint32_t recno = 0;
  std::vector<uint8_t> key;
};
// The items of a page in order, and the child after the last key.
struct NtxItems {
  std::vector<NtxItem> items;
  uint32_t last_child = 0;
};
NtxItems ReadNtxItems(const NtxPage& page);
// Rewrites the page with `items`: item k goes to the slot offset-table entry k names, the
// last child to the item after them. REQUIRES: items.items.size() <= max items.
void WriteNtxItems(const NtxItems& items, NtxPage& page);

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_PAGE_H_
