// Scratch files removed on every way out, signals included. The handlers of SIGINT, SIGTERM
// and SIGHUP are installed while a set lives; after removing the files a handler puts the
// previous action back and raises the signal again, so the terminal's own handler (or the
// default action) still ends the process. A signal the process ignored stays ignored.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "rt/base/lifecycle.h"
#include "rt/os/file.h"
#include "rt/os/scratch_files.h"

namespace tavix::rt::os {

// A signal's index here is also its index in previous and installed.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The live sets, where the signal handler can reach them without locks.
struct ScratchRegistry {
  static ScratchFiles* volatile sets[kMaxScratchSets];
  // installed[i] is true only while this handler replaces previous[i], so an ignored signal, or
  // one whose sigaction failed, is never restored.
  static struct sigaction previous[std::size(kCleanupSignals)];
  static bool installed[std::size(kCleanupSignals)];
  // The Add that raises this from 0 installs the handlers; the Remove that brings it back to 0
  // restores them.
  static int live;

  static void OnSignal(int sig);
  static int Add(ScratchFiles* set);
  static void Remove(int slot);
};

ScratchFiles* volatile ScratchRegistry::sets[kMaxScratchSets] = {};
struct sigaction ScratchRegistry::previous[std::size(kCleanupSignals)] = {};
bool ScratchRegistry::installed[std::size(kCleanupSignals)] = {};
int ScratchRegistry::live = 0;

namespace {

extern "C" void OnCleanupSignal(int sig) { ScratchRegistry::OnSignal(sig); }

}  // namespace

void ScratchRegistry::OnSignal(int sig) {
  // The removals and sigaction calls below may set errno, which the interrupted code may still be
  // reading.
  const int saved_errno = errno;
  for (ScratchFiles* set : sets) {
    if (set != nullptr) {
      set->RemoveClaimed();
    }
  }
  // Only the signal being handled gets its previous action back; the other two keep this handler.
  for (size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    if (kCleanupSignals[i] == sig && installed[i]) {
      sigaction(sig, &previous[i], nullptr);
      installed[i] = false;
    }
  }
  errno = saved_errno;
  raise(sig);  // delivered when this handler returns, to the previous action
}

// Takes the first free slot. With all slots taken it returns -1 and leaves live unchanged, and
// only the exit hook and the destructor then remove the set's files.
int ScratchRegistry::Add(ScratchFiles* set) {
  int slot = -1;
  for (int i = 0; i < kMaxScratchSets; ++i) {
    if (sets[i] == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    return -1;
  }
  if (live++ == 0) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnCleanupSignal;
    for (size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      struct sigaction old {};
      // Reads the current action without changing it, so an ignored signal is never replaced, even
      // briefly.
      sigaction(kCleanupSignals[i], nullptr, &old);
      if (old.sa_handler == SIG_IGN) {
        continue;  // nohup and the like: the signal does not end the process
      }
      installed[i] = sigaction(kCleanupSignals[i], &sa, &previous[i]) == 0;
    }
  }
  sets[slot] = set;
  return slot;
}

void ScratchRegistry::Remove(int slot) {
  // A failed Add's -1 never counted in live.
  if (slot < 0) {
    return;
  }
  sets[slot] = nullptr;
  if (--live == 0) {
    for (size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      if (installed[i]) {
        sigaction(kCleanupSignals[i], &previous[i], nullptr);
        installed[i] = false;
      }
    }
  }
}

// digits is clamped to 0..7, so 9 becomes 7. A directory not starting with '/' is joined to the
// current directory now, not at removal.
ScratchFiles::ScratchFiles(std::string_view directory, std::string_view prefix, int digits,
                           std::string_view suffix)
    : prefix_(prefix), suffix_(suffix), digits_(digits < 0 ? 0 : (digits > 7 ? 7 : digits)) {
  FileSystem& fs = DefaultFileSystem();
  host_dir_ = directory.empty() ? fs.CurrentDirectory() : fs.HostPath(directory);
  if (host_dir_.empty() || host_dir_.front() != '/') {
    host_dir_ = fs.CurrentDirectory() + "/" + host_dir_;
  }
  while (host_dir_.size() > 1 && host_dir_.back() == '/') {
    host_dir_.pop_back();
  }
  // size_ is 10 to the power digits_: 6 digits give 1000000 numbers, and 0 digits give just number
  // 0.
  size_ = 1;
  for (int i = 0; i < digits_; ++i) {
    size_ *= 10;
  }
  // One bit per number, packed into 64-bit words: 1000000 numbers need 15625 words.
  const size_t words = (static_cast<size_t>(size_) + 63) / 64;
  claimed_ = std::make_unique<std::atomic<uint64_t>[]>(words);
  for (size_t i = 0; i < words; ++i) {
    claimed_[i].store(0, std::memory_order_relaxed);
  }
  slot_ = ScratchRegistry::Add(this);
  // The hook captures this, so the destructor must remove it before the object goes.
  exit_hook_ = base::AddExitHook([this] { RemoveAll(); });
}

ScratchFiles::~ScratchFiles() {
  RemoveAll();
  base::RemoveExitHook(exit_hook_);
  ScratchRegistry::Remove(slot_);
}

std::string ScratchFiles::FileName(int n) const {
  // Zero-padded: digits_ 6 and n 42 give "000042", and digits_ 0 writes no number.
  std::string digits(static_cast<size_t>(digits_), '0');
  for (int i = digits_ - 1; i >= 0 && n > 0; --i, n /= 10) {
    digits[static_cast<size_t>(i)] = static_cast<char>('0' + n % 10);
  }
  return prefix_ + digits + suffix_;
}

std::string ScratchFiles::Name(int n) const { return host_dir_ + "/" + FileName(n); }

void ScratchFiles::Claim(int n) {
  if (n >= 0 && n < size_) {
    claimed_[static_cast<size_t>(n) / 64].fetch_or(uint64_t{1} << (n % 64),
                                                   std::memory_order_relaxed);
  }
}

void ScratchFiles::ClaimAppend(int n, uint64_t keep_size) {
  // Acts only on an unnumbered set's file 0, and RemoveClaimed then truncates it to keep_size
  // instead of unlinking it. Any other call does nothing.
  if (digits_ == 0 && n == 0) {
    keep_size_.store(static_cast<int64_t>(keep_size), std::memory_order_relaxed);
    Claim(n);
  }
}

// The file itself stays. An unnumbered set also drops its keep size, so a later Claim means
// unlink.
void ScratchFiles::Release(int n) {
  if (n >= 0 && n < size_) {
    claimed_[static_cast<size_t>(n) / 64].fetch_and(~(uint64_t{1} << (n % 64)),
                                                    std::memory_order_relaxed);
    if (digits_ == 0) {
      keep_size_.store(-1, std::memory_order_relaxed);
    }
  }
}

bool ScratchFiles::Claimed(int n) const {
  return n >= 0 && n < size_ &&
         (claimed_[static_cast<size_t>(n) / 64].load(std::memory_order_relaxed) >> (n % 64) & 1);
}

int ScratchFiles::RemoveAll() { return RemoveClaimed(); }

// Builds the path without allocating, for use inside the handler, and returns false when the path
// and its NUL exceed cap. For example, "/tmp", "$$", 6 and ".CHK" need 4+1+2+6+4+1 = 18 bytes.
bool ScratchFiles::PathOf(int n, char* buf, size_t cap) const {
  const size_t need =
      host_dir_.size() + 1 + prefix_.size() + static_cast<size_t>(digits_) + suffix_.size() + 1;
  if (need > cap) {
    return false;
  }
  char* p = buf;
  std::memcpy(p, host_dir_.data(), host_dir_.size());
  p += host_dir_.size();
  *p++ = '/';
  std::memcpy(p, prefix_.data(), prefix_.size());
  p += prefix_.size();
  for (int i = digits_ - 1; i >= 0; --i, n /= 10) {
    p[i] = static_cast<char>('0' + n % 10);
  }
  p += digits_;
  std::memcpy(p, suffix_.data(), suffix_.size());
  p += suffix_.size();
  *p = '\0';
  return true;
}

int ScratchFiles::RemoveClaimed() {
  int removed = 0;
  // A longer path is skipped, and its bit stays set.
  char path[4096];
  const size_t words = (static_cast<size_t>(size_) + 63) / 64;
  for (size_t w = 0; w < words; ++w) {
    uint64_t bits = claimed_[w].load(std::memory_order_relaxed);
    while (bits != 0) {
      // Takes the lowest set bit first; clearing it in the local copy ends the loop after the
      // word's last claim.
      const int bit = __builtin_ctzll(bits);
      bits &= bits - 1;
      const int n = static_cast<int>(w * 64) + bit;
      if (!PathOf(n, path, sizeof path)) {
        continue;
      }
      const int64_t keep = keep_size_.load(std::memory_order_relaxed);
      // An appended file is cut back to its earlier size and counted, not unlinked.
      if (digits_ == 0 && keep >= 0) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
          removed += ::ftruncate(fd, static_cast<off_t>(keep)) == 0 ? 1 : 0;
          ::close(fd);
        }
      } else if (::unlink(path) == 0) {
        ++removed;
      }
      // The bit is cleared even when unlink or truncation failed, so each claim is tried once.
      claimed_[w].fetch_and(~(uint64_t{1} << bit), std::memory_order_relaxed);
    }
  }
  keep_size_.store(-1, std::memory_order_relaxed);
  return removed;
}

}  // namespace tavix::rt::os
