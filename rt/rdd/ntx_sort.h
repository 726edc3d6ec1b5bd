// Sorting the fixed-size entries of an index build: each entry is a key followed by its
// record number (4 bytes, big-endian). A stable radix sort on the first eight key positions
// whose byte is not the same in every entry; when more positions vary, the runs that share
// those eight are then sorted on the whole key and the record number.
// Internal to rt/rdd.
#ifndef TAVIX_RT_RDD_NTX_SORT_H_
#define TAVIX_RT_RDD_NTX_SORT_H_

#include <cstddef>
#include <cstdint>

#include "rt/os/scratch.h"

namespace tavix::rt::rdd {

// Sorts the first `n` entries of `entries` (each `entry_size` bytes: `key_size` key bytes,
// then the record number) by key, byte by byte (reversed when `descending`), equal keys by
// ascending record number. The sorted entries may come back in another block.
void SortFixedEntries(os::ScratchBlock& entries, size_t n, size_t key_size, size_t entry_size,
                      bool descending);

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_SORT_H_
