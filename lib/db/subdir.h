// Creating a directory path level by level (the backup directory, data subdirectories), with
// DOS path forms: backslashes, drive letters and the ".\", "..\" and "\" roots.
#ifndef TAVIX_LIB_DB_SUBDIR_H_
#define TAVIX_LIB_DB_SUBDIR_H_

#include <string_view>

namespace tavix::lib::db {

// Creates every missing level of `path`, left to right. The root is kept as it is: the first
// three characters when the second is ":" ("C:\"), else a leading "..\", ".\" or "\", else
// nothing. A level whose name already exists (directory or file) is left alone; a level that
// cannot be created makes the result false, and the deeper levels are still attempted. An
// empty path gives true at once. Shows nothing.
bool MAKESUBDIR(std::string_view path);

}  // namespace tavix::lib::db

#endif  // TAVIX_LIB_DB_SUBDIR_H_
