// A directory for one benchmark run in the system's temporary directory, made at first use and
// removed with everything in it when the program ends.
#ifndef TAVIX_BENCH_BENCH_DIR_H_
#define TAVIX_BENCH_BENCH_DIR_H_

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

namespace tavix::bench {

// The run's directory: `prefix` followed by a clock reading, so that runs never share one.
// The first call decides the prefix.
inline const std::filesystem::path& RunDir(const std::string& prefix) {
  static struct Holder {
    std::filesystem::path path;
    explicit Holder(const std::string& p) {
      path = std::filesystem::temp_directory_path() /
             (p + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
      std::filesystem::create_directories(path);
    }
    ~Holder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } holder(prefix);
  return holder.path;
}

}  // namespace tavix::bench

#endif  // TAVIX_BENCH_BENCH_DIR_H_
