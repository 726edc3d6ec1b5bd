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
// Pure code; linear time apart from one sort of the hashes.
#ifndef TAVIX_TOOLS_RECORD_REPEATS_H_
#define TAVIX_TOOLS_RECORD_REPEATS_H_

#include <cstdint>
#include <span>
#include <vector>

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

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_RECORD_REPEATS_H_
