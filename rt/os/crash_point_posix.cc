// The counting point every changing call of the POSIX file system passes (crash_point.h).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "rt/os/crash_point.h"
#include "rt/os/posix_internal.h"

namespace tavix::rt::os {
namespace {

std::atomic<uint64_t> passed{0};
std::atomic<uint64_t> armed_at{0};
std::atomic<bool> recording{false};
std::atomic<bool> skip_syncs{false};

std::mutex& KindsMutex() {
  // Allocated and never destroyed, so the mutex and the string stay usable from calls made during
  // static destruction.
  static auto* mu = new std::mutex;
  return *mu;
}
std::string& Kinds() {
  static auto* kinds = new std::string;
  return *kinds;
}

}  // namespace

void ArmCrashPoint(uint64_t n, bool record_kinds) {
  passed = 0;
  armed_at = n;
  std::lock_guard lock(KindsMutex());
  Kinds().clear();
  recording = record_kinds;
}

uint64_t CrashPointCount() { return passed; }

std::string CrashPointKinds() {
  std::lock_guard lock(KindsMutex());
  return Kinds();
}

void SkipSyncsForCrashTests(bool skip) { skip_syncs = skip; }

namespace posix_internal {

void PassCrashPoint(CrashPointKind kind) {
  // The increment yields the new count, which starts at 1. With armed_at 3, the third call after
  // arming is killed. With 0 no count ever matches, so the point only counts.
  uint64_t n = ++passed;
  if (recording) {
    std::lock_guard lock(KindsMutex());
    Kinds().push_back(static_cast<char>(kind));
  }
  // SIGKILL cannot be caught, so no destructor, handler or buffered write runs after this.
  if (n == armed_at.load()) {
    ::kill(::getpid(), SIGKILL);
  }
}

bool SyncsSkipped() { return skip_syncs; }

}  // namespace posix_internal
}  // namespace tavix::rt::os
