// The keys of an index build in bounded memory: (key, record number) pairs come in any order
// and go out sorted by key, equal keys by ascending record number. While they fit in the
// memory budget they are sorted in memory (NtxKeyList); past it, each full list is sorted and
// written as a run to a scratch file beside the index, and the runs are merged in one pass.
// Both ways give the same order, so the index written from it is the same byte for byte.
// The scratch file is made only when a run spills, and removed when the sorter goes. A build
// keeps it beside its index (NtxRunFileName: the build holds the index to itself, so no one
// else uses that name); one a kill left behind is emptied and reused by the next build.
#ifndef TAVIX_RT_RDD_NTX_KEY_SORTER_H_
#define TAVIX_RT_RDD_NTX_KEY_SORTER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"
#include "rt/rdd/ntx_build.h"

namespace tavix::rt::rdd {

// The scratch file of the build of `index_file_name`.
std::string NtxRunFileName(std::string_view index_file_name);

class NtxKeySorter {
 public:
  // `expected`: how many pairs will come, as far as known (memory is reserved for at most
  // what the budget allows). `scratch_name`: the scratch file, opened exclusively.
  NtxKeySorter(os::FileSystem& fs, std::string scratch_name, uint16_t key_size,
               uint64_t memory_budget, size_t expected);
  ~NtxKeySorter();
  NtxKeySorter(const NtxKeySorter&) = delete;
  NtxKeySorter& operator=(const NtxKeySorter&) = delete;

  // Adds a pair (key.size() == key_size).
  base::Status Add(std::span<const uint8_t> key, uint32_t recno);
  // Hands every pair to `visit` in order; once only, after the last Add.
  base::Status Drain(
      const std::function<base::Status(std::span<const uint8_t> key, uint32_t recno)>& visit);
  // How many runs went to the scratch file (0: all sorted in memory).
  size_t runs() const { return runs_.size(); }
  // The pairs one run holds.
  size_t run_capacity() const { return per_run_; }

 private:
  struct Run {
    uint64_t offset = 0;  // of its first entry in the scratch file
    size_t count = 0;
  };

  base::Status Spill();
  base::Status Merge(const std::function<base::Status(std::span<const uint8_t>, uint32_t)>& visit);
  void RemoveScratch();

  os::FileSystem& fs_;
  std::string run_name_;
  uint16_t key_size_;
  size_t entry_size_;
  uint64_t budget_;
  size_t per_run_;
  std::unique_ptr<NtxKeyList> list_;
  std::unique_ptr<os::File> scratch_;
  uint64_t scratch_end_ = 0;
  std::vector<Run> runs_;
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_KEY_SORTER_H_
