// Directory listings over a FileSystem.
#include "rt/os/dir.h"

#include <algorithm>

#include "rt/os/os_error.h"
#include "rt/os/path.h"

namespace tavix::rt::os {

using base::Result;

namespace {

// Builds the letters in the fixed order R H S D A. A directory gets D without A and a special
// entry gets S without A, so a read-only regular file named ".x" gives "RHA".
std::string AttributesOf(const HostEntry& e) {
  std::string a;
  if (e.info.read_only) {
    a += 'R';
  }
  if (!e.name.empty() && e.name.front() == '.') {
    a += 'H';
  }
  if (e.info.special) {
    a += 'S';
  }
  if (e.info.directory) {
    a += 'D';
  } else if (!e.info.special) {
    a += 'A';
  }
  return a;
}

}  // namespace

Result<std::vector<DirectoryEntry>> ListDirectory(std::string_view mask, const ListOptions& options,
                                                  FileSystem& fs) {
  DirAndName parts = SplitDirAndName(mask);
  // A mask ending in a separator leaves an empty name, which stands for every entry.
  std::string name_mask = parts.name.empty() ? "*" : parts.name;
  Result<std::vector<HostEntry>> entries = fs.ListDir(parts.dir);
  if (!entries.ok()) {
    NoteOutcome(entries.status());
    return entries.status();
  }
  std::vector<DirectoryEntry> out;
  for (const HostEntry& e : *entries) {
    std::string attributes = AttributesOf(e);
    // Hidden covers both H and S, so dotfiles and devices alike need options.hidden.
    bool hidden = attributes.find_first_of("HS") != std::string::npos;
    if ((hidden && !options.hidden) || (e.info.directory && !options.directories) ||
        !MatchMask(name_mask, e.name)) {
      continue;
    }
    LocalDateTime t = LocalTimeFromUnixNs(e.info.mtime_ns);
    out.push_back({e.name, e.info.size, t.date, FormatTimeOfDay(t), std::move(attributes)});
  }
  // Byte order puts uppercase before lowercase, so "SUB.NTX" comes before "clienti1.ntx".
  std::sort(out.begin(), out.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  // Success is passed to NoteOutcome, as failure is above, so every return of this function goes
  // through it.
  NoteOutcome(base::Status::Ok());
  return out;
}

}  // namespace tavix::rt::os
