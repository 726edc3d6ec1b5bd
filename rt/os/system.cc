// The pure parts of the system queries: reading the mount table and the processor description
// from their texts.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "rt/os/system.h"

namespace tavix::rt::os {
namespace {

// The mount table writes blank, tab, newline and backslash inside a field as \ + 3 octal digits.
std::string Unescape(std::string_view field) {
  // Only a backslash followed by three octal digits is decoded; for example, "a\040b" becomes "a
  // b" (0*64 + 4*8 + 0 = 32). Any other backslash, including one too near the end, is copied as it
  // is.
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out.push_back(
            static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// Splits on runs of blanks and tabs, so leading, trailing and repeated separators give no empty
// words. The views point into `line`, which must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
      ++i;
    }
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      ++i;
    }
    if (i > start) {
      words.push_back(line.substr(start, i - start));
    }
  }
  return words;
}

// Whether mount point `point` contains `path`: equal, or a prefix ending at a '/'.
bool Contains(std::string_view point, std::string_view path) {
  if (point == "/") {
    return !path.empty() && path.front() == '/';
  }
  if (path.substr(0, point.size()) != point) {
    return false;
  }
  return path.size() == point.size() || path[point.size()] == '/';
}

// Also drops a trailing '\r', so lines with CRLF endings still compare equal to the keys.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

// An exact match against the table comes first. Otherwise a "fuse." type is network only when its
// client is listed, so "fuse.sshfs" is true and "fuse.ntfs" is false.
bool IsNetworkFileSystemType(std::string_view type) {
  static constexpr std::array<std::string_view, 22> kNetwork = {
      "nfs",  "nfs4",     "cifs",   "smb3", "smbfs",     "smb2",     "ncpfs", "ncp",
      "afs",  "ceph",     "9p",     "coda", "glusterfs", "lustre",   "davfs", "ocfs2",
      "gfs2", "orangefs", "beegfs", "gpfs", "sshfs",     "curlftpfs"};
  if (std::find(kNetwork.begin(), kNetwork.end(), type) != kNetwork.end()) {
    return true;
  }
  // FUSE clients name themselves after the "fuse." prefix.
  static constexpr std::array<std::string_view, 9> kFuseNetwork = {
      "sshfs", "glusterfs", "davfs2", "davfs", "s3fs", "rclone", "curlftpfs", "smbnetfs", "ceph"};
  constexpr std::string_view kFuse = "fuse.";
  if (type.substr(0, kFuse.size()) == kFuse) {
    const std::string_view client = type.substr(kFuse.size());
    return std::find(kFuseNetwork.begin(), kFuseNetwork.end(), client) != kFuseNetwork.end();
  }
  return false;
}

// Scans every line, skipping those with fewer than three words and those whose mount point is not
// absolute or does not contain the path. A candidate replaces the best unless its point is
// shorter, so a later line of equal length wins. For example, for /home/a with lines for "/",
// "/home" and "/home", the last "/home" line is returned.
std::optional<MountEntry> MountHolding(std::string_view mounts, std::string_view host_path) {
  std::optional<MountEntry> best;
  while (!mounts.empty()) {
    // A last line without '\n' ends at the end of the text.
    const size_t end = std::min(mounts.find('\n'), mounts.size());
    const std::vector<std::string_view> words = Words(mounts.substr(0, end));
    mounts.remove_prefix(std::min(end + 1, mounts.size()));
    if (words.size() < 3) {
      continue;
    }
    std::string point = Unescape(words[1]);
    if (point.empty() || point.front() != '/' || !Contains(point, host_path)) {
      continue;
    }
    if (best && point.size() < best->mount_point.size()) {
      continue;
    }
    std::string type = Unescape(words[2]);
    const bool network = IsNetworkFileSystemType(type);
    best = MountEntry{Unescape(words[0]), std::move(point), std::move(type), network};
  }
  return best;
}

// The keys are tried in priority order over the whole text, so a "model name" line anywhere beats
// an earlier "cpu" line. A key whose values are all empty falls through to the next key.
std::optional<std::string> ProcessorDescriptionIn(std::string_view cpuinfo) {
  static constexpr std::array<std::string_view, 4> kKeys = {"model name", "cpu model", "Processor",
                                                            "cpu"};
  for (std::string_view key : kKeys) {
    std::string_view rest = cpuinfo;
    while (!rest.empty()) {
      const size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != key) {
        continue;
      }
      const std::string_view value = Trim(line.substr(colon + 1));
      if (!value.empty()) {
        return std::string(value);
      }
    }
  }
  return std::nullopt;
}

}  // namespace tavix::rt::os
