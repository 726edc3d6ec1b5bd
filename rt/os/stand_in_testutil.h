// Stand-ins for the programs of the print system (lp, lpstat) in a temporary directory that
// tests put first on PATH or name directly: shell scripts that record what they were given.
#ifndef TAVIX_RT_OS_STAND_IN_TESTUTIL_H_
#define TAVIX_RT_OS_STAND_IN_TESTUTIL_H_

#include <optional>
#include <string>
#include <string_view>

#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::os {

class StandInPrograms {
 public:
  // A program `name` running the shell `body`.
  void Add(std::string_view name, std::string_view body);
  // An lp that writes its arguments (one per line) to lp.args and its input to lp.input,
  // then says `answer` (on standard error when `code` is not 0) and ends with `code`.
  void AddLp(std::string_view answer = "request id is HP-7 (1 file(s))", int code = 0);
  std::string Path() const { return dir_.path(); }
  std::string Child(std::string_view name) const { return dir_.Child(name); }
  std::string Read(std::string_view name) const { return dir_.ReadFile(name); }

 private:
  ScopedTempDir dir_;
};

// Sets (or with nullopt unsets) an environment variable for the object's lifetime, and puts
// back what it was.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_STAND_IN_TESTUTIL_H_
