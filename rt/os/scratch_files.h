// Files a diagnostic makes for its own use and must not leave behind. The caller claims each
// name as it makes the file; every claimed file is removed when the set is destroyed (however
// the command ends), at program end (exit hooks) and, when SIGINT, SIGTERM or SIGHUP ends the
// process, by the signal handler before the signal takes its course (the handlers in force
// before, such as the terminal's, still run). Only claimed files are ever removed: a file of
// the same name that the caller did not make is never touched.
// The signal handler does not allocate: it walks tables laid out when the set was made.
// Single-threaded; at most kMaxScratchSets sets alive at once.
#ifndef TAVIX_RT_OS_SCRATCH_FILES_H_
#define TAVIX_RT_OS_SCRATCH_FILES_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavix::rt::os {

inline constexpr int kMaxScratchSets = 4;

class ScratchFiles {
 public:
  // The files of `directory` (an xBase name, "" for the current directory) named `prefix`, the
  // number in `digits` digits with leading zeros, and `suffix`, for the numbers 0 to
  // 10^digits - 1. With `digits` 0 the set has one name, prefix + suffix, number 0.
  // REQUIRES: 0 <= digits <= 7; fewer than kMaxScratchSets sets alive.
  ScratchFiles(std::string_view directory, std::string_view prefix, int digits,
               std::string_view suffix);
  // RemoveAll().
  ~ScratchFiles();
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  // How many numbers the set names: 10^digits.
  int size() const { return size_; }
  // The file name of number `n` ("$$000042.CHK"), and its full host path, which the file
  // functions take as a name.
  std::string FileName(int n) const;
  std::string Name(int n) const;

  // Marks number `n` as made by the caller: it will be removed.
  void Claim(int n);
  // Marks number `n`, a file the caller made earlier and now appends to, as to be cut back to
  // `keep_size` bytes instead of removed. Only for a set of one name (digits 0).
  void ClaimAppend(int n, uint64_t keep_size);
  // The caller removed the file itself, or keeps it: it will not be touched.
  void Release(int n);
  bool Claimed(int n) const;

  // Removes (or cuts back) every claimed file and releases it. Returns how many it removed.
  // The caller closes its own handles of those files first.
  int RemoveAll();

 private:
  friend struct ScratchRegistry;
  // Writes the host path of number `n` into buf (NUL-terminated); false when it does not fit.
  // Async-signal-safe.
  bool PathOf(int n, char* buf, size_t cap) const;
  // Removes or cuts back every claimed file with plain system calls. Async-signal-safe.
  int RemoveClaimed();

  std::string host_dir_;  // absolute host path of the directory
  std::string prefix_;
  std::string suffix_;
  int digits_;
  int size_;
  std::unique_ptr<std::atomic<uint64_t>[]> claimed_;  // one bit per number
  std::atomic<int64_t> keep_size_{-1};                // for ClaimAppend; -1: remove
  int slot_ = -1;
  int exit_hook_ = -1;
};

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_SCRATCH_FILES_H_
