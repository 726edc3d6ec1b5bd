// A temporary directory for tests, removed with everything in it when the object goes.
// WriteFile and ReadFile open their own descriptors: never use them on a file this process
// holds locks on through rt/os, since closing any descriptor of a file drops those locks.
#ifndef TAVIX_RT_OS_TEMP_DIR_TESTUTIL_H_
#define TAVIX_RT_OS_TEMP_DIR_TESTUTIL_H_

#include <string>
#include <string_view>

namespace tavix::rt::os {

class ScopedTempDir {
 public:
  // Creates a fresh directory below the system's temporary directory.
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The directory's absolute path, without a trailing '/'.
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string Child(std::string_view name) const;
  // Writes `bytes` to the file `name` below the directory (created or replaced).
  void WriteFile(std::string_view name, std::string_view bytes) const;
  // The whole content of file `name` below the directory ("" when it cannot be read).
  std::string ReadFile(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_TEMP_DIR_TESTUTIL_H_
