// Sorting the fixed-size entries of an index build: each entry is a key followed by its
// record number (4 bytes, big-endian). A stable radix sort on the first eight key bytes,
// then the runs that share them sorted on the rest of the key and the record number.
// Internal to rt/rdd.
#ifndef TAVIX_RT_RDD_NTX_SORT_H_
#define TAVIX_RT_RDD_NTX_SORT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavix::rt::rdd {

// Sorts `bytes` (a whole number of `entry_size`-byte entries, each `key_size` key bytes and
// then the record number) by key, byte by byte (reversed when `descending`), equal keys by
// ascending record number.
void SortFixedEntries(std::vector<uint8_t>& bytes, size_t key_size, size_t entry_size,
                      bool descending);

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_SORT_H_
