// Runs of records that a table holds twice in a row, the trace an in-place pack leaves when it
// stops after moving the kept records down and before writing the new count: the kept records
// that sat near the end were copied into earlier slots, and their originals are still there,
// after the copies, between the deleted records of the old tail.
//
// The search works on one hash per record (its bytes without the deletion flag and the memo
// pointers, which a pack may have changed). A run is reported when:
//  - at least 2 records, with no deleted record among them, are followed in the same order
//    by records of the same content (deleted records may lie between those);
//  - at least 2 of them have a content the table holds exactly twice (once in each run).
// The second rule keeps quiet on tables where equal records are common and legitimate (blank
// records, codes repeated by the hundred): such records cannot tell a copy from a peer. A single
// repeated record is never reported: two equal records in a row happen in normal use.
// Linear time apart from one sort of the hashes. `RecordRepeatSearch` takes the records one by
// one and keeps what it needs in memory while that fits the memory budget; past it, the same
// search runs on scratch files (the hashes sorted through runs by `rt::rdd::NtxKeySorter`),
// with the same runs found in the same order.
#ifndef TAVIX_TOOLS_RECORD_REPEATS_H_
#define TAVIX_TOOLS_RECORD_REPEATS_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"

namespace tavix::tools {

struct RecordRepeat {
  uint32_t records = 0;        // records in each run
  uint32_t earlier_first = 0;  // the first run: consecutive records, none deleted
  uint32_t earlier_last = 0;
  uint32_t later_first = 0;  // the repeat: its first and last record (deleted ones may lie
  uint32_t later_last = 0;   // between them)
};

// The content hash of one record: `record` without byte 0 and without the byte ranges in
// `skip` (offset, length pairs, in increasing order).
uint64_t RecordHash(std::span<const uint8_t> record,
                    std::span<const std::pair<uint32_t, uint32_t>> skip);

// The runs in `hashes` (record r at index r - 1; `deleted` likewise), in record order; at most
// `max_runs`.
std::vector<RecordRepeat> FindRecordRepeats(std::span<const uint64_t> hashes,
                                            std::span<const uint8_t> deleted, size_t max_runs);

// The search over a table read in record order, within `memory_budget` bytes however many
// records it has. The scratch files (`scratch_name` and names made from it by a suffix) are
// made only past the budget and removed when the search goes.
class RecordRepeatSearch {
 public:
  // `expected`: how many records will come, as far as known.
  RecordRepeatSearch(rt::os::FileSystem& fs, std::string scratch_name, uint64_t memory_budget,
                     size_t expected);
  ~RecordRepeatSearch();
  RecordRepeatSearch(const RecordRepeatSearch&) = delete;
  RecordRepeatSearch& operator=(const RecordRepeatSearch&) = delete;

  // The next record (the first is record 1): its hash and whether it is deleted.
  rt::base::Status Add(uint64_t hash, bool deleted);
  // The runs, as FindRecordRepeats finds them; once only, after the last Add.
  rt::base::Result<std::vector<RecordRepeat>> Find(size_t max_runs);
  // Whether the search went to scratch files.
  bool spilled() const { return spilled_; }

 private:
  struct External;

  rt::base::Status Spill();

  rt::os::FileSystem& fs_;
  std::string scratch_name_;
  uint64_t budget_;
  size_t expected_;
  size_t memory_limit_;  // live records kept in memory at most
  uint32_t added_ = 0;
  bool spilled_ = false;
  std::vector<uint32_t> recno_;  // the live records while in memory
  std::vector<uint64_t> hash_;
  std::unique_ptr<External> external_;
};

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_RECORD_REPEATS_H_
