// One data file copied into the backup directory whole or not at all: the bytes go to a
// temporary file beside the older copy (rt/os/file_rewrite.h), which takes the source's
// modification time, is forced to the disk and only then renamed over the older copy. A copy
// cut short (the process killed, the disk full, the source gone) leaves the older copy as it
// was. A table, and the memo file of a table, is copied while its file lock is held in shared
// use, as a station's FLOCK takes it: no other station can change a record meanwhile, and a
// table that another station holds exclusively or keeps locked is not copied at all.
#ifndef TAVIX_RT_BACKUP_WHOLE_COPY_H_
#define TAVIX_RT_BACKUP_WHOLE_COPY_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "rt/base/status.h"
#include "rt/os/file.h"

namespace tavix::rt::backup {

struct WholeCopyOptions {
  // Attempts at the table's file lock, and the pause between two of them: a station that
  // holds a record lock for a moment's edit does not keep the table out of the backup.
  int lock_attempts = 5;
  int64_t lock_pause_ms = 200;
};

enum class CopyResult : uint8_t {
  kCopied,
  kFailed,  // the older copy, if any, is as it was
  kInUse,   // the table is held by another station: nothing was copied
};

struct CopyOutcome {
  CopyResult result = CopyResult::kFailed;
  base::Status status;  // why, when not copied
};

// The table whose lock guards `name`: the file itself for a ".DBF", otherwise the ".DBF"
// with the same name beside it when there is one (a memo file's table), else "".
std::string GuardingTable(os::FileSystem& fs, std::string_view name);

// Copies `source` to `target` (both xBase names or host paths) as described above. Records
// the outcome as the last file error.
CopyOutcome CopyWhole(os::FileSystem& fs, std::string_view source, std::string_view target,
                      const WholeCopyOptions& options = {});

}  // namespace tavix::rt::backup

#endif  // TAVIX_RT_BACKUP_WHOLE_COPY_H_
