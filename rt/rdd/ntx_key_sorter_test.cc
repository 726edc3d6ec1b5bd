// The sorter of index builds against a plain comparison sort, in memory and through runs in
// the scratch file (a tiny budget), and what a failing scratch file does.
#include "rt/rdd/ntx_key_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "rt/os/memory_fs.h"

namespace tavix::rt::rdd {
namespace {

using base::Status;

using Pair = std::pair<std::vector<uint8_t>, uint32_t>;  // compared as unsigned bytes

constexpr uint16_t kKeySize = 8;

std::vector<Pair> Drained(NtxKeySorter& sorter, Status* status) {
  std::vector<Pair> out;
  *status = sorter.Drain([&](std::span<const uint8_t> key, uint32_t recno) {
    out.emplace_back(std::vector<uint8_t>(key.begin(), key.end()), recno);
    return Status::Ok();
  });
  return out;
}

// `n` pairs of keys with three random letters of `letters` and a byte past 0x7F, record
// numbers in scan order with gaps (as a FOR condition leaves them), added to `sorter`.
std::vector<Pair> AddPairs(NtxKeySorter& sorter, size_t n, int letters, std::mt19937& rng,
                           Status* status) {
  std::vector<Pair> pairs;
  for (size_t i = 0; i < n && status->ok(); ++i) {
    std::vector<uint8_t> key(kKeySize, ' ');
    for (size_t k = 0; k < 3; ++k) {
      key[k] = static_cast<uint8_t>('A' + rng() % letters);
    }
    key[kKeySize - 1] = static_cast<uint8_t>(0xC0 + rng() % 3);
    uint32_t recno = static_cast<uint32_t>(i + 1 + (i / 7) * 300);
    pairs.emplace_back(key, recno);
    *status = sorter.Add(key, recno);
  }
  return pairs;
}

TEST(NtxKeySorterTest, SameOrderInMemoryAndThroughRuns) {
  struct Case {
    const char* what;
    uint64_t budget;
    size_t pairs;
    int letters;  // few: many equal keys, whose record numbers decide
    bool spills;
  };
  constexpr uint64_t kRunOf30 = 30 * (2 * (kKeySize + 4) + 32);  // the budget of 30 pairs
  const Case cases[] = {
      {"all in memory", uint64_t{64} << 20, 3000, 4, false},
      {"a few runs", 16 << 10, 3000, 4, true},
      {"many runs of a few pairs, windows of one entry", 200, 3000, 26, true},
      {"exactly one full run, nothing left over", kRunOf30, 30, 3, false},
      {"one pair past a full run", kRunOf30, 31, 3, true},
      {"no pairs", 200, 0, 2, false},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::MemoryFileSystem fs;
    NtxKeySorter sorter(fs, NtxRunFileName("IX.NTX"), kKeySize, c.budget, c.pairs);
    Status s = Status::Ok();
    std::vector<Pair> pairs = AddPairs(sorter, c.pairs, c.letters, rng, &s);
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(sorter.runs() > 0, c.spills) << sorter.runs() << " runs";
    EXPECT_EQ(fs.GetFile("IX.NTX.tvxrun").ok(), c.spills);
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(Drained(sorter, &s), pairs);
    EXPECT_TRUE(s.ok()) << s.ToString();
    EXPECT_FALSE(fs.GetFile("IX.NTX.tvxrun").ok()) << "the scratch file is removed after";
  }
}

// A run that cannot be written stops the build with the write's error; the scratch file
// goes with the sorter.
TEST(NtxKeySorterTest, AFailedRunWriteIsTheBuildsError) {
  os::MemoryFileSystem fs;
  std::mt19937 rng(3);
  {
    NtxKeySorter sorter(fs, NtxRunFileName("IX.NTX"), kKeySize, 1024, 1000);
    fs.FailNthWrite(2);
    Status s = Status::Ok();
    AddPairs(sorter, 1000, 5, rng, &s);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.kind(), base::ErrorKind::kIo) << s.ToString();
    EXPECT_EQ(sorter.runs(), 1u);
  }
  EXPECT_FALSE(fs.GetFile("IX.NTX.tvxrun").ok());
}

}  // namespace
}  // namespace tavix::rt::rdd
