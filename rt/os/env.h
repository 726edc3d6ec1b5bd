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

// Whether the user's locale writes text as UTF-8: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty names UTF-8 as its character set ("C.UTF-8", "it_IT.utf8").
bool LocaleIsUtf8();

// This machine's network host name ("" when the system gives none).
std::string HostName();

// The node name the system reports for this machine (uname), "" when it gives none.
std::string NodeName();

// The login name of the user this process runs as, from the password database ("" when the
// database has no entry for the user).
std::string LoginName();

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_ENV_H_
