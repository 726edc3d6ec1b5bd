// The process environment and the host's identity.
#ifndef TAVIX_RT_OS_ENV_H_
#define TAVIX_RT_OS_ENV_H_

#include <optional>
#include <string>
#include <string_view>

namespace tavix::rt::os {

// The value of environment variable `name`, matched exactly (letter case counts on this
// platform: "stat_id" and "STAT_ID" are two variables); nullopt when it is not set.
std::optional<std::string> GetEnv(std::string_view name);

// This machine's network host name ("" when the system gives none).
std::string HostName();

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_ENV_H_
