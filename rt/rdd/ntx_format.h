// Byte layout of NTX index files (Clipper single-order indexes, as the DBFNTX driver writes
// them), as named constants. Every offset and size of the format that rt/rdd uses is spelled
// here and nowhere else. Pure constants: no code.
//
// File: 1024-byte pages. Page 0 is the header; index pages follow at 1024, 2048, ...; every
// page reference is the byte offset of the page (a multiple of 1024), 0 meaning none.
//
// Header page                                   Index page
//   off size                                      off        size
//    0   2  signature (flag word, 0x0006)           0          2  key count n (u16)
//    2   2  version (change counter, wraps)         2  2*(max+1)  offset table: entry k =
//    4   4  root page                                             offset of item k in the page
//    8   4  first free page, 0 = none           2*(max+2) (max+1)*item item slots
//   12   2  item size = key size + 8
//   14   2  key size (1..256)                   Item
//   16   2  decimals of a numeric key              0   4  child page (keys before this one)
//   18   2  max items per page                     4   4  record number
//   20   2  half page = max / 2                    8   key size  key bytes
//   22 256  key expression, NUL-padded          Items 0..n-1 are the keys in order; item n only
//  278   1  unique flag                         carries the child after the last key. The
//  279   1  0                                   table is a permutation of all max+1 slots.
//  280   1  descending flag                     A free page links to the next free page
//  281   1  0                                   through item 0's child field.
//  282 256  FOR expression (signature bit 0x0001)
//  538  12  tag name (written only when one was given)
//  550   1  custom flag
//  551 473  zeros
// All integers little-endian. After the build, header writes change only bytes 0-11.
#ifndef TAVIX_RT_RDD_NTX_FORMAT_H_
#define TAVIX_RT_RDD_NTX_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace tavix::rt::rdd::ntx {

inline constexpr size_t kPageSize = 1024;

// Header.
inline constexpr size_t kSignatureOffset = 0;
inline constexpr size_t kVersionOffset = 2;
inline constexpr size_t kRootOffset = 4;
inline constexpr size_t kNextFreeOffset = 8;
inline constexpr size_t kItemSizeOffset = 12;
inline constexpr size_t kKeySizeOffset = 14;
inline constexpr size_t kDecimalsOffset = 16;
inline constexpr size_t kMaxItemsOffset = 18;
inline constexpr size_t kHalfPageOffset = 20;
inline constexpr size_t kKeyExprOffset = 22;
inline constexpr size_t kExprSize = 256;
inline constexpr size_t kMaxExprLength = kExprSize - 1;  // a NUL always follows
inline constexpr size_t kUniqueOffset = 278;
inline constexpr size_t kDescendingOffset = 280;
inline constexpr size_t kForExprOffset = 282;
inline constexpr size_t kTagNameOffset = 538;
inline constexpr size_t kTagNameSize = 12;
inline constexpr size_t kMaxTagLength = 10;
inline constexpr size_t kCustomOffset = 550;
// The part of the header a writer rewrites after every update: signature, version, root and
// next free.
inline constexpr size_t kHeaderPrefixSize = 12;

// Signature bits.
inline constexpr uint16_t kSigClipper = 0x0006;    // a plain Clipper 5 index
inline constexpr uint16_t kSigSummer87 = 0x0003;   // accepted on read
inline constexpr uint16_t kSigFor = 0x0001;        // FOR condition present
inline constexpr uint16_t kSigPartial = 0x0008;    // built over a scope: not maintainable
inline constexpr uint16_t kSigExtLock = 0x0010;    // NTXLOCK2 locking (see lock.h)
inline constexpr uint16_t kSigSortRecno = 0x0100;  // equal keys kept in record order
inline constexpr uint16_t kSigLargeFile = 0x0200;  // page numbers instead of offsets
inline constexpr uint16_t kSigCompound = 0x8000;   // multi-tag file
inline constexpr uint16_t kSigAllowed = 0x87FF;    // no bit outside this may be set

// Index pages.
inline constexpr size_t kCountOffset = 0;
inline constexpr size_t kTableOffset = 2;
inline constexpr size_t kOffsetEntrySize = 2;
// Items.
inline constexpr size_t kChildOffset = 0;
inline constexpr size_t kRecnoOffset = 4;
inline constexpr size_t kKeyOffset = 8;
inline constexpr size_t kItemOverhead = 8;  // child + record number
inline constexpr size_t kMaxKeySize = 256;

// The first item slot of a page with `max_items`: after the count and max + 1 table entries.
constexpr size_t FirstSlotOffset(size_t max_items) {
  return kTableOffset + kOffsetEntrySize * (max_items + 1);
}

// Whether a page with `max_items` items of `key_size` fits in a page.
constexpr bool FitsInPage(size_t max_items, size_t key_size) {
  return FirstSlotOffset(max_items) + (max_items + 1) * (key_size + kItemOverhead) <= kPageSize;
}

// Max items the driver gives a new index: floor(1022 / (key size + 10)) - 1, made even when
// odd and above 2 (key 8 -> 54, 10 -> 50, 20 -> 32, 256 -> 2). Half page = max / 2.
constexpr uint16_t MaxItemsFor(size_t key_size) {
  size_t m = (kPageSize - 2) / (key_size + 10) - 1;
  if (m > 2 && m % 2 == 1) {
    --m;
  }
  return static_cast<uint16_t>(m);
}

// File names.
inline constexpr char kExtension[] = ".ntx";

}  // namespace tavix::rt::rdd::ntx

#endif  // TAVIX_RT_RDD_NTX_FORMAT_H_
