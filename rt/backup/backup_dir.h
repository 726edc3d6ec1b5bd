// Where backups of the data files go: the directory the TAVIX_BACKUP setting names (a
// drive-letter path goes through the drive mapping of rt/os/path.h), else "tavix/backup"
// under the user's data home ($XDG_DATA_HOME, else ~/.local/share).
#ifndef TAVIX_RT_BACKUP_BACKUP_DIR_H_
#define TAVIX_RT_BACKUP_BACKUP_DIR_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rt/base/status.h"
#include "rt/os/file.h"

namespace tavix::rt::backup {

// The environment variable that names the backup directory.
inline constexpr std::string_view kBackupSetting = "TAVIX_BACKUP";

struct BackupDirectory {
  std::string path;           // absolute host path, ending in '/'
  bool from_setting = false;  // named by TAVIX_BACKUP (otherwise the default under the data home)
};

// Reads an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The backup directory `setting` names ("" or nullopt: the default under the data home, found
// through `env`). A relative path is taken from the current directory. kNotFound when there is
// no setting and neither XDG_DATA_HOME (absolute) nor HOME is set. Creates nothing.
base::Result<BackupDirectory> ResolveBackupDirectory(os::FileSystem& fs,
                                                     std::optional<std::string> setting,
                                                     const EnvLookup& env);

// The same with TAVIX_BACKUP and the process environment.
base::Result<BackupDirectory> ResolveBackupDirectory(os::FileSystem& fs);

}  // namespace tavix::rt::backup

#endif  // TAVIX_RT_BACKUP_BACKUP_DIR_H_
