// Changes to the tree: adding and removing keys, with the page splits, sharing and joins
// that keep every page within its bounds.
#include <utility>

#include "rt/rdd/ntx_tree.h"

namespace tavix::rt::rdd {

using base::Result;
using base::Status;

namespace {

// The item is copied, key bytes included, so it outlives the page view and can be moved into
// another page's item list.
NtxItem ItemOf(const NtxPage& page, size_t k) {
  std::span<const uint8_t> key = page.key(k);
  return {page.child(k), page.recno(k), {key.begin(), key.end()}};
}

// left's items, the separator (its child: left's last child), right's items.
NtxItems Concat(NtxItems left, NtxItem sep, NtxItems right) {
  // Coming down into the joined list, the separator sits after left's last item, so it takes
  // left's rightmost child as its own. Right's rightmost child becomes the joined list's last
  // child.
  sep.child = left.last_child;
  left.items.push_back(std::move(sep));
  for (NtxItem& it : right.items) {
    left.items.push_back(std::move(it));
  }
  left.last_child = right.last_child;
  return left;
}

Status Write(NtxFile& file, uint32_t page, const NtxItems& items) {
  TAVIX_ASSIGN_OR_RETURN(NtxPage p, file.MutablePage(page));
  WriteNtxItems(items, p);
  return Status::Ok();
}

}  // namespace

Status NtxTree::Insert(std::span<const uint8_t> key, uint32_t recno, bool unique, bool* added) {
  *added = false;
  NtxPath path;
  uint32_t page = file_.header().root;
  for (;;) {
    TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.Page(page));
    const size_t lo =
        p.FirstNotBefore([&](size_t k) { return CompareItem(p, k, key, recno) <= 0; });
    if (unique && ((lo > 0 && Compare(p.key(lo - 1), key) == 0) ||
                   (lo < p.count() && Compare(p.key(lo), key) == 0))) {
      return Status::Ok();
    }
    TAVIX_RETURN_IF_ERROR(Push(&path, page, static_cast<uint16_t>(lo)));
    if (p.leaf()) {
      break;
    }
    page = p.child(lo);
  }
  TAVIX_RETURN_IF_ERROR(
      InsertItem(path, path.size() - 1, NtxItem{0, recno, {key.begin(), key.end()}}));
  *added = true;
  return Status::Ok();
}

// Puts `item` at the position path[level] names in its page.
Status NtxTree::InsertItem(NtxPath& path, size_t level, NtxItem item) {
  const uint32_t page = path[level].page;
  const uint16_t pos = path[level].index;
  const size_t max = file_.layout().max_items;
  TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.MutablePage(page));
  // A page with room takes the item in place. A full page builds its list of max + 1 items and
  // tries a sibling under the same parent before it splits.
  if (p.count() < max) {
    p.InsertSlots(pos, 1);
    p.SetItem(pos, item.child, item.recno, item.key);
    return Status::Ok();
  }
  NtxItems all = ReadNtxItems(p);
  all.items.insert(all.items.begin() + pos, std::move(item));
  if (level > 0) {
    const uint32_t parent = path[level - 1].page;
    const size_t i = path[level - 1].index;
    TAVIX_ASSIGN_OR_RETURN(NtxPage pp, file_.Page(parent));
    // A sibling with room takes part of the keys (the right one first).
    if (i < pp.count()) {
      uint32_t right = pp.child(i + 1);
      TAVIX_ASSIGN_OR_RETURN(NtxPage r, file_.Page(right));
      // A sibling qualifies when r.count() + max <= 2 * (max - 1). With max 10, a right sibling of
      // 8 keys qualifies: 11 + separator + 8 gives 20 items. Share puts 9 on the left, 1 in the
      // parent and 10 on the right, so neither page exceeds max.
      if (r.count() + max <= 2 * (max - 1)) {
        return Share(parent, i, page, right,
                     Concat(std::move(all), ItemOf(pp, i), ReadNtxItems(r)));
      }
    }
    if (i > 0) {
      uint32_t left = pp.child(i - 1);
      TAVIX_ASSIGN_OR_RETURN(NtxPage l, file_.Page(left));
      if (l.count() + max <= 2 * (max - 1)) {
        return Share(parent, i - 1, left, page,
                     Concat(ReadNtxItems(l), ItemOf(pp, i - 1), std::move(all)));
      }
    }
  }
  return Split(path, level, std::move(all));
}

// `all` holds max + 1 keys: the first half goes to a new left sibling, the middle key up.
Status NtxTree::Split(NtxPath& path, size_t level, NtxItems all) {
  const uint32_t page = path[level].page;
  // With max 10 there are 11 items and half is 5. Items 0-4 go to the new page, item 5 goes up,
  // and items 6-10 stay on the old page.
  const size_t half = all.items.size() / 2;
  TAVIX_ASSIGN_OR_RETURN(uint32_t fresh, file_.AllocatePage());
  NtxItems left;
  left.items.assign(std::make_move_iterator(all.items.begin()),
                    std::make_move_iterator(all.items.begin() + half));
  // The subtree that lay between item half-1 and the separator becomes the new left page's
  // rightmost child.
  left.last_child = all.items[half].child;
  NtxItem sep = std::move(all.items[half]);
  // The separator is inserted at the parent position that pointed to `page`. Its child is the new
  // left page, and the old pointer to `page` follows it.
  sep.child = fresh;
  NtxItems right;
  right.items.assign(std::make_move_iterator(all.items.begin() + half + 1),
                     std::make_move_iterator(all.items.end()));
  right.last_child = all.last_child;
  TAVIX_RETURN_IF_ERROR(Write(file_, fresh, left));
  TAVIX_RETURN_IF_ERROR(Write(file_, page, right));
  if (level > 0) {
    // A full parent goes through the same sharing or splitting in turn, possibly up to the root.
    return InsertItem(path, level - 1, std::move(sep));
  }
  // A split root gets a new root holding only the separator, with the old page as its last child,
  // and the tree grows one level.
  TAVIX_ASSIGN_OR_RETURN(uint32_t root, file_.AllocatePage());
  NtxItems top;
  top.items.push_back(std::move(sep));
  top.last_child = page;
  TAVIX_RETURN_IF_ERROR(Write(file_, root, top));
  file_.SetRoot(root);
  return Status::Ok();
}

// Spreads `joined` (left's keys, separator `sep` of `parent`, right's keys) over the two
// pages so that both hold about the same.
Status NtxTree::Share(uint32_t parent, size_t sep, uint32_t left, uint32_t right, NtxItems joined) {
  const size_t total = joined.items.size();
  // With total 20, a is 9: items 0-8 go left, item 9 becomes the parent's separator, and items
  // 10-19 go right. An odd split gives the extra item to the right.
  const size_t a = (total - 1) / 2;
  NtxItems l, r;
  l.items.assign(std::make_move_iterator(joined.items.begin()),
                 std::make_move_iterator(joined.items.begin() + a));
  l.last_child = joined.items[a].child;
  r.items.assign(std::make_move_iterator(joined.items.begin() + a + 1),
                 std::make_move_iterator(joined.items.end()));
  r.last_child = joined.last_child;
  TAVIX_RETURN_IF_ERROR(Write(file_, left, l));
  TAVIX_RETURN_IF_ERROR(Write(file_, right, r));
  TAVIX_ASSIGN_OR_RETURN(NtxPage pp, file_.MutablePage(parent));
  // The parent item keeps pointing at `left` and takes the middle key. `right` stays the next
  // child, so no child pointer changes.
  pp.SetItem(sep, left, joined.items[a].recno, joined.items[a].key);
  return Status::Ok();
}

Result<NtxItems> NtxTree::JoinedItems(uint32_t parent, size_t sep, uint32_t left, uint32_t right) {
  TAVIX_ASSIGN_OR_RETURN(NtxPage pp, file_.Page(parent));
  TAVIX_ASSIGN_OR_RETURN(NtxPage l, file_.Page(left));
  TAVIX_ASSIGN_OR_RETURN(NtxPage r, file_.Page(right));
  return Concat(ReadNtxItems(l), ItemOf(pp, sep), ReadNtxItems(r));
}

Status NtxTree::Remove(std::span<const uint8_t> key, uint32_t recno, bool* removed) {
  *removed = false;
  NtxPath path;
  // Find matches the exact (key, recno), so other records with the same key stay.
  TAVIX_RETURN_IF_ERROR(Find(key, recno, &path));
  if (path.empty()) {
    return Status::Ok();
  }
  const size_t level = path.size() - 1;
  const uint32_t page = path[level].page;
  const uint16_t k = path[level].index;
  TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.MutablePage(page));
  if (p.leaf()) {
    p.RemoveSlots(k, 1);
  } else {
    // The key's predecessor, the last key of its left subtree, takes its place.
    TAVIX_RETURN_IF_ERROR(DescendLast(p.child(k), &path));
    Status empty = Status::Corrupt(
        file_.name(), "page " + std::to_string(page) + " has an empty subtree before a key", page);
    // A descent that did not end on a leaf below this page means the key has no predecessor inside
    // its left subtree.
    if (path.size() <= level + 1) {
      return empty;
    }
    TAVIX_ASSIGN_OR_RETURN(NtxPage leaf, file_.MutablePage(path.back().page));
    if (!leaf.leaf()) {
      return empty;
    }
    uint16_t last = path.back().index;
    // The branch item keeps its left child pointer and takes the predecessor's recno and key.
    p.SetItem(k, p.child(k), leaf.recno(last), leaf.key(last));
    leaf.RemoveSlots(last, 1);
  }
  *removed = true;
  return FixUnderflow(path, path.size() - 1);
}

// A page left with fewer than max / 2 keys joins a sibling (when both fit in one page) or
// shares its sibling's keys; the parent may then be short in turn.
Status NtxTree::FixUnderflow(NtxPath& path, size_t level) {
  const uint32_t page = path[level].page;
  TAVIX_ASSIGN_OR_RETURN(NtxPage p, file_.Page(page));
  if (level == 0) {
    // The root has no lower bound. Only a branch root left with no key is replaced by its single
    // child, which shortens the tree by one level.
    if (p.count() == 0 && !p.leaf()) {
      uint32_t child = p.child(0);
      TAVIX_RETURN_IF_ERROR(file_.FreePage(page));
      file_.SetRoot(child);
    }
    return Status::Ok();
  }
  const size_t max = file_.layout().max_items;
  // With max 10, a page holding 5 or more keys needs nothing.
  if (p.count() >= max / 2) {
    return Status::Ok();
  }
  const uint32_t parent = path[level - 1].page;
  const size_t i = path[level - 1].index;
  TAVIX_ASSIGN_OR_RETURN(NtxPage pp, file_.Page(parent));
  if (pp.count() == 0) {
    return Status::Ok();  // no sibling to work with
  }
  // The page pairs with its left sibling when it has one, else with its right; in both cases
  // `left` and `right` are the two children on either side of item `sep`.
  const size_t sep = i > 0 ? i - 1 : i;
  const uint32_t left = pp.child(sep);
  const uint32_t right = pp.child(sep + 1);
  TAVIX_ASSIGN_OR_RETURN(NtxItems joined, JoinedItems(parent, sep, left, right));
  // More than max items do not fit in one page, so they are spread over both pages. The parent's
  // count does not change, so the repair ends here.
  if (joined.items.size() > max) {
    return Share(parent, sep, left, right, std::move(joined));
  }
  TAVIX_RETURN_IF_ERROR(Write(file_, left, joined));
  TAVIX_ASSIGN_OR_RETURN(NtxPage mp, file_.MutablePage(parent));
  // Before item `sep` is removed, the child after it is redirected to `left`, so the item that
  // moves into slot `sep` points at the joined page.
  mp.set_child(sep + 1, left);
  mp.RemoveSlots(sep, 1);
  TAVIX_RETURN_IF_ERROR(file_.FreePage(right));
  // The parent has lost one key and is checked in turn, up to the root.
  return FixUnderflow(path, level - 1);
}

}  // namespace tavix::rt::rdd
