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
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rt/base/status.h"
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

// Receives each key of the tree, in walk order.
using NtxKeyVisitor = std::function<void(uint32_t recno, std::span<const uint8_t> key)>;

// Checks the structure of the index in `file` (named `name` in the report), the keys in
// index order included, and hands each key to `visit` (when given). Reads only; never
// fails: an unreadable file is a problem in the report.
NtxCheckReport CheckNtxStructure(os::File& file, const std::string& name,
                                 const NtxKeyVisitor& visit = nullptr);

class NtxKeySorter;

// The comparison of what an index holds with the keys its records have, in memory bounded by
// `memory_budget`: the keys of the walk and of the records are sorted together by record
// number (through the scratch file `scratch_name` past the budget, removed after).
class NtxRecordCheck {
 public:
  NtxRecordCheck(os::FileSystem& fs, NtxIndex& index, uint64_t memory_budget,
                 const std::string& scratch_name);
  ~NtxRecordCheck();
  NtxRecordCheck(const NtxRecordCheck&) = delete;
  NtxRecordCheck& operator=(const NtxRecordCheck&) = delete;

  // The visitor for CheckNtxStructure.
  NtxKeyVisitor Visitor();
  // Adds to `report` what is wrong. The table is left on its phantom record.
  void Finish(NtxCheckReport* report);

 private:
  NtxIndex& index_;
  uint16_t key_size_;
  base::Status failed_;  // the first failure of the scratch file while keys came
  std::unique_ptr<NtxKeySorter> by_recno_;
  std::unique_ptr<NtxKeySorter> by_key_;  // unique indexes: the keys held
};

// A key's bytes for a message: printable ASCII as is, other bytes as \xNN, in quotes.
std::string QuoteKey(std::string_view key);

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_CHECK_H_
