#include "rt/os/stand_in_testutil.h"

#include <stdlib.h>

#include <filesystem>

#include "rt/os/env.h"

namespace tavix::rt::os {

void StandInPrograms::Add(std::string_view name, std::string_view body) {
  dir_.WriteFile(name, "#!/bin/sh\n" + std::string(body) + "\n");
  // owner_all replaces every permission bit with read, write and execute for the owner only, so
  // the script can be run directly.
  std::filesystem::permissions(dir_.Child(name), std::filesystem::perms::owner_all);
}

void StandInPrograms::AddLp(std::string_view answer, int code) {
  Add("lp", "for a in \"$@\"; do echo \"$a\"; done > '" + dir_.Child("lp.args") + "'\ncat > '" +
                dir_.Child("lp.input") + "'\necho '" + std::string(answer) + "'" +
                (code != 0 ? " >&2" : "") + "\nexit " + std::to_string(code));
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), previous_(GetEnv(name_)) {
  value ? ::setenv(name_.c_str(), value->c_str(), 1) : ::unsetenv(name_.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
  previous_ ? ::setenv(name_.c_str(), previous_->c_str(), 1) : ::unsetenv(name_.c_str());
}

}  // namespace tavix::rt::os
