// MAKESUBDIR: one level at a time, so that a path whose upper levels exist only in part is
// completed, and a failure at one level does not stop the deeper ones from being tried.
#include "lib/db/subdir.h"

#include <algorithm>
#include <string>

#include "rt/os/fileops.h"

namespace tavix::lib::db {

namespace {

// The length of the root prefix of `path` (see MAKESUBDIR).
size_t RootLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    return std::min<size_t>(3, path.size());
  }
  for (std::string_view root : {"..\\", ".\\", "\\"}) {
    if (path.substr(0, root.size()) == root) {
      return root.size();
    }
  }
  return 0;
}

}  // namespace

bool MAKESUBDIR(std::string_view path) {
  if (path.empty()) {
    return true;
  }
  const size_t root_length = RootLength(path);
  std::string built(path.substr(0, root_length));
  std::string_view rest = path.substr(root_length);
  bool ok = true;
  while (!rest.empty()) {
    const size_t cut = rest.find('\\');
    const std::string_view name = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (name.empty()) {
      continue;  // "A\\B" or a trailing backslash: no level there
    }
    built += name;
    if (!rt::os::IsDirectory(built) && !rt::os::Exists(built) && !rt::os::MakeDir(built).ok()) {
      ok = false;
    }
    built += '\\';
  }
  return ok;
}

}  // namespace tavix::lib::db
