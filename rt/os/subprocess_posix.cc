// Child processes over a socket pair. A socket rather than pipes: writing to a child that
// has died then fails with EPIPE (MSG_NOSIGNAL) instead of killing us with SIGPIPE.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "rt/os/clock.h"
#include "rt/os/os_error.h"
#include "rt/os/subprocess.h"

// The process environment, which ChildEnvironment walks before each fork.
extern char** environ;

namespace tavix::rt::os {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

// The environment for the child: ours, with `extra` entries replacing same-named ones.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  // An entry of ours is dropped when any extra entry starts with its name followed by '='. For
  // example, with extra {"PATH=/x"}, our PATH=/usr/bin is skipped and PATH=/x is appended at the
  // end. Extras are appended in their own order, so duplicates among them all reach the child.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    // An entry without '=' gives npos here, so the whole entry counts as its name.
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) {
      replaced = replaced || x.compare(0, name.size() + 1, std::string(name) + "=") == 0;
    }
    if (!replaced) {
      env.emplace_back(entry);
    }
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Builds the null-terminated char* array that execve takes. The pointers point into `strings`,
// which must outlive the array and must not be resized while the array is used.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) {
    out.push_back(s.data());
  }
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result<std::unique_ptr<Subprocess>> Subprocess::Start(const std::string& program,
                                                      const std::vector<std::string>& args,
                                                      const std::vector<std::string>& extra_env,
                                                      ChildStderr stderr_to) {
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  // The argv and env arrays are built before fork, so the child only has to call execve.
  std::vector<std::string> env_strings = ChildEnvironment(extra_env);
  std::vector<char*> argv = Pointers(argv_strings);
  std::vector<char*> envp = Pointers(env_strings);
  int sv[2];
  // One socket serves as both the child's stdin and stdout. SOCK_CLOEXEC keeps both ends out of
  // other programs, and dup2 in the child clears that flag on descriptors 0 to 2.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    return StatusFromErrno(errno, "socketpair", program);
  }
  // Recorded before fork so the child can tell that its parent died before PR_SET_PDEATHSIG took
  // effect, and then exit with 126.
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(sv[0]);
    ::close(sv[1]);
    return StatusFromErrno(err, "fork", program);
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
      ::_exit(126);
    }
    ::dup2(sv[1], 0);
    ::dup2(sv[1], 1);
    if (stderr_to == ChildStderr::kDiscarded) {
      const int null_fd = ::open("/dev/null", O_WRONLY);
      if (null_fd >= 0) {
        ::dup2(null_fd, 2);
      }
    } else if (stderr_to == ChildStderr::kToOutput) {
      ::dup2(sv[1], 2);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(sv[1]);
  // The parent closes sv[1]; otherwise reads on sv[0] would never see end of file after the child
  // exits.
  return std::unique_ptr<Subprocess>(new Subprocess(pid, sv[0]));
}

// Kill both signals the child and reaps it, so a destroyed Subprocess leaves no zombie; the socket
// is closed after that.
Subprocess::~Subprocess() {
  if (!reaped_) {
    Kill();
  }
  ::close(fd_);
}

Status Subprocess::WriteLine(std::string_view line) {
  std::string data(line);
  data += '\n';
  return Write(data);
}

// Loops because send may accept only part of the data, and retries on EINTR.
Status Subprocess::Write(std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return StatusFromErrno(errno, "write to child", "");
    }
    done += static_cast<size_t>(n);
  }
  return Status::Ok();
}

// Lines already buffered are returned without touching the socket; otherwise it polls until the
// deadline and appends whatever arrives. Bytes after the newline stay in buffer_ for the next
// ReadLine or ReadToEnd. A last fragment without a newline is kept in the buffer when the child
// closes its output.
Result<std::string> Subprocess::ReadLine(int timeout_ms) {
  int64_t deadline = MonotonicMs() + timeout_ms;
  for (;;) {
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    int64_t left = deadline - MonotonicMs();
    struct pollfd p {
      fd_, POLLIN, 0
    };
    // Once the deadline has passed, poll is skipped and rc 0 reports the timeout, so a timeout_ms
    // of 0 or less only serves lines already buffered.
    int rc = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
    if (rc < 0 && errno == EINTR) {
      continue;
    }
    if (rc == 0) {
      return Status::Error(ErrorKind::kIo, "no answer from the child in time");
    }
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return Status::Error(ErrorKind::kIo, "the child closed its output");
    }
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

// shutdown rather than close: the same descriptor stays open for reading the child's output.
void Subprocess::CloseInput() {
  if (!input_closed_) {
    ::shutdown(fd_, SHUT_WR);
    input_closed_ = true;
  }
}

Result<std::string> Subprocess::ReadToEnd(int timeout_ms) {
  const int64_t deadline = MonotonicMs() + timeout_ms;
  // Starts with any bytes that ReadLine buffered but did not return, so no output is lost between
  // the two calls.
  std::string out = std::exchange(buffer_, {});
  for (;;) {
    const int64_t left = deadline - MonotonicMs();
    struct pollfd p {
      fd_, POLLIN, 0
    };
    const int rc = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
    if (rc < 0 && errno == EINTR) {
      continue;
    }
    if (rc == 0) {
      return Status::Error(ErrorKind::kIo, "the child did not finish its output in time");
    }
    char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return StatusFromErrno(errno, "read from child", "");
    }
    if (n == 0) {
      return out;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

// Polls waitpid with WNOHANG every 5 ms until the child ends or the deadline passes, after which
// Kill reaps it and the code is 128 + 9 = 137. For example, exit(3) gives 3, and an end by signal
// 15 gives 143. Later calls return the stored code.
Result<int> Subprocess::Wait(int timeout_ms) {
  CloseInput();
  int64_t deadline = MonotonicMs() + timeout_ms;
  while (!reaped_) {
    int status = 0;
    pid_t rc = ::waitpid(pid_, &status, WNOHANG);
    if (rc == pid_) {
      reaped_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (rc < 0 && errno != EINTR) {
      return StatusFromErrno(errno, "wait for child", "");
    } else if (MonotonicMs() >= deadline) {
      Kill();
    } else {
      SleepMs(5);
    }
  }
  return exit_code_;
}

// The blocking waitpid after SIGKILL reaps the child. The stored code is 128 + 9 = 137 even when
// the child had already exited on its own before the signal.
void Subprocess::Kill() {
  if (reaped_) {
    return;
  }
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  exit_code_ = 128 + SIGKILL;
}

// Forks each command in order, then waits for each pid in that same order with wait4, which also
// yields the child's resource usage. Because waiting is in order, a command's wall time is when
// its end was seen, never earlier than that of the commands before it. After a fork failure the
// loop stops, the children already started are still waited for, and the error is returned.
Result<std::vector<MeasuredRun>> RunMeasured(const std::vector<MeasuredCommand>& commands) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  std::vector<MeasuredRun> runs(commands.size());
  Status failed = Status::Ok();
  for (const MeasuredCommand& c : commands) {
    std::vector<std::string> argv_strings{c.program};
    argv_strings.insert(argv_strings.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env_strings = ChildEnvironment(c.extra_env);
    std::vector<char*> argv = Pointers(argv_strings);
    std::vector<char*> envp = Pointers(env_strings);
    const std::string out = c.output_path.empty() ? "/dev/null" : c.output_path;
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
      failed = StatusFromErrno(errno, "fork", c.program);
      break;
    }
    if (pid == 0) {
      // Only async-signal-safe calls from here to exec.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) {
        ::_exit(126);
      }
      // In the child, exit 125 means /dev/null or the output file could not be opened, 126 means
      // the parent was already gone, and 127 means execve failed.
      int in_fd = ::open("/dev/null", O_RDONLY);
      int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in_fd < 0 || out_fd < 0) {
        ::_exit(125);
      }
      ::dup2(in_fd, 0);
      ::dup2(out_fd, 1);
      ::execve(c.program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    pids.push_back(pid);
  }
  for (size_t i = 0; i < pids.size(); ++i) {
    int status = 0;
    struct rusage usage {};
    while (::wait4(pids[i], &status, 0, &usage) < 0) {
      if (errno != EINTR) {
        return StatusFromErrno(errno, "wait for child", commands[i].program);
      }
    }
    runs[i].exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    runs[i].wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    runs[i].peak_kb = static_cast<int64_t>(usage.ru_maxrss);  // Linux reports KiB
    auto seconds = [](const struct timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    runs[i].cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  if (!failed.ok()) {
    return failed;
  }
  return runs;
}

// Walks the ':'-separated entries in order. For example, "/bin::/usr/bin" tries /bin/name, then
// ./name, then /usr/bin/name. A searched candidate must also be a regular file, so a directory
// with the execute bit is skipped; a name holding '/' is only checked with access.
std::optional<std::string> FindProgram(std::string_view name, std::string_view search_path) {
  if (name.empty()) {
    return std::nullopt;
  }
  if (name.find('/') != name.npos) {
    const std::string path(name);
    return ::access(path.c_str(), X_OK) == 0 ? std::optional<std::string>(path) : std::nullopt;
  }
  size_t start = 0;
  for (;;) {
    const size_t colon = search_path.find(':', start);
    // For the last entry, colon is npos and substr takes the rest of the string.
    std::string dir(search_path.substr(start, colon == search_path.npos ? colon : colon - start));
    const std::string path = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(path.c_str(), X_OK) == 0) {
      return path;
    }
    if (colon == search_path.npos) {
      return std::nullopt;
    }
    start = colon + 1;
  }
}

// readlink does not terminate the string, so the length it returns sizes the result. On failure,
// the link's own path is returned instead.
std::string SelfExecutablePath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) {
    return "/proc/self/exe";
  }
  buf.resize(static_cast<size_t>(n));
  return buf;
}

}  // namespace tavix::rt::os
