/*
 * Checks LockRangeTable against its rules: overlap conflicts unless both sides are shared, and
 * unlocks must match an owner's exact range and release only the bytes no other range still
 * covers. It also checks that removing all of one owner's ranges splits the released bytes around
 * another owner's ranges. The owners are the addresses of kA and kB, since the table compares
 * owner pointers only.
 */
#include "rt/os/lock_ranges.h"

#include <gtest/gtest.h>

namespace tavix::rt::os {
namespace {

const int kA = 1;
const int kB = 2;

TEST(LockRangeTableTest, ConflictsUnlessBothShared) {
  LockRangeTable t;
  t.Add(&kA, {1'000'000'005, 1}, LockMode::kExclusive);
  EXPECT_TRUE(t.Conflicts({1'000'000'005, 1}, LockMode::kExclusive));
  EXPECT_TRUE(t.Conflicts({1'000'000'005, 1}, LockMode::kShared));
  EXPECT_FALSE(t.Conflicts({1'000'000'006, 1}, LockMode::kExclusive));
  EXPECT_FALSE(t.Conflicts({1'000'000'000, 1}, LockMode::kExclusive));
  // This range starts before 1'000'000'005 and ends at 2'000'000'001, so it covers the exclusive
  // byte.
  EXPECT_TRUE(t.Conflicts({1'000'000'001, 1'000'000'000}, LockMode::kExclusive));
  t.Add(&kB, {500, 10}, LockMode::kShared);
  EXPECT_FALSE(t.Conflicts({505, 10}, LockMode::kShared));
  EXPECT_TRUE(t.Conflicts({509, 1}, LockMode::kExclusive));
  // {510,1} starts where B's {500,10} ends, so the two only touch.
  EXPECT_FALSE(t.Conflicts({510, 1}, LockMode::kExclusive));
}

TEST(LockRangeTableTest, UnlockReleasesOnlyUncoveredBytes) {
  LockRangeTable t;
  t.Add(&kA, {100, 10}, LockMode::kShared);
  t.Add(&kB, {105, 10}, LockMode::kShared);
  std::vector<ByteRange> release;
  // B holds {105,10}, not {100,10}, so the call fails and nothing is removed.
  EXPECT_FALSE(t.Remove(&kB, {100, 10}, &release));  // not B's range
  ASSERT_TRUE(t.Remove(&kA, {100, 10}, &release));
  // Bytes 105 to 109 are still covered by B's range, so only {100,5} is released.
  EXPECT_EQ(release, (std::vector<ByteRange>{{100, 5}}));
  ASSERT_TRUE(t.Remove(&kB, {105, 10}, &release));
  EXPECT_EQ(release, (std::vector<ByteRange>{{105, 10}}));
  EXPECT_TRUE(t.empty());
}

TEST(LockRangeTableTest, RemoveAllKeepsOtherOwnersAndSplitsAroundThem) {
  LockRangeTable t;
  t.Add(&kA, {0, 100}, LockMode::kShared);
  t.Add(&kA, {50, 100}, LockMode::kShared);  // the same owner, overlapping
  t.Add(&kB, {20, 10}, LockMode::kShared);
  t.Add(&kB, {1'000'000'007, 1}, LockMode::kExclusive);
  std::vector<ByteRange> release;
  t.RemoveAll(&kA, &release);
  // A's ranges merge into {0,150}. B's {20,10} splits that into {0,20} and {30,120}, and B's far
  // byte overlaps nothing.
  EXPECT_EQ(release, (std::vector<ByteRange>{{0, 20}, {30, 120}}));
  EXPECT_EQ(t.RangesOf(&kA).size(), 0u);
  EXPECT_EQ(t.RangesOf(&kB), (std::vector<ByteRange>{{20, 10}, {1'000'000'007, 1}}));
}

}  // namespace
}  // namespace tavix::rt::os
