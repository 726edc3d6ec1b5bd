/*
 * Decodes and checks the NTX header page and index pages, encodes the header, and edits pages
 * through their offset table. DecodeNtxHeader reads the raw fields with ReadNtxHeaderFields and
 * then runs the signature, key-expression, layout and page-reference checks in that order,
 * returning the first failure with the offset of the faulty field. EncodeNtxHeader builds the full
 * page on top of EncodeNtxHeaderPrefix, so the leading bytes come from one encoder. An NtxPage
 * view reaches every item through offset-table entry k. InsertSlots and RemoveSlots only swap
 * table entries, so the table stays a permutation of the page's max_items + 1 slots, and
 * CheckNtxPage verifies that before a page is trusted to a view. ReadNtxItems and WriteNtxItems
 * copy a page's items out and back in table order.
 */
#include "rt/rdd/ntx_page.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "rt/rdd/bytes.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

// Always four uppercase hex digits of the low 16 bits; for example 0x0016 gives "0x0016", and
// higher bits are dropped.
std::string Hex4(uint32_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) {
    s += kDigits[(v >> shift) & 15];
  }
  return s;
}

// The text of a NUL-terminated field of `size` bytes at `at`.
std::string CString(std::span<const uint8_t> b, size_t at, size_t size) {
  // The whole field is read when it holds no NUL, because find returns npos and substr then keeps
  // all `size` bytes.
  std::string_view all = AsText(b.subspan(at, size));
  return std::string(all.substr(0, all.find('\0')));
}

// A signature is known only if it has no bits outside kSigAllowed and it either contains all of
// the kSigClipper bits or equals kSigSummer87. Known signatures are then refused as unsupported in
// the order large-file, compound, partial, and that order decides the message when several of
// these bits are set.
Status CheckSignature(uint16_t sig, const std::string& file) {
  bool known = (sig & ~ntx::kSigAllowed) == 0 &&
               ((sig & ntx::kSigClipper) == ntx::kSigClipper || sig == ntx::kSigSummer87);
  if (!known) {
    return Status::Corrupt(file, "bad signature " + Hex4(sig) + " (not an NTX index)",
                           ntx::kSignatureOffset);
  }
  if (sig & ntx::kSigLargeFile) {
    return Status::Error(ErrorKind::kUnsupported,
                         "large-file index (signature " + Hex4(sig) + ") is not supported", file, 0,
                         ntx::kSignatureOffset);
  }
  if (sig & ntx::kSigCompound) {
    return Status::Error(ErrorKind::kUnsupported,
                         "multi-tag index (signature " + Hex4(sig) + ") is not supported", file, 0,
                         ntx::kSignatureOffset);
  }
  if (sig & ntx::kSigPartial) {
    return Status::Error(ErrorKind::kUnsupported,
                         "partial index (signature " + Hex4(sig) + ") cannot be maintained", file,
                         0, ntx::kSignatureOffset);
  }
  return Status::Ok();
}

// Checks the sizes against each other: for example, key size 10 requires item size 18 and a
// max-items value that ntx::FitsInPage accepts for 10-byte keys. Decimals must be below the key
// size.
Status CheckLayout(const NtxHeader& h, const std::string& file) {
  if (h.key_size < 1 || h.key_size > ntx::kMaxKeySize) {
    return Status::Corrupt(file, "key size " + std::to_string(h.key_size) + " is not 1..256",
                           ntx::kKeySizeOffset);
  }
  if (h.item_size != h.key_size + ntx::kItemOverhead) {
    return Status::Corrupt(file,
                           "item size " + std::to_string(h.item_size) +
                               " does not match key size " + std::to_string(h.key_size) + " + 8",
                           ntx::kItemSizeOffset);
  }
  // Fewer than two items per page is refused as well as too many.
  if (h.max_items < 2 || !ntx::FitsInPage(h.max_items, h.key_size)) {
    return Status::Corrupt(file,
                           "max items " + std::to_string(h.max_items) + " do not fit a page of " +
                               std::to_string(h.key_size) + "-byte keys",
                           ntx::kMaxItemsOffset);
  }
  if (h.decimals >= h.key_size && h.decimals != 0) {
    return Status::Corrupt(
        file, "key decimals " + std::to_string(h.decimals) + " do not fit the key size",
        ntx::kDecimalsOffset);
  }
  return Status::Ok();
}

// A page reference in a header: 0 (when allowed) or a whole page inside the file.
Status CheckPageRef(uint32_t ref, bool zero_ok, uint64_t file_size, const char* what, size_t at,
                    const std::string& file) {
  if (ref == 0 && zero_ok) {
    return Status::Ok();
  }
  // Page 0 is the header, so a zero reference that is not allowed fails here. The sum is computed
  // in 64 bits so that a reference near the 32-bit limit cannot wrap. For a 2048-byte file, 1024
  // passes, 4096 lies past the end, and 1280 is not on a page boundary.
  if (ref == 0 || ref % ntx::kPageSize != 0 || uint64_t{ref} + ntx::kPageSize > file_size) {
    return Status::Corrupt(file,
                           std::string(what) + " " + std::to_string(ref) +
                               " is not a page inside the file (" + std::to_string(file_size) +
                               " bytes)",
                           at);
  }
  return Status::Ok();
}

}  // namespace

// The unique and descending flags are true for any nonzero byte. The FOR expression is read only
// when the signature carries kSigFor, so with that bit clear it stays empty whatever the bytes
// hold.
NtxHeader ReadNtxHeaderFields(std::span<const uint8_t> b) {
  NtxHeader h;
  h.signature = LoadU16(b, ntx::kSignatureOffset);
  h.version = LoadU16(b, ntx::kVersionOffset);
  h.root = LoadU32(b, ntx::kRootOffset);
  h.next_free = LoadU32(b, ntx::kNextFreeOffset);
  h.item_size = LoadU16(b, ntx::kItemSizeOffset);
  h.key_size = LoadU16(b, ntx::kKeySizeOffset);
  h.decimals = LoadU16(b, ntx::kDecimalsOffset);
  h.max_items = LoadU16(b, ntx::kMaxItemsOffset);
  h.half_page = LoadU16(b, ntx::kHalfPageOffset);
  h.key_expr = CString(b, ntx::kKeyExprOffset, ntx::kExprSize);
  h.unique = b[ntx::kUniqueOffset] != 0;
  h.descending = b[ntx::kDescendingOffset] != 0;
  if (h.signature & ntx::kSigFor) {
    h.for_expr = CString(b, ntx::kForExprOffset, ntx::kExprSize);
  }
  h.tag_name = CString(b, ntx::kTagNameOffset, ntx::kTagNameSize);
  return h;
}

Result<NtxHeader> DecodeNtxHeader(std::span<const uint8_t> b, uint64_t file_size,
                                  const std::string& file) {
  // The buffer and the file size are both checked, so a full buffer still fails for a file shorter
  // than one page.
  if (b.size() < ntx::kPageSize || file_size < ntx::kPageSize) {
    return Status::Corrupt(file, "file is shorter than its 1024-byte header", 0);
  }
  const NtxHeader h = ReadNtxHeaderFields(b);
  TAVIX_RETURN_IF_ERROR(CheckSignature(h.signature, file));
  // The cast makes bytes at 0x80 and above count as printable instead of comparing as negative
  // chars.
  if (h.key_expr.empty() || static_cast<uint8_t>(h.key_expr[0]) < 0x20) {
    return Status::Corrupt(file, "the key expression is missing or starts with a control byte",
                           ntx::kKeyExprOffset);
  }
  TAVIX_RETURN_IF_ERROR(CheckLayout(h, file));
  // The root has to be a real page; the first free page may be 0.
  TAVIX_RETURN_IF_ERROR(
      CheckPageRef(h.root, false, file_size, "root page", ntx::kRootOffset, file));
  TAVIX_RETURN_IF_ERROR(
      CheckPageRef(h.next_free, true, file_size, "first free page", ntx::kNextFreeOffset, file));
  return h;
}

NtxPageBytes EncodeNtxHeader(const NtxHeader& h) {
  // Zero-initialised, so every byte no field is written to, including the ends of short
  // expressions and tag names, stays 0, which is where CString stops reading.
  NtxPageBytes b{};
  std::span<uint8_t> s(b);
  auto prefix = EncodeNtxHeaderPrefix(h);
  std::copy(prefix.begin(), prefix.end(), b.begin());
  StoreU16(s, ntx::kItemSizeOffset, h.item_size);
  StoreU16(s, ntx::kKeySizeOffset, h.key_size);
  StoreU16(s, ntx::kDecimalsOffset, h.decimals);
  StoreU16(s, ntx::kMaxItemsOffset, h.max_items);
  StoreU16(s, ntx::kHalfPageOffset, h.half_page);
  std::memcpy(&b[ntx::kKeyExprOffset], h.key_expr.data(),
              std::min(h.key_expr.size(), ntx::kMaxExprLength));
  b[ntx::kUniqueOffset] = h.unique ? 1 : 0;
  b[ntx::kDescendingOffset] = h.descending ? 1 : 0;
  // Written only under the same signature bit ReadNtxHeaderFields checks before reading it back.
  if (h.signature & ntx::kSigFor) {
    std::memcpy(&b[ntx::kForExprOffset], h.for_expr.data(),
                std::min(h.for_expr.size(), ntx::kMaxExprLength));
  }
  std::memcpy(&b[ntx::kTagNameOffset], h.tag_name.data(),
              std::min(h.tag_name.size(), ntx::kMaxTagLength));
  return b;
}

std::array<uint8_t, ntx::kHeaderPrefixSize> EncodeNtxHeaderPrefix(const NtxHeader& h) {
  std::array<uint8_t, ntx::kHeaderPrefixSize> b{};
  std::span<uint8_t> s(b);
  StoreU16(s, ntx::kSignatureOffset, h.signature);
  StoreU16(s, ntx::kVersionOffset, h.version);
  StoreU32(s, ntx::kRootOffset, h.root);
  StoreU32(s, ntx::kNextFreeOffset, h.next_free);
  return b;
}

void NtxPage::set_count(uint16_t n) { StoreU16(b_, ntx::kCountOffset, n); }

// Writes only the child field, which is how the last child at position count() is set without
// touching a key.
void NtxPage::set_child(size_t k, uint32_t child) {
  StoreU32(b_, slot(k) + ntx::kChildOffset, child);
}

// Copies exactly key_size bytes from `key`, whatever its length.
void NtxPage::SetItem(size_t k, uint32_t child, uint32_t recno, std::span<const uint8_t> key) {
  size_t at = slot(k);
  StoreU32(b_, at + ntx::kChildOffset, child);
  StoreU32(b_, at + ntx::kRecnoOffset, recno);
  std::memcpy(&b_[at + ntx::kKeyOffset], key.data(), layout_.key_size);
}

// Writes max_items + 1 table entries, entry u pointing at slot u in physical order. For a 10/18/50
// layout that is 104, 122, … up to 1004, whose item ends at 1022. Child 0 set to 0 makes the empty
// page read as a leaf.
void NtxPage::InitFresh() {
  set_count(0);
  size_t first = ntx::FirstSlotOffset(layout_.max_items);
  for (size_t u = 0; u <= layout_.max_items; ++u) {
    StoreU16(b_, ntx::kTableOffset + ntx::kOffsetEntrySize * u,
             static_cast<uint16_t>(first + u * layout_.item_size));
  }
  set_child(0, 0);
}

// The loop runs i from count() down to pos and swaps entry i with entry i + k. This moves the
// items at pos..count(), including the last-child item at count(), up by k, and brings the free
// slots named by entries count()+1..count()+k down into pos..pos+k-1. With count 0, pos 0 and k 1,
// entries 0 and 1 swap, so the old last-child item becomes position 1. Writing `i-- > pos` stops
// after handling pos, even for pos 0, without the unsigned counter wrapping.
void NtxPage::InsertSlots(size_t pos, size_t k) {
  size_t n = count();
  auto entry = [this](size_t i) { return ntx::kTableOffset + ntx::kOffsetEntrySize * i; };
  // Swapping from the top down carries the free slots above the items down to `pos`.
  for (size_t i = n + 1; i-- > pos;) {
    uint16_t a = LoadU16(b_, entry(i));
    StoreU16(b_, entry(i), LoadU16(b_, entry(i + k)));
    StoreU16(b_, entry(i + k), a);
  }
  set_count(static_cast<uint16_t>(n + k));
}

void NtxPage::RemoveSlots(size_t pos, size_t k) {
  size_t n = count();
  auto entry = [this](size_t i) { return ntx::kTableOffset + ntx::kOffsetEntrySize * i; };
  // Swaps entry i with entry i + k from pos upward, so the items after the gap and the last-child
  // item at count() move down. With count 3, pos 0 and k 2, entries 0↔2 and 1↔3 swap, and the two
  // removed slots end up at entries 2 and 3.
  for (size_t i = pos; i + k <= n; ++i) {
    uint16_t a = LoadU16(b_, entry(i));
    StoreU16(b_, entry(i), LoadU16(b_, entry(i + k)));
    StoreU16(b_, entry(i + k), a);
  }
  set_count(static_cast<uint16_t>(n - k));
}

// All max_items + 1 entries are checked, the free ones included, because InsertSlots later hands
// those slots out as items.
Status CheckNtxPage(std::span<const uint8_t> b, const NtxLayout& layout, uint32_t page_offset,
                    uint64_t file_size, const std::string& file) {
  const uint64_t at = page_offset;
  uint16_t n = LoadU16(b, ntx::kCountOffset);
  if (n > layout.max_items) {
    return Status::Corrupt(file,
                           "page " + std::to_string(page_offset) + " holds " + std::to_string(n) +
                               " keys, more than the " + std::to_string(layout.max_items) +
                               " a page can",
                           at);
  }
  const size_t first = ntx::FirstSlotOffset(layout.max_items);
  std::vector<uint16_t> slots(layout.max_items + 1);
  for (size_t k = 0; k <= layout.max_items; ++k) {
    slots[k] = LoadU16(b, ntx::kTableOffset + ntx::kOffsetEntrySize * k);
    if (slots[k] < first || slots[k] + layout.item_size > ntx::kPageSize) {
      return Status::Corrupt(file,
                             "page " + std::to_string(page_offset) + ": item " + std::to_string(k) +
                                 " at offset " + std::to_string(slots[k]) +
                                 " lies outside the page's item area",
                             at + ntx::kTableOffset + ntx::kOffsetEntrySize * k);
    }
  }
  // After sorting, two neighbours closer together than one item overlap. A difference of 0 catches
  // two entries naming the same slot.
  std::vector<uint16_t> sorted = slots;
  std::sort(sorted.begin(), sorted.end());
  for (size_t k = 1; k < sorted.size(); ++k) {
    if (sorted[k] - sorted[k - 1] < layout.item_size) {
      return Status::Corrupt(
          file,
          "page " + std::to_string(page_offset) + ": the offset table names overlapping items at " +
              std::to_string(sorted[k - 1]) + " and " + std::to_string(sorted[k]),
          at + ntx::kTableOffset);
    }
  }
  // Item 0's child decides whether the page is a leaf, and items 0..count must all agree with it.
  // The children of free slots are not read.
  bool leaf = LoadU32(b, slots[0] + ntx::kChildOffset) == 0;
  for (size_t k = 0; k <= n; ++k) {
    uint32_t c = LoadU32(b, slots[k] + ntx::kChildOffset);
    bool bad = leaf ? c != 0
                    : (c == 0 || c % ntx::kPageSize != 0 || c == page_offset ||
                       uint64_t{c} + ntx::kPageSize > file_size);
    if (bad) {
      return Status::Corrupt(file,
                             "page " + std::to_string(page_offset) + ": item " + std::to_string(k) +
                                 " points to page " + std::to_string(c) +
                                 (leaf ? " in a leaf page" : ", which is no page of the file"),
                             at + slots[k] + ntx::kChildOffset);
    }
  }
  return Status::Ok();
}

// Copies the key bytes, so the result stays valid after the page changes; position count()
// provides only last_child.
NtxItems ReadNtxItems(const NtxPage& page) {
  NtxItems out;
  size_t n = page.count();
  out.items.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    std::span<const uint8_t> key = page.key(k);
    out.items.push_back({page.child(k), page.recno(k), {key.begin(), key.end()}});
  }
  out.last_child = page.child(n);
  return out;
}

// Writes into the slots the current table names without reordering the table. Slots past the new
// count keep their old bytes.
void WriteNtxItems(const NtxItems& items, NtxPage& page) {
  size_t n = items.items.size();
  page.set_count(static_cast<uint16_t>(n));
  for (size_t k = 0; k < n; ++k) {
    const NtxItem& it = items.items[k];
    page.SetItem(k, it.child, it.recno, it.key);
  }
  page.set_child(n, items.last_child);
}

}  // namespace tavix::rt::rdd
