// Sorting the fixed-size entries of an index build: each entry is a key followed by its
// record number (4 bytes, big-endian). Only the key positions whose byte is not the same in
// every entry take part. When they hold few distinct bytes, each key is coded as a number
// that keeps its order and the entries are radix-sorted as code and record number; else a
// radix sort on the first eight such positions is finished by comparisons within the runs
// that share them.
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
