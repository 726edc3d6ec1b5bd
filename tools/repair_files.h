// The file moves of tavix-db repair: a copy of every file before it is changed, under a name
// that never replaces an earlier copy, and rebuilt files put in place through a temporary
// file. Names are host paths as rt::os::File::path() gives them.
#ifndef TAVIX_TOOLS_REPAIR_FILES_H_
#define TAVIX_TOOLS_REPAIR_FILES_H_

#include <string>
#include <string_view>

#include "rt/base/status.h"
#include "rt/os/file.h"

namespace tavix::tools {

// A name beside `path` that no file has yet: "<path>.<yyyymmdd-hhmmss><ext>", with "-2",
// "-3" ... before `ext` when that one is taken.
std::string FreeName(const std::string& path, std::string_view ext);

// Copies the whole of the open file `from` to a new file "<path>.<stamp>.bak" (FreeName) and
// flushes the copy to disk; returns the copy's name. Nothing is left behind on failure.
rt::base::Result<std::string> KeepCopy(rt::os::File& from);

// Copies the file `from` into the new file `to` (refused when `to` exists).
rt::base::Status CopyToNew(const std::string& from, const std::string& to);

// Puts the finished file `temp` (beside `path`) in the place of `path`: `temp` is flushed to
// disk, `path` (when it exists) is renamed to "<path>.<stamp>.bak" (FreeName), and `temp` to
// `path`; returns the old file's new name ("" when there was none). Each step leaves both
// contents on disk under a name: the old file is never written, and the new one has its
// final name only once it is whole; the directory is flushed after the renames.
rt::base::Result<std::string> ReplaceKeepingOld(const std::string& path, const std::string& temp);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_REPAIR_FILES_H_
