#include "rt/rdd/ntx_sort.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tavix::rt::rdd {

namespace {

struct Ref {
  uint64_t prefix;  // the first eight key bytes, big-endian (inverted when descending)
  uint32_t index;   // the entry
};

constexpr size_t kPrefixBytes = 8;

uint64_t PrefixOf(const uint8_t* key, size_t key_size) {
  uint64_t p = 0;
  for (size_t i = 0; i < kPrefixBytes; ++i) {
    p = (p << 8) | (i < key_size ? key[i] : 0);
  }
  return p;
}

// Stable LSD radix sort on the prefix, a byte at a time; bytes that every entry shares
// cost one counting pass and no move.
void RadixSort(std::vector<Ref>& refs) {
  std::vector<Ref> other(refs.size());
  for (int shift = 0; shift < 64; shift += 8) {
    std::array<size_t, 257> count{};
    for (const Ref& r : refs) {
      ++count[((r.prefix >> shift) & 0xFF) + 1];
    }
    if (std::find(count.begin() + 1, count.end(), refs.size()) != count.end()) {
      continue;
    }
    for (size_t d = 1; d < count.size(); ++d) {
      count[d] += count[d - 1];
    }
    for (const Ref& r : refs) {
      other[count[(r.prefix >> shift) & 0xFF]++] = r;
    }
    refs.swap(other);
  }
}

}  // namespace

void SortFixedEntries(std::vector<uint8_t>& bytes, size_t key_size, size_t entry_size,
                      bool descending) {
  const size_t n = bytes.size() / entry_size;
  if (n < 2) {
    return;
  }
  std::vector<Ref> refs(n);
  for (size_t i = 0; i < n; ++i) {
    uint64_t p = PrefixOf(bytes.data() + i * entry_size, key_size);
    refs[i] = {descending ? ~p : p, static_cast<uint32_t>(i)};
  }
  RadixSort(refs);
  const uint8_t* base = bytes.data();
  const size_t rest = key_size > kPrefixBytes ? key_size - kPrefixBytes : 0;
  auto less = [&](const Ref& a, const Ref& b) {
    const uint8_t* ea = base + size_t{a.index} * entry_size;
    const uint8_t* eb = base + size_t{b.index} * entry_size;
    if (rest > 0) {
      int c = std::memcmp(ea + kPrefixBytes, eb + kPrefixBytes, rest);
      if (c != 0) {
        return descending ? c > 0 : c < 0;
      }
    }
    return std::memcmp(ea + key_size, eb + key_size, 4) < 0;
  };
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && refs[j].prefix == refs[i].prefix) {
      ++j;
    }
    if (j - i > 1 && !std::is_sorted(refs.begin() + i, refs.begin() + j, less)) {
      std::sort(refs.begin() + i, refs.begin() + j, less);
    }
    i = j;
  }
  std::vector<uint8_t> sorted(bytes.size());
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(sorted.data() + i * entry_size, base + size_t{refs[i].index} * entry_size,
                entry_size);
  }
  bytes.swap(sorted);
}

}  // namespace tavix::rt::rdd
