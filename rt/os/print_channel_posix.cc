// The print channels: files through ReplacingFile, devices through open/write, queues
// through lp as a child process.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "rt/os/env.h"
#include "rt/os/os_error.h"
#include "rt/os/print_channel.h"
#include "rt/os/replacing_file.h"
#include "rt/os/subprocess.h"

namespace tavix::rt::os {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

// Bytes gathered before they are handed on: a listing is written a line at a time.
constexpr size_t kChunk = 64 * 1024;
// How long lp and lpstat may take to answer.
constexpr int kLpTimeoutMs = 60'000;
constexpr int kLpstatTimeoutMs = 5'000;

// `s` without leading and trailing blanks, tabs and line ends.
std::string Trimmed(std::string_view s) {
  // An empty or all-blank input has no first non-blank character and gives an empty string.
  // Otherwise find_last_not_of is sure to find a character at or after `first`, so the length
  // cannot underflow.
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  return std::string(s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1));
}

// Gathers the writes and hands them on in chunks; keeps the first failure.
class BufferedChannel : public PrintChannel {
 public:
  // Bytes are held until at least kChunk of them gather, then all pending bytes are flushed at
  // once: 65530 pending plus a 10-byte write makes 65540, and all 65540 are flushed. Once failure_
  // is set, every call returns it without adding to pending_.
  Status Write(std::string_view bytes) override {
    if (!failure_.ok()) {
      return failure_;
    }
    pending_ += bytes;
    if (pending_.size() >= kChunk) {
      // std::exchange empties pending_ before Flush runs, so a chunk whose flush failed is dropped
      // rather than sent again.
      failure_ = Flush(std::exchange(pending_, {}));
    }
    return failure_;
  }

  // The rest is flushed only when nothing has failed. Finish runs either way and gets the first
  // failure, so the subclass can still drop its temporary file, close its descriptor or end lp
  // after a failed write.
  Result<std::string> Close() override {
    if (failure_.ok() && !pending_.empty()) {
      failure_ = Flush(std::exchange(pending_, {}));
    }
    Result<std::string> end = Finish(failure_);
    return end;
  }

 protected:
  virtual Status Flush(std::string bytes) = 0;
  // Ends the target, `failure` being the first failure of the writes (or ok).
  virtual Result<std::string> Finish(const Status& failure) = 0;

 private:
  std::string pending_;
  Status failure_;
};

class FileChannel final : public BufferedChannel {
 public:
  explicit FileChannel(std::unique_ptr<ReplacingFile> file) : file_(std::move(file)) {}

 protected:
  // Each chunk goes to the temporary file; the real name keeps its old content until Commit.
  Status Flush(std::string bytes) override { return file_->Append(bytes); }
  // After an earlier failure the commit is skipped, and resetting file_ destroys the
  // ReplacingFile, which removes its temporary file.
  Result<std::string> Finish(const Status& failure) override {
    if (!failure.ok()) {
      file_.reset();  // the temporary file goes, the old file stays
      return failure;
    }
    Status s = file_->Commit();
    file_.reset();
    if (!s.ok()) {
      return s;
    }
    return std::string();
  }

 private:
  std::unique_ptr<ReplacingFile> file_;
};

class DeviceChannel final : public BufferedChannel {
 public:
  DeviceChannel(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~DeviceChannel() override {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

 protected:
  // write may take fewer bytes than asked, so the loop resumes at `done`. EINTR is retried, and a
  // zero return, which sets no errno, is reported as EIO.
  Status Flush(std::string bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        return StatusFromErrno(n < 0 ? errno : EIO, "write", path_);
      }
      done += static_cast<size_t>(n);
    }
    return Status::Ok();
  }
  Result<std::string> Finish(const Status& failure) override {
    // fd_ becomes -1 first so the destructor does not close the descriptor again. errno is saved
    // at once because later calls may change it. A close error is reported only when the writes
    // succeeded, so the first failure wins.
    const int fd = std::exchange(fd_, -1);
    const bool closed = ::close(fd) == 0;
    const int err = errno;
    if (!failure.ok()) {
      return failure;
    }
    if (!closed) {
      return StatusFromErrno(err, "close", path_);
    }
    return std::string();
  }

 private:
  int fd_;
  std::string path_;
};

class QueueChannel final : public BufferedChannel {
 public:
  QueueChannel(std::unique_ptr<Subprocess> lp, std::string queue)
      : lp_(std::move(lp)), queue_(std::move(queue)) {}

 protected:
  Status Flush(std::string bytes) override { return lp_->Write(bytes); }
  // Closing lp's input ends the listing. lp's output, which includes its stderr, is then read, and
  // its exit is awaited, even after a failed write. A non-zero exit takes precedence over a write
  // failure and carries lp's trimmed message, or the exit code when lp said nothing.
  Result<std::string> Finish(const Status& failure) override {
    lp_->CloseInput();
    Result<std::string> said = lp_->ReadToEnd(kLpTimeoutMs);
    Result<int> code = lp_->Wait(kLpTimeoutMs);
    const std::string answer = said.ok() ? Trimmed(*said) : std::string();
    // The command as a user would type it, used as the context of any error returned here.
    const std::string where = queue_.empty() ? "lp" : "lp -d " + queue_;
    if (!code.ok()) {
      return code.status();
    }
    if (*code != 0) {
      return Status::Error(ErrorKind::kIo,
                           answer.empty() ? "lp ended with code " + std::to_string(*code) : answer,
                           where);
    }
    if (!failure.ok()) {
      return Status::Error(ErrorKind::kIo, failure.message(), where);
    }
    return answer;
  }

 private:
  std::unique_ptr<Subprocess> lp_;
  std::string queue_;
};

// Whether `lpstat -d` names a default destination.
bool LpstatNamesDefault(std::string_view search_path) {
  // Failing to find, start or run lpstat, or a non-zero exit, each count as no default
  // destination.
  const std::optional<std::string> lpstat = FindProgram("lpstat", search_path);
  if (!lpstat) {
    return false;
  }
  auto child = Subprocess::Start(*lpstat, {"-d"}, {}, ChildStderr::kDiscarded);
  if (!child.ok()) {
    return false;
  }
  (*child)->CloseInput();
  Result<std::string> said = (*child)->ReadToEnd(kLpstatTimeoutMs);
  Result<int> code = (*child)->Wait(kLpstatTimeoutMs);
  if (!said.ok() || !code.ok() || *code != 0) {
    return false;
  }
  // "system default destination: NAME"; without one lpstat says "no system default
  // destination".
  const std::string_view marker = "system default destination:";
  // The marker must begin the output or a line, and a non-blank name must follow it. "system
  // default destination: HP" gives true. "no system default destination" has no colon, so the
  // marker is absent and the result is false.
  const size_t at = said->find(marker);
  return at != std::string::npos && (at == 0 || (*said)[at - 1] == '\n') &&
         !Trimmed(std::string_view(*said).substr(at + marker.size())).empty();
}

}  // namespace

// Without lp nothing else is probed, and default_queue stays false. A non-blank LPDEST or PRINTER
// settles the answer first, so lpstat is started only when both are unset or blank.
PrintSystem ProbePrintSystem(std::string_view search_path) {
  PrintSystem system;
  system.lp = FindProgram("lp", search_path);
  if (!system.lp) {
    return system;
  }
  for (const char* variable : {"LPDEST", "PRINTER"}) {
    const std::optional<std::string> value = GetEnv(variable);
    if (value && !Trimmed(*value).empty()) {
      system.default_queue = true;
      return system;
    }
  }
  system.default_queue = LpstatNamesDefault(search_path);
  return system;
}

// Queue "HP" gives -d, HP, -o, raw; the empty name gives only -o, raw. Each is a separate
// argument, so blanks or semicolons stay part of the queue name.
std::vector<std::string> LpArguments(std::string_view queue) {
  std::vector<std::string> args;
  if (!queue.empty()) {
    args = {"-d", std::string(queue)};
  }
  args.insert(args.end(), {"-o", "raw"});
  return args;
}

Result<std::unique_ptr<PrintChannel>> OpenPrintChannel(const PrintTarget& target,
                                                       const PrintSystem& system, FileSystem& fs) {
  switch (target.kind) {
    case PrintTarget::Kind::kFile: {
      TAVIX_ASSIGN_OR_RETURN(auto file, ReplacingFile::Create(target.where, fs));
      return std::unique_ptr<PrintChannel>(new FileChannel(std::move(file)));
    }
    case PrintTarget::Kind::kDevice: {
      // There is no O_CREAT, so a missing device fails with ENOENT instead of being made as a
      // plain file. O_NOCTTY keeps a terminal device from becoming the controlling terminal, and
      // O_CLOEXEC keeps the descriptor out of children such as lp.
      const int fd = ::open(target.where.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        return StatusFromErrno(errno, "open", target.where);
      }
      return std::unique_ptr<PrintChannel>(new DeviceChannel(fd, target.where));
    }
    case PrintTarget::Kind::kQueue: {
      if (!system.lp) {
        return Status::Error(ErrorKind::kNotFound, "lp not found", target.where);
      }
      // lp's stderr is merged into its output, so on a refused job Finish can report lp's own
      // message.
      TAVIX_ASSIGN_OR_RETURN(auto lp, Subprocess::Start(*system.lp, LpArguments(target.where), {},
                                                        ChildStderr::kToOutput));
      return std::unique_ptr<PrintChannel>(new QueueChannel(std::move(lp), target.where));
    }
  }
  // Reached only for a Kind value outside the three enumerators.
  return Status::Error(ErrorKind::kIo, "unknown print target", target.where);
}

}  // namespace tavix::rt::os
