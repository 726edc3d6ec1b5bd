// ScopedTempDir over std::filesystem.
#include "rt/os/temp_dir_testutil.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tavix::rt::os {

// Up to 100 random names are tried. create_directory returns false when the name already exists,
// so a collision moves on to the next name, and the constructor throws after every attempt fails.
ScopedTempDir::ScopedTempDir() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path p = base / ("tavix-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(p)) {
      path_ = p.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // The error_code overload keeps remove_all from throwing in a destructor; a failed removal is
  // ignored.
  std::filesystem::remove_all(path_, ec);
}

std::string ScopedTempDir::Child(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScopedTempDir::WriteFile(std::string_view name, std::string_view bytes) const {
  // trunc drops any earlier content, and binary writes the bytes unchanged.
  std::ofstream out(Child(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScopedTempDir::ReadFile(std::string_view name) const {
  std::ifstream in(Child(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tavix::rt::os
