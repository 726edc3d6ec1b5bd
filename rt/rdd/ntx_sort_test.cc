// The build's entry sort against a plain comparison sort: few and many varying key
// positions, both directions, equal keys, and record numbers that do not come in order.
#include "rt/rdd/ntx_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tavix::rt::rdd {
namespace {

struct Case {
  const char* what;
  size_t key_size;
  size_t varying;  // key positions filled with random letters (the others hold spaces)
  int letters;     // how many letters: few give many equal keys
  bool descending;
  bool recnos_in_order;
};

TEST(NtxSort, MatchesAComparisonSort) {
  const Case cases[] = {
      {"short key, equal keys", 4, 2, 3, false, true},
      {"varying past eight positions", 20, 12, 2, false, true},
      {"descending", 10, 3, 4, true, true},
      {"record numbers out of order", 12, 9, 2, false, false},
      {"descending, many positions, out of order", 16, 16, 3, true, false},
      {"one varying position at the end", 9, 1, 2, false, true},
      {"every key the same, record numbers out of order", 6, 0, 1, false, false},
      {"one-byte keys", 1, 1, 2, true, true},
      // Too many combinations for a compact code: the prefix sort and its comparisons.
      {"many letters at many positions", 20, 12, 26, false, true},
      {"many letters, descending, out of order", 14, 10, 20, true, false},
      {"many letters in the first eight only", 12, 8, 26, false, true},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t entry = c.key_size + 4, n = 5000;
    std::vector<std::vector<uint8_t>> entries;
    for (size_t i = 0; i < n; ++i) {
      std::vector<uint8_t> e(entry, ' ');
      for (size_t k = c.key_size - c.varying; k < c.key_size; ++k) {
        e[k] = static_cast<uint8_t>('A' + rng() % c.letters);
      }
      uint32_t recno = c.recnos_in_order ? static_cast<uint32_t>(i + 1) : rng() % 100000;
      for (int b = 0; b < 4; ++b) {
        e[c.key_size + b] = static_cast<uint8_t>(recno >> (24 - 8 * b));
      }
      entries.push_back(e);
    }
    os::ScratchBlock block(n * entry);
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(block.data() + i * entry, entries[i].data(), entry);
    }
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
      int k = std::memcmp(a.data(), b.data(), c.key_size);
      if (k != 0) {
        return c.descending ? k > 0 : k < 0;
      }
      return std::memcmp(a.data() + c.key_size, b.data() + c.key_size, 4) < 0;
    });
    SortFixedEntries(block, n, c.key_size, entry, c.descending);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(std::memcmp(block.data() + i * entry, entries[i].data(), entry), 0)
          << "entry " << i;
    }
  }
}

}  // namespace
}  // namespace tavix::rt::rdd
