// FileSystem's name handling: xBase names to host paths, found without regard to case.
#include "rt/os/file.h"

#include "rt/os/path.h"

namespace tavix::rt::os {

using base::Result;
using base::Status;

namespace {

// Splits on '/' and drops empty parts, so "/a//b/" gives {"a", "b"}. ResolveCase restores a
// leading or trailing slash itself.
std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    if (end > start) {
      parts.emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string FileSystem::HostPath(std::string_view name) {
  // MapPath turns the xBase name into a host path through each drive letter's directory, and
  // ResolveCase then matches it to the spelling on disk.
  std::string mapped = MapPath(name, [this](char letter) { return DriveDirectory(letter); });
  return ResolveCase(mapped);
}

// Walks the path one component at a time; a component that does not exist exactly is looked
// up in its directory without regard to case. Only misses cost a directory listing.
std::string FileSystem::ResolveCase(const std::string& host_path) {
  // A path that exists exactly as written needs no listing at all.
  if (host_path.empty() || StatHost(host_path).ok()) {
    return host_path;
  }
  std::vector<std::string> parts = SplitComponents(host_path);
  // A relative path starts from "", so the joined result stays relative.
  std::string current = host_path.front() == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string exact = JoinPath(current, part);
    // "." and ".." are kept as written, since a directory listing never returns them to match
    // against.
    if (part == "." || part == ".." || StatHost(exact).ok()) {
      current = std::move(exact);
      continue;
    }
    std::optional<std::string> found;
    if (Result<std::vector<HostEntry>> entries = ListHost(current.empty() ? "." : current);
        entries.ok()) {
      for (const HostEntry& e : *entries) {
        // When several entries differ only in case, the smallest in byte order wins, so the choice
        // does not depend on listing order. For "data" with both "Data" and "DATA" present, "DATA"
        // is chosen.
        if (EqualsIgnoreCase(e.name, part) && (!found || e.name < *found)) {
          found = e.name;
        }
      }
    }
    if (!found) {
      // From the first part not found onward, the rest is appended as given, so a file about to be
      // created keeps the spelling it was given.
      for (size_t j = i; j < parts.size(); ++j) {
        current = JoinPath(current, parts[j]);
      }
      break;
    }
    current = JoinPath(current, *found);
  }
  // Keeps the trailing separator of the input, which SplitComponents dropped.
  if (host_path.back() == '/' && (current.empty() || current.back() != '/')) {
    current += '/';
  }
  return current;
}

Result<std::unique_ptr<File>> FileSystem::Open(std::string_view name, const OpenOptions& options) {
  return OpenHost(HostPath(name), options);
}

Result<FileInfo> FileSystem::Stat(std::string_view name) { return StatHost(HostPath(name)); }

Result<std::vector<HostEntry>> FileSystem::ListDir(std::string_view dir_name) {
  std::string dir = HostPath(dir_name);
  // An empty host path stands for the current directory.
  return ListHost(dir.empty() ? "." : dir);
}

Status FileSystem::Delete(std::string_view name) { return DeleteHost(HostPath(name)); }

Status FileSystem::Rename(std::string_view from, std::string_view to) {
  std::string source = HostPath(from);
  std::string target = HostPath(to);
  // Both names resolving to the same path means the target matched the source without regard to
  // case, as when renaming "a.dbf" to "A.DBF" while only "a.dbf" exists. Without this step the
  // file would be renamed to itself.
  if (target == source) {
    // Only the letter case changes: the target is spelled as given, in the same directory.
    target = JoinPath(SplitDirAndName(source).dir, SplitDirAndName(MapPath(to, nullptr)).name);
  }
  return RenameHost(source, target);
}

Status FileSystem::SyncDirectory(std::string_view dir_name) {
  std::string dir = HostPath(dir_name);
  return SyncDirectoryHost(dir.empty() ? "." : dir);
}

Status FileSystem::MakeDir(std::string_view name) { return MakeDirHost(HostPath(name)); }

Status FileSystem::SetModifiedTime(std::string_view name, int64_t mtime_ns) {
  return SetModifiedTimeHost(HostPath(name), mtime_ns);
}

Result<uint64_t> FileSystem::DiskFree(std::string_view name) {
  std::string path = HostPath(name);
  return DiskFreeHost(path.empty() ? "." : path);
}

}  // namespace tavix::rt::os
