// The backup directory: the setting, or the default under the user's data home.
#include "rt/backup/backup_dir.h"

#include "rt/os/env.h"
#include "rt/os/path.h"
#include "rt/os/site_settings.h"

namespace tavix::rt::backup {

namespace {

// Appends '/' only when it is missing, so a path that already ends in one gets no second slash. An
// empty path becomes "/".
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  return path;
}

// Only a set, non-empty value counts, so an empty TAVIX_BACKUP or HOME is treated as unset.
bool NonEmpty(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

base::Result<BackupDirectory> ResolveBackupDirectory(os::FileSystem& fs,
                                                     std::optional<std::string> setting,
                                                     const EnvLookup& env) {
  // A setting wins over the environment. HostPath maps an xBase or drive-letter name to a host
  // path, so in the tests "Q:\SALVA\" becomes "SALVA/" under the mapped drive.
  if (NonEmpty(setting)) {
    std::string path = fs.HostPath(*setting);
    // Any path not starting with '/' is joined to the current directory, and so is an empty host
    // path, which makes the result absolute.
    if (path.empty() || path.front() != '/') {
      path = os::JoinPath(fs.CurrentDirectory(), path);
    }
    return BackupDirectory{.path = WithSlash(std::move(path)), .from_setting = true};
  }
  // The XDG rule: a data home that is not an absolute path is ignored.
  std::optional<std::string> data_home = env("XDG_DATA_HOME");
  if (NonEmpty(data_home) && data_home->front() == '/') {
    return BackupDirectory{.path = WithSlash(os::JoinPath(*data_home, "tavix/backup"))};
  }
  // HOME is also the fallback when XDG_DATA_HOME is set but relative.
  std::optional<std::string> home = env("HOME");
  if (NonEmpty(home)) {
    return BackupDirectory{.path = WithSlash(os::JoinPath(*home, ".local/share/tavix/backup"))};
  }
  return base::Status::Error(base::ErrorKind::kNotFound,
                             "no backup directory: TAVIX_BACKUP, XDG_DATA_HOME and HOME are unset");
}

// The setting is read from the site settings under kBackupSetting, and the variables come from the
// process environment through GetEnv.
base::Result<BackupDirectory> ResolveBackupDirectory(os::FileSystem& fs) {
  return ResolveBackupDirectory(fs, os::SiteSetting(kBackupSetting),
                                [](std::string_view name) { return os::GetEnv(name); });
}

}  // namespace tavix::rt::backup
