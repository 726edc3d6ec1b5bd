// Reading /proc/locks: the lines of one inode, each lock once.
#include "rt/os/lock_probe.h"

#include <gtest/gtest.h>

namespace tavix::rt::os {
namespace {

TEST(HeldLocksInListing, KeepsTheInodesHeldLocksOnce) {
  // Lines 3 and 4 repeat 1 and 2: the listing was read across a change elsewhere.
  const std::string listing =
      "1: FLOCK  ADVISORY  READ  30368 08:01:1234 0 EOF\n"
      "2: POSIX  ADVISORY  WRITE 30368 08:01:1234 1000000007 1000000007\n"
      "3: FLOCK  ADVISORY  READ  30368 08:01:1234 0 EOF\n"
      "4: POSIX  ADVISORY  WRITE 30368 08:01:1234 1000000007 1000000007\n"
      "5: FLOCK  ADVISORY  READ  412 08:01:1234 0 EOF\n"
      "6: OFDLCK ADVISORY  READ  -1 08:01:1234 2147483647 2147483647\n"
      "7: POSIX  ADVISORY  WRITE 500 08:01:1234 1000000000 EOF\n"
      "7: -> POSIX  ADVISORY  WRITE 501 08:01:1234 1000000000 1000000000\n"
      "8: POSIX  ADVISORY  WRITE 30368 08:01:99 1000000007 1000000007\n"
      "9: POSIX  ADVISORY  WRITE 30368 09:01:1234 1000000007 1000000007\n"
      "10: LEASE  ACTIVE    READ  30368 08:01:1234 0 EOF\n"
      "11: POSIX  ADVISORY  WRITE 30368 08:01:1234 9 8\n"
      "garbage\n";
  const std::vector<HeldLock> locks = HeldLocksInListing(listing, 8, 1, 1234);
  ASSERT_EQ(locks.size(), 5u);
  EXPECT_TRUE(locks[0].whole_file);
  EXPECT_FALSE(locks[0].exclusive);
  EXPECT_EQ(locks[0].pid, 30368);
  EXPECT_FALSE(locks[1].whole_file);
  EXPECT_TRUE(locks[1].exclusive);
  EXPECT_EQ(locks[1].range, (ByteRange{1000000007, 1}));
  EXPECT_TRUE(locks[2].whole_file);
  EXPECT_EQ(locks[2].pid, 412);
  EXPECT_EQ(locks[3].pid, 0);  // an OFD lock names no process
  EXPECT_EQ(locks[3].range, (ByteRange{2147483647, 1}));
  EXPECT_EQ(locks[4].pid, 500);
  EXPECT_EQ(locks[4].range.offset, 1000000000u);
  EXPECT_GT(locks[4].range.length, uint64_t{1} << 62);  // to the end of any file
}

}  // namespace
}  // namespace tavix::rt::os
