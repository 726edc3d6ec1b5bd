// Whole-file operations for the xBase-facing layer: existence tests, copy, delete (one file or
// by mask), directory creation, rename, current directory, free space. Names are xBase names
// (rt/os/path.h), found without regard to case. Each call that can fail records its outcome
// in the last file error and, on failure, the last OS error (rt/os/os_error.h).
#ifndef TAVIX_RT_OS_FILEOPS_H_
#define TAVIX_RT_OS_FILEOPS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "rt/base/status.h"
#include "rt/os/file.h"

namespace tavix::rt::os {

// FILE(): true when a file that is not a directory has this name, or, for a name with
// wildcards, when any such file matches it (hidden files included). Records nothing.
bool Exists(std::string_view name, FileSystem& fs = DefaultFileSystem());

// True when `name` is a directory. Records nothing.
bool IsDirectory(std::string_view name, FileSystem& fs = DefaultFileSystem());

// Copies the file `source` to `target` (created or replaced) and gives the copy the source's
// modification date and time. The source is opened shared and read-only, the target
// exclusively; a copy that fails part way is deleted, so no half copy looks complete.
// Copying a file onto itself is refused with DOS 32.
base::Status CopyFile(std::string_view source, std::string_view target,
                      FileSystem& fs = DefaultFileSystem());

// Copies every byte of `from`, from its start to its end as read now, to the same offsets of
// `to`, in chunks of 64 KB. The caller records the outcome and cleans up after a failure.
base::Status CopyContent(File& from, File& to);

// Deletes one file; refused with DOS 32 while anyone holds it open (this program included),
// DOS 2/3 when it is missing, DOS 5 for a directory.
base::Status DeleteFile(std::string_view name, FileSystem& fs = DefaultFileSystem());

// FILEDELETE: deletes every file matching `mask` (which may start with a directory); hidden
// files and directories are left alone, and so is a file that cannot be deleted. Returns the
// number deleted; the last file error is the code of the last failure, or 0.
int DeleteMask(std::string_view mask, FileSystem& fs = DefaultFileSystem());

// Creates one directory level (DIRMAKE). DOS 80 when the name exists, 3 when the parent is
// missing.
base::Status MakeDir(std::string_view name, FileSystem& fs = DefaultFileSystem());

// Creates every missing level of `path`, left to right ("\\" and "/" both separate). The root
// is kept as it is: the first three characters when the second is ":" ("C:\\"), else a
// leading "..\\", ".\\" or "\\" (or the same with "/"), else nothing. A level whose name
// already exists (directory or file) is left alone; a level that cannot be created makes the
// result false, and the deeper levels are still attempted. An empty path gives true.
bool MakeDirectoryLevels(std::string_view path, FileSystem& fs = DefaultFileSystem());

// Renames a file or a directory (see FileSystem::Rename).
base::Status Rename(std::string_view from, std::string_view to,
                    FileSystem& fs = DefaultFileSystem());

// The current directory as a host path ("/srv/data"); rt/os/path.h's ToDosPath gives the
// DOS form.
std::string CurrentDirectory(FileSystem& fs = DefaultFileSystem());

// DISKSPACE: free bytes for an unprivileged user where `name` lives ("" or "." is the
// current directory). Values past 2^32 are normal.
base::Result<uint64_t> DiskFree(std::string_view name, FileSystem& fs = DefaultFileSystem());

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_FILEOPS_H_
