/*
 * Drives one nested pair of frames to check that levels count outward from the innermost, that At
 * changes only the reported line, and that a frame leaves the stack while an exception unwinds
 * through its function.
 */
#include "rt/base/callstack.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace tavix::rt::base {
namespace {

void Inner(int* depth_seen) {
  CallFrame frame("INNER", 30);
  frame.At(31);
  *depth_seen = CallDepth();
  EXPECT_EQ(PROCNAME(0), "INNER");
  EXPECT_EQ(PROCLINE(0), 31);
  EXPECT_EQ(PROCNAME(1), "OUTER");
  EXPECT_EQ(PROCLINE(1), 20);
  throw std::runtime_error("fault");
}

TEST(CallStack, LevelsCountFromTheInnermostAndFramesLeaveOnExceptions) {
  const int base_depth = CallDepth();
  int seen = 0;
  {
    CallFrame outer("OUTER", 20);
    EXPECT_THROW(Inner(&seen), std::runtime_error);
    EXPECT_EQ(PROCNAME(0), "OUTER");  // INNER left while the exception passed
    EXPECT_EQ(PROCLINE(0), 20);
  }
  // Counted inside INNER, while OUTER and INNER were both active.
  EXPECT_EQ(seen, base_depth + 2);
  EXPECT_EQ(CallDepth(), base_depth);
  EXPECT_EQ(PROCNAME(-1), "");
  EXPECT_EQ(PROCNAME(base_depth), "");
  EXPECT_EQ(PROCLINE(base_depth + 5), 0);
}

}  // namespace
}  // namespace tavix::rt::base
