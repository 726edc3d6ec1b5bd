// The B-tree of an NTX file: walking it in key order, seeking, and keeping it right when a
// key is added or removed, the way the driver does: a new key goes after every equal key
// (or in record order with signature bit 0x0100); a full page first shares keys with a
// sibling under the same parent when the two have room, else splits, its first half going
// to a new left sibling and the middle key up to the parent (a split root gives a new
// root); a removed key in a branch page is replaced by its predecessor; a page left with
// fewer than max / 2 keys is joined with a sibling when they fit in one page (the right one
// is freed) or shares keys with it; a root left with no key but a child gives way to it.
// Every call runs inside a scope of the NtxFile (reads: read or write scope; changes: write
// scope). A descent deeper than kMaxDepth pages is damage (a child pointing back up), and so
// is a page that a walk enters twice (see NtxWalkGuard).
#ifndef TAVIX_RT_RDD_NTX_TREE_H_
#define TAVIX_RT_RDD_NTX_TREE_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rt/base/status.h"
#include "rt/rdd/ntx_file.h"

namespace tavix::rt::rdd {

// A position: the pages from the root down, each with the child position taken through it;
// on the last page, the item that is current. Empty: no item (an empty index, or past an
// end).
struct NtxPathStep {
  uint32_t page = 0;
  uint16_t index = 0;
};
using NtxPath = std::vector<NtxPathStep>;

// The pages one walk has entered. Walking in one direction, a walk enters each page of a tree
// once (it comes back to a parent only by climbing), so a page entered twice is damage: a
// page that two parents point to, or a cycle. Without this a walk over such a file would
// repeat whole subtrees, up to 2^depth times. One bit per page of the file.
class NtxWalkGuard {
 public:
  // True while a walk in direction `forward` is under way on the file's `generation`.
  bool Active(bool forward, uint64_t generation) const {
    return active_ && forward_ == forward && generation_ == generation;
  }
  // Starts a walk standing on `path` (its pages count as entered).
  void Start(const NtxPath& path, bool forward, uint64_t generation);
  void Reset() { active_ = false; }
  // Notes that the walk enters `page`: kCorrupt naming `file` when it did before.
  base::Status Enter(uint32_t page, const std::string& file);

 private:
  std::vector<uint64_t> bits_;
  bool active_ = false;
  bool forward_ = true;
  uint64_t generation_ = 0;
};

class NtxTree {
 public:
  static constexpr size_t kMaxDepth = 64;

  explicit NtxTree(NtxFile& file);
  // Every page the following calls enter is noted in `guard` (null: none). Long walks made
  // of many calls keep one guard across them.
  void set_guard(NtxWalkGuard* guard) { guard_ = guard; }

  // Moves to the first / last item, or to the next / previous one (empty path past an end).
  base::Status First(NtxPath* path);
  base::Status Last(NtxPath* path);
  base::Status Next(NtxPath* path);
  base::Status Prev(NtxPath* path);
  // The first item whose first search.size() bytes compare >= `search` (> when `after`).
  base::Status Seek(std::span<const uint8_t> search, bool after, NtxPath* path);
  // The item of (key, recno), or an empty path when the index does not hold it.
  base::Status Find(std::span<const uint8_t> key, uint32_t recno, NtxPath* path);

  // The current item. REQUIRES: !path.empty() and no change since the path was made.
  base::Result<uint32_t> RecnoAt(const NtxPath& path);
  base::Status KeyAt(const NtxPath& path, std::vector<uint8_t>* key);

  // Adds (key, recno). A unique index leaves it out when an equal key exists: *added false.
  base::Status Insert(std::span<const uint8_t> key, uint32_t recno, bool unique, bool* added);
  // Removes (key, recno); *removed false when the index does not hold it.
  base::Status Remove(std::span<const uint8_t> key, uint32_t recno, bool* removed);

  // Compares a key with `search` over search.size() bytes, in index order.
  int Compare(std::span<const uint8_t> key, std::span<const uint8_t> search) const;

 private:
  base::Status Push(NtxPath* path, uint32_t page, uint16_t index);
  base::Status DescendFirst(uint32_t page, NtxPath* path);
  base::Status DescendLast(uint32_t page, NtxPath* path);
  base::Status ClimbForward(NtxPath* path);
  base::Status ClimbBack(NtxPath* path);
  int CompareItem(const NtxPage& page, size_t k, std::span<const uint8_t> key,
                  uint32_t recno) const;
  base::Status InsertItem(NtxPath& path, size_t level, NtxItem item);
  base::Status Split(NtxPath& path, size_t level, NtxItems all);
  base::Status Share(uint32_t parent, size_t sep, uint32_t left, uint32_t right, NtxItems joined);
  base::Status FixUnderflow(NtxPath& path, size_t level);
  base::Result<NtxItems> JoinedItems(uint32_t parent, size_t sep, uint32_t left, uint32_t right);

  bool descending() const;
  bool by_recno() const;  // equal keys in record order (signature bit 0x0100)

  NtxFile& file_;
  NtxWalkGuard* guard_ = nullptr;
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_TREE_H_
