#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "rt/os/lock_probe.h"
#include "rt/os/os_error.h"

namespace tavix::rt::os {

namespace {

using base::Result;

// Enough probes for every record lock of a busy table; a file with more locks than this is
// listed as far as they went.
constexpr size_t kMaxProbes = 200'000;
constexpr uint64_t kMaxOffset = (uint64_t{1} << 63) - 1;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

template <typename T>
bool ParseNumber(std::string_view text, T* out, int base = 10) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<HeldLock> HeldLocksInListing(std::string_view listing, unsigned major_no,
                                         unsigned minor_no, uint64_t inode) {
  std::vector<HeldLock> found;
  std::istringstream in{std::string(listing)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) {
      w.push_back(s);
    }
    // "N: TYPE ADVISORY|MANDATORY READ|WRITE PID MAJ:MIN:INODE START END"
    if (w.size() < 8 || w[1] == "->") {
      continue;
    }
    const std::string& type = w[1];
    const bool flock = type == "FLOCK";
    if (!flock && type != "POSIX" && type != "OFDLCK") {
      continue;
    }
    const std::string& id = w[5];
    const size_t c1 = id.find(':');
    const size_t c2 = id.find(':', c1 == std::string::npos ? 0 : c1 + 1);
    unsigned maj = 0;
    unsigned min = 0;
    uint64_t ino = 0;
    if (c1 == std::string::npos || c2 == std::string::npos ||
        !ParseNumber(std::string_view(id).substr(0, c1), &maj, 16) ||
        !ParseNumber(std::string_view(id).substr(c1 + 1, c2 - c1 - 1), &min, 16) ||
        !ParseNumber(std::string_view(id).substr(c2 + 1), &ino) || maj != major_no ||
        min != minor_no || ino != inode) {
      continue;
    }
    HeldLock lock;
    lock.whole_file = flock;
    lock.exclusive = w[3] == "WRITE";
    int64_t pid = 0;
    lock.pid = ParseNumber(std::string_view(w[4]), &pid) && pid > 0 ? pid : 0;
    if (!flock) {
      uint64_t start = 0;
      uint64_t last = 0;
      if (!ParseNumber(std::string_view(w[6]), &start)) {
        continue;
      }
      if (w[7] == "EOF") {
        last = kMaxOffset;
      } else if (!ParseNumber(std::string_view(w[7]), &last) || last < start) {
        continue;
      }
      lock.range = {start, last - start + 1};
    }
    const bool seen = std::any_of(found.begin(), found.end(), [&](const HeldLock& l) {
      return l.whole_file == lock.whole_file && l.exclusive == lock.exclusive &&
             l.pid == lock.pid && (flock || l.range == lock.range);
    });
    if (!seen) {
      found.push_back(lock);
    }
  }
  return found;
}

namespace {

// The kernel hands /proc/locks out a page at a time, each page resuming at a count of
// entries: a lock taken or dropped anywhere on the system between two pages shows the entry
// at the seam twice or hides it. So the listing is read twice and what either read shows is
// kept, each lock once.
std::vector<HeldLock> ProcLocks(unsigned major_no, unsigned minor_no, uint64_t inode) {
  std::string listing;
  for (int pass = 0; pass < 2; ++pass) {
    std::ifstream in("/proc/locks");
    std::ostringstream text;
    text << in.rdbuf();
    listing += text.str();
  }
  return HeldLocksInListing(listing, major_no, minor_no, inode);
}

bool Overlaps(const ByteRange& a, const ByteRange& b) {
  return a.offset < b.end() && b.offset < a.end();
}

// One conflicting lock within `range`, if any: F_OFD_GETLK, or F_GETLK where that is refused.
// Neither acquires anything. Returns false with *err set when the system refuses both.
bool Probe(int fd, const ByteRange& range, bool* found, HeldLock* lock, int* err) {
  for (const int cmd : {F_OFD_GETLK, F_GETLK}) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(range.offset);
    fl.l_len = static_cast<off_t>(range.length);
    fl.l_pid = 0;
    if (::fcntl(fd, cmd, &fl) != 0) {
      *err = errno;
      if (cmd == F_OFD_GETLK && *err == EINVAL) {
        continue;
      }
      return false;
    }
    *found = fl.l_type != F_UNLCK;
    if (*found) {
      const uint64_t start = static_cast<uint64_t>(std::max<off_t>(fl.l_start, 0));
      const uint64_t length = fl.l_len > 0 ? static_cast<uint64_t>(fl.l_len) : kMaxOffset - start;
      lock->whole_file = false;
      lock->range = {start, length};
      lock->exclusive = fl.l_type == F_WRLCK;
      lock->pid = fl.l_pid > 0 ? fl.l_pid : 0;  // -1 for an OFD lock
    }
    return true;
  }
  return false;
}

}  // namespace

Result<std::vector<HeldLock>> ProbeLocks(const std::string& host_path,
                                         std::span<const ByteRange> windows) {
  Descriptor fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return StatusFromErrno(errno, "open", host_path);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return StatusFromErrno(errno, "stat", host_path);
  }
  const std::vector<HeldLock> listed =
      ProcLocks(major(st.st_dev), minor(st.st_dev), static_cast<uint64_t>(st.st_ino));

  std::vector<HeldLock> result;
  for (const HeldLock& l : listed) {
    if (l.whole_file) {
      result.push_back(l);
    }
  }
  std::vector<HeldLock> ranges;
  for (const HeldLock& l : listed) {
    if (!l.whole_file && std::any_of(windows.begin(), windows.end(),
                                     [&](const ByteRange& w) { return Overlaps(l.range, w); })) {
      ranges.push_back(l);
    }
  }
  // Every lock in each window: a probe finds one, then the parts of the window on either side
  // of it are probed in turn.
  std::vector<ByteRange> todo(windows.begin(), windows.end());
  size_t probes = 0;
  while (!todo.empty() && probes < kMaxProbes) {
    const ByteRange window = todo.back();
    todo.pop_back();
    if (window.length == 0) {
      continue;
    }
    ++probes;
    bool found = false;
    HeldLock lock;
    int err = 0;
    if (!Probe(fd.get(), window, &found, &lock, &err)) {
      return StatusFromErrno(err, "lock probe", host_path, window.offset);
    }
    if (!found) {
      continue;
    }
    const uint64_t start = std::max(lock.range.offset, window.offset);
    const uint64_t end = std::min(lock.range.end(), window.end());
    if (start >= end) {
      continue;  // not inside the window after all: nothing more to learn here
    }
    if (start > window.offset) {
      todo.push_back({window.offset, start - window.offset});
    }
    if (end < window.end()) {
      todo.push_back({end, window.end() - end});
    }
    // Known already from /proc/locks (with every holder of a shared range): keep that.
    const bool listed_already = std::any_of(
        ranges.begin(), ranges.end(), [&](const HeldLock& l) { return l.range == lock.range; });
    if (!listed_already) {
      ranges.push_back(lock);
    }
  }
  std::sort(ranges.begin(), ranges.end(), [](const HeldLock& a, const HeldLock& b) {
    return a.range.offset != b.range.offset ? a.range.offset < b.range.offset : a.pid < b.pid;
  });
  result.insert(result.end(), ranges.begin(), ranges.end());
  return result;
}

Result<std::vector<std::byte>> ReadFileStartUnshared(const std::string& host_path, size_t n) {
  Descriptor fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return StatusFromErrno(errno, "open", host_path);
  }
  std::vector<std::byte> bytes(n);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd.get(), bytes.data() + got, n - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r < 0) {
      return StatusFromErrno(errno, "read", host_path, got);
    }
    if (r == 0) {
      break;
    }
    got += static_cast<size_t>(r);
  }
  bytes.resize(got);
  return bytes;
}

std::string ProgramName(int64_t pid) {
  if (pid <= 0) {
    return "";
  }
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace tavix::rt::os
