// Environment variables and the host name.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "rt/os/env.h"

namespace tavix::rt::os {

std::optional<std::string> GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

std::string HostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof(buf) - 1) != 0) {
    return "";
  }
  return buf;
}

}  // namespace tavix::rt::os
