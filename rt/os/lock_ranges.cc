// Byte-range bookkeeping per owner.
#include "rt/os/lock_ranges.h"

#include <algorithm>

namespace tavix::rt::os {
namespace {

// Half-open overlap: {500,10} and {510,1} only touch and do not overlap, since 510 < 510 fails.
bool Overlaps(ByteRange a, ByteRange b) { return a.offset < b.end() && b.offset < a.end(); }

}  // namespace

// Scans every entry whatever its owner, so an owner's own exclusive range blocks it too. Only
// shared against shared passes an overlap.
bool LockRangeTable::Conflicts(ByteRange range, LockMode mode) const {
  for (const Entry& e : entries_) {
    if (Overlaps(e.range, range) &&
        (mode == LockMode::kExclusive || e.mode == LockMode::kExclusive)) {
      return true;
    }
  }
  return false;
}

void LockRangeTable::Add(const void* owner, ByteRange range, LockMode mode) {
  entries_.push_back({owner, range, mode});
}

// Searches from the newest entry back, so of two identical entries the later one goes. *release is
// cleared only on success, then filled from the entries left. Example: with A {100,10} and B
// {105,10}, removing A releases {100,5}.
bool LockRangeTable::Remove(const void* owner, ByteRange range, std::vector<ByteRange>* release) {
  for (size_t i = entries_.size(); i-- > 0;) {
    if (entries_[i].owner == owner && entries_[i].range == range) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      release->clear();
      Uncovered(range, release);
      return true;
    }
  }
  return false;
}

void LockRangeTable::RemoveAll(const void* owner, std::vector<ByteRange>* release) {
  std::vector<ByteRange> removed;
  std::erase_if(entries_, [&](const Entry& e) {
    if (e.owner != owner) {
      return false;
    }
    removed.push_back(e.range);
    return true;
  });
  release->clear();
  std::sort(removed.begin(), removed.end(),
            [](ByteRange a, ByteRange b) { return a.offset < b.offset; });
  // Merge the removed ranges first so that a byte is released once.
  std::vector<ByteRange> merged;
  // Touching ranges merge as well (r.offset == end). For example, {0,100} and {50,100} become
  // {0,150}, so Uncovered sees each byte once.
  for (ByteRange r : removed) {
    if (!merged.empty() && r.offset <= merged.back().end()) {
      uint64_t end = std::max(merged.back().end(), r.end());
      merged.back().length = end - merged.back().offset;
    } else {
      merged.push_back(r);
    }
  }
  for (ByteRange r : merged) {
    Uncovered(r, release);
  }
}

std::vector<ByteRange> LockRangeTable::RangesOf(const void* owner) const {
  std::vector<ByteRange> out;
  for (const Entry& e : entries_) {
    if (e.owner == owner) {
      out.push_back(e.range);
    }
  }
  return out;
}

// Walks the overlapping entries in offset order, with pos the first byte not yet known covered. It
// emits each gap before an entry and stops once pos reaches the range's end. It appends to *out
// and never clears it.
void LockRangeTable::Uncovered(ByteRange range, std::vector<ByteRange>* out) const {
  std::vector<ByteRange> covers;
  for (const Entry& e : entries_) {
    if (Overlaps(e.range, range)) {
      covers.push_back(e.range);
    }
  }
  std::sort(covers.begin(), covers.end(),
            [](ByteRange a, ByteRange b) { return a.offset < b.offset; });
  uint64_t pos = range.offset;
  for (ByteRange c : covers) {
    if (c.offset > pos) {
      out->push_back({pos, c.offset - pos});
    }
    pos = std::max(pos, c.end());
    if (pos >= range.end()) {
      return;
    }
  }
  if (pos < range.end()) {
    out->push_back({pos, range.end() - pos});
  }
}

}  // namespace tavix::rt::os
