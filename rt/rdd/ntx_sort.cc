#include "rt/rdd/ntx_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace tavix::rt::rdd {

namespace {

struct Ref {
  uint64_t prefix;  // the prefix bytes, big-endian (inverted when descending)
  uint32_t index;   // the entry
};

constexpr size_t kPrefixBytes = 8;

// The key positions that do not hold the same byte in every entry (at most kPrefixBytes of
// them, in key order), and whether there are more than that.
struct Varying {
  std::array<size_t, kPrefixBytes> at{};
  size_t n = 0;
  bool more = false;
};

// One pass over the entries: a position whose byte never changes from the first entry's
// orders nothing and is left out of the prefix.
Varying FindVarying(const uint8_t* base, size_t n, size_t key_size, size_t entry_size) {
  // Eight key bytes at a time: each word gathers the bits in which any entry differs from
  // the first one.
  const size_t words = (key_size + 7) / 8;
  std::vector<uint64_t> first(words, 0);
  std::vector<uint64_t> diff(words, 0);
  std::memcpy(first.data(), base, key_size);
  std::vector<uint64_t> word(words, 0);
  for (size_t i = 1; i < n; ++i) {
    std::memcpy(word.data(), base + i * entry_size, key_size);
    for (size_t w = 0; w < words; ++w) {
      diff[w] |= word[w] ^ first[w];
    }
  }
  std::vector<uint8_t> differs(words * 8);
  std::memcpy(differs.data(), diff.data(), differs.size());
  Varying v;
  for (size_t k = 0; k < key_size; ++k) {
    if (differs[k] == 0) {
      continue;
    }
    if (v.n == kPrefixBytes) {
      v.more = true;
      break;
    }
    v.at[v.n++] = k;
  }
  return v;
}

// Stable LSD radix sort on the prefix, a byte at a time, with every byte's counts taken in
// one pass; a byte that every entry shares costs no move.
Ref* RefsOf(os::ScratchBlock& block) { return reinterpret_cast<Ref*>(block.data()); }

void RadixSort(os::ScratchBlock& ref_block, size_t n, size_t prefix_bytes) {
  Ref* refs = RefsOf(ref_block);
  std::vector<std::array<size_t, 256>> counts(prefix_bytes);
  for (size_t i = 0; i < n; ++i) {
    uint64_t p = refs[i].prefix;
    for (size_t b = 0; b < prefix_bytes; ++b) {
      ++counts[b][(p >> (8 * (kPrefixBytes - 1 - b))) & 0xFF];
    }
  }
  os::ScratchBlock other_block;
  for (size_t b = prefix_bytes; b-- > 0;) {
    std::array<size_t, 256>& count = counts[b];
    if (std::find(count.begin(), count.end(), n) != count.end()) {
      continue;
    }
    size_t sum = 0;
    for (size_t& c : count) {
      size_t here = c;
      c = sum;
      sum += here;
    }
    if (other_block.size() == 0) {
      other_block = os::ScratchBlock(n * sizeof(Ref));
    }
    Ref* other = RefsOf(other_block);
    const int shift = static_cast<int>(8 * (kPrefixBytes - 1 - b));
    for (size_t i = 0; i < n; ++i) {
      const Ref& r = refs[i];
      other[count[(r.prefix >> shift) & 0xFF]++] = r;
    }
    std::swap(ref_block, other_block);
    refs = other;
  }
}

bool RecnosAscending(const uint8_t* base, size_t n, size_t key_size, size_t entry_size) {
  for (size_t i = 1; i < n; ++i) {
    const uint8_t* a = base + (i - 1) * entry_size + key_size;
    if (std::memcmp(a, a + entry_size, 4) >= 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

void SortFixedEntries(os::ScratchBlock& entries, size_t n, size_t key_size, size_t entry_size,
                      bool descending) {
  if (n < 2) {
    return;
  }
  const uint8_t* base = entries.data();
  const Varying v = FindVarying(base, n, key_size, entry_size);
  os::ScratchBlock ref_block(n * sizeof(Ref));
  Ref* refs = RefsOf(ref_block);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = base + i * entry_size;
    uint64_t p = 0;
    for (size_t b = 0; b < v.n; ++b) {
      p = (p << 8) | e[v.at[b]];
    }
    p <<= 8 * (kPrefixBytes - v.n);
    refs[i] = {descending ? ~p : p, static_cast<uint32_t>(i)};
  }
  RadixSort(ref_block, n, v.n);
  refs = RefsOf(ref_block);
  // Entries with the same prefix differ at most in later key positions and the record
  // number: when the prefix holds every varying position and the input came in record
  // order, the stable sort has left each run in order already.
  if (v.more || !RecnosAscending(base, n, key_size, entry_size)) {
    auto less = [&](const Ref& a, const Ref& b) {
      const uint8_t* ea = base + size_t{a.index} * entry_size;
      const uint8_t* eb = base + size_t{b.index} * entry_size;
      int c = std::memcmp(ea, eb, key_size);
      if (c != 0) {
        return descending ? c > 0 : c < 0;
      }
      return std::memcmp(ea + key_size, eb + key_size, 4) < 0;
    };
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && refs[j].prefix == refs[i].prefix) {
        ++j;
      }
      if (j - i > 1 && !std::is_sorted(&refs[i], &refs[j], less)) {
        std::sort(&refs[i], &refs[j], less);
      }
      i = j;
    }
  }
  os::ScratchBlock sorted(n * entry_size);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(sorted.data() + i * entry_size, base + size_t{refs[i].index} * entry_size,
                entry_size);
  }
  entries = std::move(sorted);
}

}  // namespace tavix::rt::rdd
