// Environment variables, the host name and the user's login name.
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "rt/os/env.h"

namespace tavix::rt::os {

std::optional<std::string> GetEnv(std::string_view name) {
  // getenv needs a null-terminated string, hence the copy of the view. The lookup is exact, so
  // letter case counts.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

bool LocaleIsUtf8() {
  // Only the first variable that is set and not empty decides: LC_ALL="C" with LANG="C.UTF-8"
  // gives false.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::optional<std::string> value = GetEnv(variable);
    if (!value || value->empty()) {
      continue;
    }
    std::string lower;
    for (char c : *value) {
      // Lowercases ASCII letters only, enough for "UTF-8" and "UTF8" to match.
      lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

std::string HostName() {
  char buf[256] = {};
  // One byte is held back and the buffer starts zeroed, so the result stays terminated even when
  // the name fills the space given.
  if (::gethostname(buf, sizeof(buf) - 1) != 0) {
    return "";
  }
  return buf;
}

std::string NodeName() {
  struct utsname names {};
  if (::uname(&names) != 0) {
    return "";
  }
  return names.nodename;
}

std::string LoginName() {
  const struct passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "";
}

}  // namespace tavix::rt::os
