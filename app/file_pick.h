// Picking a file of the current directory from a list: the directory entries matching a mask
// (hidden files included) shown in the chooser with name, size, date, time and attributes.
// Used by the table and index pickers.
#ifndef TAVIX_APP_FILE_PICK_H_
#define TAVIX_APP_FILE_PICK_H_

#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"
#include "rt/os/dir.h"

namespace tavix::app {

// The files matching `mask` (letter case ignored; "?" also matches nothing at the end of a
// name part), hidden ones included, sorted by name. Empty when there is none or the directory
// cannot be read.
std::vector<rt::os::DirectoryEntry> ListFiles(std::string_view mask);

// The entries' names.
std::vector<std::string> FileNames(const std::vector<rt::os::DirectoryEntry>& entries);

// One row per entry: {name, size, date, time, attributes}.
rt::base::ListRef FileRows(const std::vector<rt::os::DirectoryEntry>& entries);

// Shows `entries` in the chooser at rows 10-20, columns 10-72, with the columns "File name"
// (16, the width the window has left), "File len" (10), "File date" (10), "File Time" (9) and
// "File attr" (4). Returns the
// 1-based position chosen with Enter, 0 for Esc. REQUIRES: entries is not empty.
int PickFile(const std::vector<rt::os::DirectoryEntry>& entries);

}  // namespace tavix::app

#endif  // TAVIX_APP_FILE_PICK_H_
