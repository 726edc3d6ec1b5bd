// A window of consecutive records of an exclusively opened table, held in memory: reads are
// served from it (read-ahead for walks), writes land in it and reach the file when the window
// moves, when it is flushed (commit, close) or when it fills (write-behind for appends).
// Only for exclusive use: nobody else may see the file while records sit in the window.
#ifndef TAVIX_RT_RDD_RECORD_CACHE_H_
#define TAVIX_RT_RDD_RECORD_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"

namespace tavix::rt::rdd {

class RecordCache {
 public:
  // Records start at `data_offset` in `file`; `capacity_bytes` sizes the window (at least
  // one record).
  RecordCache(os::File& file, uint64_t data_offset, uint32_t record_length, size_t capacity_bytes);
  RecordCache(const RecordCache&) = delete;
  RecordCache& operator=(const RecordCache&) = delete;

  // Copies record `recno` into `out` (record_length bytes). Outside the window, writes the
  // window back and loads the records around `recno` (forward, or backward when the walk
  // goes down), never past `count`. kCorrupt when the file ends inside a record <= count.
  base::Status Read(uint32_t recno, uint32_t count, std::span<uint8_t> out);
  // Stores record `recno`: into the window when it is inside or right after it, otherwise
  // after writing the window back, as a new window of one record.
  base::Status Write(uint32_t recno, std::span<const uint8_t> record);
  // Writes every changed record to the file.
  base::Status Flush();
  // Forgets the window. REQUIRES: flushed (or the file content replaced).
  void Invalidate() { n_ = 0; }

 private:
  base::Status Load(uint32_t first, uint32_t n);

  os::File& file_;
  uint64_t data_offset_;
  uint32_t record_length_;
  uint32_t capacity_;  // records
  std::vector<uint8_t> bytes_;
  uint32_t first_ = 0;     // record number of the first record in the window
  uint32_t n_ = 0;         // records in the window
  uint32_t dirty_lo_ = 0;  // changed records: window indexes [dirty_lo_, dirty_hi_)
  uint32_t dirty_hi_ = 0;
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_RECORD_CACHE_H_
