// The counting point every changing call of the POSIX file system passes (crash_point.h).
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "rt/os/crash_point.h"
#include "rt/os/posix_internal.h"

namespace tavix::rt::os {
namespace {

std::atomic<uint64_t> passed{0};
std::atomic<uint64_t> armed_at{0};

}  // namespace

void ArmCrashPoint(uint64_t n) {
  passed = 0;
  armed_at = n;
}

uint64_t CrashPointCount() { return passed; }

namespace posix_internal {

void PassCrashPoint() {
  uint64_t n = ++passed;
  if (n == armed_at.load()) {
    ::kill(::getpid(), SIGKILL);
  }
}

}  // namespace posix_internal
}  // namespace tavix::rt::os
