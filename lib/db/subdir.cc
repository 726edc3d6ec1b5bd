// MAKESUBDIR: one level at a time, so that a path whose upper levels exist only in part is
// completed, and a failure at one level does not stop the deeper ones from being tried.
#include "lib/db/subdir.h"

#include "rt/os/fileops.h"

namespace tavix::lib::db {

bool MAKESUBDIR(std::string_view path) { return rt::os::MakeDirectoryLevels(path); }

}  // namespace tavix::lib::db
