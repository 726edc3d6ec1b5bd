/*
 * Walks, seeks and looks up items in an NTX B-tree, holding a position as an NtxPath of (page,
 * index) steps from the root down. First, Last and Seek build a path by descending from the
 * header's root. Next and Prev move a path by one item: from a branch item they descend into a
 * child subtree, and when a leaf runs out they climb back to an ancestor; an empty path means past
 * an end. Every page put on a path goes through Push, which caps the depth at kMaxDepth and, when
 * a guard is set, marks the page in the NtxWalkGuard's bit set, so a page entered twice is
 * reported as damage.
 */
#include "rt/rdd/ntx_tree.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tavix::rt::rdd {

using base::Result;
using base::Status;

// All bits are cleared before the path's pages are marked, so pages from an earlier walk do not
// count against this one.
void NtxWalkGuard::Start(const NtxPath& path, bool forward, uint64_t generation) {
  std::fill(bits_.begin(), bits_.end(), 0);
  active_ = true;
  forward_ = forward;
  generation_ = generation;
  for (const NtxPathStep& step : path) {
    (void)Enter(step.page, std::string());
  }
}

Status NtxWalkGuard::Enter(uint32_t page, const std::string& file) {
  // The page offset divided by the page size gives the page's ordinal, one bit each; ordinal 70 is
  // bit 6 of word 1.
  const size_t n = page / ntx::kPageSize;
  if (n / 64 >= bits_.size()) {
    // The new words are zero, meaning not entered. The vector grows by half its size beyond the
    // word needed, so a walk that keeps reaching higher pages does not resize at every step.
    bits_.resize(n / 64 + 1 + bits_.size() / 2);
  }
  const uint64_t bit = uint64_t{1} << (n % 64);
  if (bits_[n / 64] & bit) {
    return Status::Corrupt(
        file,
        "page " + std::to_string(page) + " is reached twice: two pages point to it, or a cycle",
        page);
  }
  bits_[n / 64] |= bit;
  return Status::Ok();
}

NtxTree::NtxTree(NtxFile& file) : file_(file) {}

bool NtxTree::descending() const { return file_.header().descending; }

bool NtxTree::by_recno() const { return (file_.header().signature & ntx::kSigSortRecno) != 0; }

int NtxTree::Compare(std::span<const uint8_t> key, std::span<const uint8_t> search) const {
  // Only the shorter length is compared, so a search shorter than the key matches every key that
  // begins with it: key "ABC " against search "AB" gives 0. A descending index flips the sign, so
  // callers always see index order.
  int c = std::memcmp(key.data(), search.data(), std::min(key.size(), search.size()));
  return descending() ? -c : c;
}

int NtxTree::CompareItem(const NtxPage& page, size_t k, std::span<const uint8_t> key,
                         uint32_t recno) const {
  int c = Compare(page.key(k), key);
  // With record ordering, equal keys rank by record number, so Insert puts (key, recno) among its
  // equals in record order. Otherwise a tie stays 0, and Insert's <= 0 test places the new key
  // after every equal key.
  if (c == 0 && by_recno()) {
    uint32_t r = page.recno(k);
    c = r < recno ? -1 : (r > recno ? 1 : 0);
  }
  return c;
}

Status NtxTree::Push(NtxPath* path, uint32_t page, uint16_t index) {
  // The depth check runs even without a guard, so a child pointer that leads back up stops after
  // kMaxDepth pages instead of descending forever.
  if (path->size() >= kMaxDepth) {
    return Status::Corrupt(file_.name(),
                           "the tree is more than " + std::to_string(kMaxDepth) +
                               " pages deep: page " + std::to_string(page) +
                               " is reached again through a child pointer",
                           page);
  }
  if (guard_ != nullptr) {
    TAVIX_RETURN_IF_ERROR(guard_->Enter(page, file_.name()));
  }
  path->push_back({page, index});
  return Status::Ok();
}

// Index 0 on a branch step means that child 0 is being walked. When that subtree is used up,
// ClimbForward stops on item 0 of the branch. An empty leaf is passed over by climbing.
Status NtxTree::DescendFirst(uint32_t page, NtxPath* path) {
  for (;;) {
    TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.Page(page));
    TAVIX_RETURN_IF_ERROR(Push(path, page, 0));
    if (p.leaf()) {
      return p.count() > 0 ? Status::Ok() : ClimbForward(path);
    }
    page = p.child(0);
  }
}

Status NtxTree::DescendLast(uint32_t page, NtxPath* path) {
  for (;;) {
    TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.Page(page));
    uint16_t n = p.count();
    if (p.leaf()) {
      // The leaf step names its last item. Each branch step holds n, the rightmost child, which
      // has no item of its own, so ClimbBack later steps back to item n-1.
      TAVIX_RETURN_IF_ERROR(Push(path, page, n > 0 ? n - 1 : 0));
      return n > 0 ? Status::Ok() : ClimbBack(path);
    }
    TAVIX_RETURN_IF_ERROR(Push(path, page, n));
    page = p.child(n);
  }
}

// The bottom page is used up: the next item is the first ancestor item after the child
// position taken through it.
Status NtxTree::ClimbForward(NtxPath* path) {
  // The used-up leaf is dropped. Each remaining step's index names the child just finished, which
  // is also the number of the branch item that follows it. For example, after walking child 2 of a
  // page with 3 items, item 2 is next. If every ancestor was at its last child, the path ends
  // empty, past the end.
  path->pop_back();
  while (!path->empty()) {
    TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.Page(path->back().page));
    if (path->back().index < p.count()) {
      return Status::Ok();
    }
    path->pop_back();
  }
  return Status::Ok();
}

Status NtxTree::ClimbBack(NtxPath* path) {
  // Going backwards, the item before child i is item i-1. Decrementing the index both names that
  // item and leaves the step on child i-1 for the next Prev. A step at index 0 has nothing before
  // it and is dropped.
  path->pop_back();
  while (!path->empty()) {
    if (path->back().index > 0) {
      --path->back().index;
      return Status::Ok();
    }
    path->pop_back();
  }
  return Status::Ok();
}

Status NtxTree::First(NtxPath* path) {
  path->clear();
  return DescendFirst(file_.header().root, path);
}

Status NtxTree::Last(NtxPath* path) {
  path->clear();
  return DescendLast(file_.header().root, path);
}

Status NtxTree::Next(NtxPath* path) {
  if (path->empty()) {
    return Status::Ok();
  }
  NtxPathStep& at = path->back();
  TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.Page(at.page));
  // On a branch, the successor is the first item of the subtree to the right, child(index + 1).
  // The raised index also records that child as the one being walked.
  if (!p.leaf()) {
    ++at.index;
    return DescendFirst(p.child(at.index), path);
  }
  if (at.index + 1 < p.count()) {
    ++at.index;
    return Status::Ok();
  }
  return ClimbForward(path);
}

Status NtxTree::Prev(NtxPath* path) {
  if (path->empty()) {
    return Status::Ok();
  }
  NtxPathStep& at = path->back();
  TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.Page(at.page));
  // On a branch, the predecessor is the last item of child(index), the subtree on the left. The
  // index stays as it is, because ClimbBack will step past this item once that subtree is used up.
  if (!p.leaf()) {
    return DescendLast(p.child(at.index), path);
  }
  if (at.index > 0) {
    --at.index;
    return Status::Ok();
  }
  return ClimbBack(path);
}

Status NtxTree::Seek(std::span<const uint8_t> search, bool after, NtxPath* path) {
  path->clear();
  uint32_t page = file_.header().root;
  for (;;) {
    TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.Page(page));
    // lo is the first item the test rejects. With `after` false that is the first key >= search;
    // with `after` true it is the first key > search. Only child(lo) can hold an earlier match. If
    // the leaf has no such key, ClimbForward moves on to the ancestor item that follows.
    const size_t lo = p.FirstNotBefore([&](size_t k) {
      const int c = Compare(p.key(k), search);
      return after ? c <= 0 : c < 0;
    });
    TAVIX_RETURN_IF_ERROR(Push(path, page, static_cast<uint16_t>(lo)));
    if (p.leaf()) {
      return lo < p.count() ? Status::Ok() : ClimbForward(path);
    }
    page = p.child(lo);
  }
}

Status NtxTree::Find(std::span<const uint8_t> key, uint32_t recno, NtxPath* path) {
  // Seek stops on the first key equal to `key`, or the first after it. Equal keys may span leaves
  // and branch items, so the loop steps forward until the key changes, the record matches, or,
  // with record ordering, it has passed `recno`.
  TAVIX_RETURN_IF_ERROR(Seek(key, false, path));
  // Equal keys may run over many pages: a walk of its own.
  NtxWalkGuard walk;
  walk.Start(*path, /*forward=*/true, 0);
  // A fresh guard replaces the caller's guard for this walk, and Restore puts the caller's guard
  // back on every return, error returns from the macros included. Start counts Seek's pages as
  // entered.
  struct Restore {
    NtxWalkGuard*& slot;
    NtxWalkGuard* previous;
    ~Restore() { slot = previous; }
  } restore{guard_, std::exchange(guard_, &walk)};
  std::vector<uint8_t> at;
  while (!path->empty()) {
    TAVIX_RETURN_IF_ERROR(KeyAt(*path, &at));
    if (Compare(at, key) != 0) {
      break;
    }
    TAVIX_ASSIGN_OR_RETURN(uint32_t r, RecnoAt(*path));
    if (r == recno) {
      return Status::Ok();
    }
    if (by_recno() && r > recno) {
      break;
    }
    TAVIX_RETURN_IF_ERROR(Next(path));
  }
  // When the record is not found, the path is cleared, so the caller gets no position on some
  // other record's key.
  path->clear();
  return Status::Ok();
}

Result<uint32_t> NtxTree::RecnoAt(const NtxPath& path) {
  TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.Page(path.back().page));
  // An index at or past the page's count is reported as damage rather than read out of range.
  if (path.back().index >= p.count()) {
    return Status::Corrupt(file_.name(), "a position past the keys of a page", path.back().page);
  }
  return p.recno(path.back().index);
}

Status NtxTree::KeyAt(const NtxPath& path, std::vector<uint8_t>* key) {
  TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.Page(path.back().page));
  if (path.back().index >= p.count()) {
    return Status::Corrupt(file_.name(), "a position past the keys of a page", path.back().page);
  }
  std::span<const uint8_t> k = p.key(path.back().index);
  key->assign(k.begin(), k.end());
  return Status::Ok();
}

}  // namespace tavix::rt::rdd
