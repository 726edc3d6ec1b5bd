#include "tools/record_repeats.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace tavix::tools {

namespace {

constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
constexpr uint32_t kNone = UINT32_MAX;

uint64_t Mix(uint64_t h, uint64_t word) {
  h = (h ^ word) * kMul;
  return h ^ (h >> 29);
}

uint64_t HashSegment(uint64_t h, const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = Mix(h, w);
  }
  uint64_t w = 0;
  std::memcpy(&w, p + i, n - i);
  return Mix(h, w ^ (uint64_t{n} << 56));
}

}  // namespace

uint64_t RecordHash(std::span<const uint8_t> record,
                    std::span<const std::pair<uint32_t, uint32_t>> skip) {
  uint64_t h = 0x51ED270B27F3A1C5ull;
  size_t at = 1;
  for (const auto& [offset, length] : skip) {
    if (offset > at && offset <= record.size()) {
      h = HashSegment(h, record.data() + at, offset - at);
    }
    at = std::max<size_t>(at, size_t{offset} + length);
  }
  if (at < record.size()) {
    h = HashSegment(h, record.data() + at, record.size() - at);
  }
  return h;
}

std::vector<RecordRepeat> FindRecordRepeats(std::span<const uint64_t> hashes,
                                            std::span<const uint8_t> deleted, size_t max_runs) {
  // The records that are not deleted, by position k; their numbers and hashes.
  std::vector<uint32_t> recno;
  for (size_t i = 0; i < hashes.size(); ++i) {
    if (i >= deleted.size() || !deleted[i]) {
      recno.push_back(static_cast<uint32_t>(i + 1));
    }
  }
  const size_t n = recno.size();
  auto h = [&](size_t k) { return hashes[recno[k] - 1]; };
  // The partner of every record whose content the table holds exactly twice.
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return h(a) != h(b) ? h(a) < h(b) : a < b; });
  std::vector<uint32_t> partner(n, kNone);
  for (size_t g = 0; g < n;) {
    size_t e = g + 1;
    while (e < n && h(order[e]) == h(order[g])) {
      ++e;
    }
    if (e - g == 2) {
      partner[order[g]] = order[g + 1];
      partner[order[g + 1]] = order[g];
    }
    g = e;
  }
  std::vector<uint32_t> pairs_before(n + 1, 0);  // records with a partner among the first k
  for (size_t k = 0; k < n; ++k) {
    pairs_before[k + 1] = pairs_before[k] + (partner[k] != kNone ? 1 : 0);
  }

  // Stretches of different lengths may overlap; the budget bounds the work on hostile files.
  size_t budget = 64 * n + 4096;
  std::vector<RecordRepeat> runs;
  size_t k = 0;
  while (k < n && runs.size() < max_runs && budget > 0) {
    if (partner[k] == kNone || partner[k] > k || k - partner[k] < 2) {
      ++k;
      continue;
    }
    // Every record of the stretch [a, b) equals the one t places before it. A paired record
    // inside the stretch has its partner t places back too, so the stretch is done with.
    const size_t t = k - partner[k];
    size_t a = k;
    while (a > t && h(a - 1) == h(a - 1 - t)) {
      --a;
    }
    size_t b = k + 1;
    while (b < n && h(b) == h(b - t)) {
      ++b;
    }
    budget -= std::min(budget, b - a);
    for (size_t s = a; s + t <= b; ++s) {
      const bool consecutive = recno[s - 1] - recno[s - t] == t - 1;
      if (consecutive && pairs_before[s] - pairs_before[s - t] >= 2) {
        runs.push_back(
            {static_cast<uint32_t>(t), recno[s - t], recno[s - 1], recno[s], recno[s + t - 1]});
        break;
      }
    }
    k = b;
  }
  return runs;
}

}  // namespace tavix::tools
