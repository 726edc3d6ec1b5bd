// Directory listings in the form DIRECTORY gives them: name, size, date, time, attributes.
#ifndef TAVIX_RT_OS_DIR_H_
#define TAVIX_RT_OS_DIR_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/clock.h"
#include "rt/os/file.h"

namespace tavix::rt::os {

struct DirectoryEntry {
  std::string name;        // as spelled on disk
  uint64_t size = 0;       // 0 for directories
  CivilDate date;          // local date of the last modification
  std::string time;        // its local time of day, "hh:mm:ss"
  std::string attributes;  // letters, in this order: R H S D A (see ListDirectory)
};

struct ListOptions {
  // Also list hidden and system entries (DIRECTORY's "H").
  bool hidden = false;
  // Also list directories (DIRECTORY's "D").
  bool directories = false;
};

// Lists the entries matching `mask`, which may start with a directory ("c:\backup\*.ntx",
// "..\data\CLIENTI??.ntx"); the directory is found without regard to case and the mask is
// matched as MatchMask (rt/os/path.h) does. An empty mask, or one that ends in a separator,
// stands for every entry ("*"). "." and ".." are never listed.
// Attributes on this platform: "R" when nobody may write the entry; "H" (hidden) for a name
// that starts with '.'; "S" (system) for an entry that is neither a regular file nor a
// directory (device, pipe, socket); "D" for a directory; "A" for every regular file.
// Hidden and system entries are listed only with options.hidden; directories only with
// options.directories. Entries come sorted by name in byte order.
// Fails when the directory cannot be read (kNotFound, DOS 3). Sets the last file error.
base::Result<std::vector<DirectoryEntry>> ListDirectory(std::string_view mask,
                                                        const ListOptions& options = {},
                                                        FileSystem& fs = DefaultFileSystem());

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_DIR_H_
