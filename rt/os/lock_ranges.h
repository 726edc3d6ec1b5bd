// The byte ranges locked on one file by this process, by owner (one owner per open File).
// It gives the file-per-handle lock rules of a Windows file server to every backend:
//  - a range conflicts with an overlapping range of ANY owner (the same one included) unless
//    both are shared;
//  - an unlock must name exactly a range its owner holds;
//  - after an unlock, only the bytes no remaining range covers are released, so POSIX
//    process-wide record locks of the other owners stay in place.
// Pure bookkeeping: no OS calls. Not thread-safe; the owner of the table serialises access.
#ifndef TAVIX_RT_OS_LOCK_RANGES_H_
#define TAVIX_RT_OS_LOCK_RANGES_H_

#include <cstdint>
#include <vector>

namespace tavix::rt::os {

enum class LockMode : uint8_t { kShared, kExclusive };

// [offset, offset + length), length > 0.
struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
  uint64_t end() const { return offset + length; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

class LockRangeTable {
 public:
  struct Entry {
    const void* owner;
    ByteRange range;
    LockMode mode;
  };

  // True when `range` in `mode` overlaps a held range and either of them is exclusive.
  bool Conflicts(ByteRange range, LockMode mode) const;

  // Records a granted range. REQUIRES: !Conflicts(range, mode).
  void Add(const void* owner, ByteRange range, LockMode mode);

  // Removes the one range `owner` holds exactly at `range` (the newest when it holds the same
  // shared range twice). Returns false when it holds none. Otherwise sets *release to the
  // parts of `range` that no remaining range covers, in ascending order.
  bool Remove(const void* owner, ByteRange range, std::vector<ByteRange>* release);

  // Removes every range of `owner`; *release gets the bytes nothing else covers any more.
  void RemoveAll(const void* owner, std::vector<ByteRange>* release);

  // The ranges `owner` holds, in the order they were taken.
  std::vector<ByteRange> RangesOf(const void* owner) const;

  bool empty() const { return entries_.empty(); }

 private:
  // Appends to *out the parts of `range` that no entry covers.
  void Uncovered(ByteRange range, std::vector<ByteRange>* out) const;

  std::vector<Entry> entries_;
};

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_LOCK_RANGES_H_
