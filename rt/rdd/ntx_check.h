// The NTX checker: reads an index file without trusting any of it and says precisely what
// is wrong, then compares what the index holds with the keys of every record of its table.
// Structure: the header; every page reached from the root (key count, the offset table a
// permutation of the page's slots, child references inside the file, every leaf at the
// same depth, no page reached twice); keys in index order; the free list (no circle, no page
// that is also in the tree). Records: every record (deleted ones included) exactly once,
// under the key its key expression gives now (a unique index: each distinct key once).
#ifndef TAVIX_RT_RDD_NTX_CHECK_H_
#define TAVIX_RT_RDD_NTX_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "rt/os/file.h"

namespace tavix::rt::rdd {

class NtxIndex;

struct NtxCheckReport {
  std::vector<std::string> problems;  // damage: one sentence each
  std::vector<std::string> notes;     // worth knowing but harmless (unused pages)
  uint64_t keys = 0;
  uint32_t pages = 0;  // pages of the tree
  uint32_t depth = 0;  // levels of the tree
  uint32_t free_pages = 0;
  bool ok() const { return problems.empty(); }
};

// One key of the tree, in walk order.
struct NtxWalkEntry {
  uint32_t recno = 0;
  std::string key;
};

// Checks the structure of the index in `file` (named `name` in the report) and fills
// `entries` (when not null) with its keys in walk order. Reads only; never fails: an
// unreadable file is a problem in the report.
NtxCheckReport CheckNtxStructure(os::File& file, const std::string& name,
                                 std::vector<NtxWalkEntry>* entries);

// Compares `entries` (from CheckNtxStructure) with the keys `index` says the records of its
// table have; adds to `report`. The table is left on its phantom record.
void CheckNtxRecords(const std::vector<NtxWalkEntry>& entries, NtxIndex& index,
                     NtxCheckReport* report);

// A key's bytes for a message: printable ASCII as is, other bytes as \xNN, in quotes.
std::string QuoteKey(std::string_view key);

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_CHECK_H_
