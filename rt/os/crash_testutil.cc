/*
 * Forks the process, runs a body in the child with the crash point armed and syncs skipped, and
 * gathers what the child reports through a pipe. Each message is nine bytes: a letter and a
 * little-endian 64-bit value, with the kind letters themselves following a 'k' message. The parent
 * reads the pipe to its end, reaps the child and decodes the messages into a CrashRun. A child
 * killed at the armed call sends nothing after that point, so calls and kinds arrive only when the
 * body returned.
 */
#include "rt/os/crash_testutil.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "rt/os/crash_point.h"
#include "rt/os/os_error.h"

namespace tavix::rt::os {
namespace {

// The child's end of the pipe; messages are a letter and 8 bytes: 'p' progress, 'c' calls,
// then for 'k' that many kind letters.
int report_fd = -1;

void Send(char tag, uint64_t value) {
  char msg[9];
  msg[0] = tag;
  for (int i = 0; i < 8; ++i) {
    // Little-endian: a value of 0x0102 is sent as the bytes 02 01 followed by six zeros.
    msg[1 + i] = static_cast<char>(value >> (8 * i));
  }
  for (size_t done = 0; done < sizeof msg;) {
    ssize_t n = ::write(report_fd, msg + done, sizeof msg - done);
    if (n <= 0 && errno != EINTR) {
      return;
    }
    // A partial write continues where it stopped; on EINTR it retries without advancing.
    done += n > 0 ? static_cast<size_t>(n) : 0;
  }
}

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return out;
    }
  }
}

}  // namespace

void ReportCrashProgress(uint64_t value) {
  if (report_fd >= 0) {
    Send('p', value);
  }
}

base::Result<CrashRun> RunUntilCrash(uint64_t kill_at, const std::function<int()>& body,
                                     bool record_kinds) {
  int fds[2];
  if (::pipe(fds) != 0) {
    return StatusFromErrno(errno, "pipe", "");
  }
  // Flushing before the fork keeps pending stdio output from being written twice, once by each
  // process.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return StatusFromErrno(err, "fork", "");
  }
  if (pid == 0) {
    ::close(fds[0]);
    report_fd = fds[1];
    SkipSyncsForCrashTests(true);
    ArmCrashPoint(kill_at, record_kinds);
    int code = body();
    Send('c', CrashPointCount());
    std::string kinds = CrashPointKinds();
    Send('k', kinds.size());
    (void)!::write(report_fd, kinds.data(), kinds.size());
    std::fflush(nullptr);
    ::_exit(code);  // no exit handlers: the parent's objects are the parent's
  }
  ::close(fds[1]);
  // Reaches end of file only once every write end is closed, which happens when the child exits or
  // is killed. The parent closed its own write end just above; without that, this read would never
  // end.
  std::string messages = ReadAll(fds[0]);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  CrashRun run;
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A trailing fragment shorter than nine bytes is ignored. With several 'p' messages, the last
  // one wins.
  for (size_t at = 0; at + 9 <= messages.size();) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value |= uint64_t{static_cast<unsigned char>(messages[at + 1 + i])} << (8 * i);
    }
    char tag = messages[at];
    at += 9;
    if (tag == 'p') {
      run.progress = value;
    } else if (tag == 'c') {
      run.calls = value;
    } else if (tag == 'k') {
      run.kinds = messages.substr(at, static_cast<size_t>(value));
      at += static_cast<size_t>(value);
    }
  }
  return run;
}

}  // namespace tavix::rt::os
