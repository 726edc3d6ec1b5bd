// Whole-file operations over a FileSystem.
#include "rt/os/fileops.h"

#include <algorithm>
#include <array>

#include "rt/os/os_error.h"
#include "rt/os/path.h"

namespace tavix::rt::os {

using base::Result;
using base::Status;

namespace {

// 64 KiB per read and write.
constexpr size_t kCopyChunk = 64 * 1024;

// A host path in a form that the name mapping leaves alone ("c:x" in the current
// directory would otherwise read as a drive).
std::string AsName(const std::string& host_path) {
  return !host_path.empty() && host_path.front() == '/' ? host_path : JoinPath(".", host_path);
}

// Passes `status` to NoteOutcome and returns it unchanged, so each wrapper below both records and
// returns its result.
Status Noted(Status status) {
  NoteOutcome(status);
  return status;
}

// The length of the root prefix of `path` (see MakeDirectoryLevels).
size_t RootLength(std::string_view path) {
  // A drive prefix: "C:\X" gives 3, a bare "C:" gives 2.
  if (path.size() >= 2 && path[1] == ':') {
    return std::min<size_t>(3, path.size());
  }
  // E.g. "..\A\B" keeps "..\" as its root and "/x" keeps "/"; a plain relative path has root
  // length 0.
  for (std::string_view root : {"..\\", ".\\", "\\", "../", "./", "/"}) {
    if (path.substr(0, root.size()) == root) {
      return root.size();
    }
  }
  return 0;
}

}  // namespace

Status CopyContent(File& from, File& to) {
  std::vector<std::byte> buf(kCopyChunk);
  uint64_t offset = 0;
  for (;;) {
    // Reads until a read returns 0 bytes; each chunk is written at the offset it was read from,
    // advancing by the bytes actually read.
    TAVIX_ASSIGN_OR_RETURN(size_t n, from.ReadAt(offset, buf));
    if (n == 0) {
      return Status::Ok();
    }
    TAVIX_RETURN_IF_ERROR(to.WriteAt(offset, std::span(buf).first(n)));
    offset += n;
  }
}

bool Exists(std::string_view name, FileSystem& fs) {
  // Directories never count as existing files here.
  if (!HasWildcards(name)) {
    Result<FileInfo> info = fs.Stat(name);
    return info.ok() && !info->directory;
  }
  DirAndName parts = SplitDirAndName(name);
  Result<std::vector<HostEntry>> entries = fs.ListDir(parts.dir);
  // A directory that cannot be listed counts as holding no match.
  if (!entries.ok()) {
    return false;
  }
  for (const HostEntry& e : *entries) {
    if (!e.info.directory && MatchMask(parts.name, e.name)) {
      return true;
    }
  }
  return false;
}

bool IsDirectory(std::string_view name, FileSystem& fs) {
  Result<FileInfo> info = fs.Stat(name);
  return info.ok() && info->directory;
}

Status CopyFile(std::string_view source, std::string_view target, FileSystem& fs) {
  Result<std::unique_ptr<File>> from =
      fs.Open(source, {Access::kReadOnly, Share::kShared, Disposition::kMustExist});
  if (!from.ok()) {
    return Noted(from.status());
  }
  // The source's modification time is copied onto the target after the content.
  Result<FileInfo> info = fs.Stat(source);
  if (!info.ok()) {
    return Noted(info.status());
  }
  Result<std::unique_ptr<File>> to =
      fs.Open(target, {Access::kReadWrite, Share::kExclusive, Disposition::kCreateOrTruncate});
  if (!to.ok()) {
    return Noted(to.status());
  }
  // The path is taken before the File is closed.
  std::string target_path = AsName((*to)->path());
  Status s = CopyContent(**from, **to);
  to->reset();  // closed before its date is set, so no later write changes it
  if (s.ok()) {
    s = fs.SetModifiedTime(target_path, info->mtime_ns);
  }
  // On any failure the partial target is deleted; the delete's own result is ignored so the copy's
  // status is what gets returned.
  if (!s.ok()) {
    (void)fs.Delete(target_path);
  }
  return Noted(s);
}

Status DeleteFile(std::string_view name, FileSystem& fs) { return Noted(fs.Delete(name)); }

int DeleteMask(std::string_view mask, FileSystem& fs) {
  DirAndName parts = SplitDirAndName(mask);
  // A mask with no name part, such as "DIR\", matches every file in the directory.
  std::string name_mask = parts.name.empty() ? "*" : parts.name;
  Result<std::vector<HostEntry>> entries = fs.ListDir(parts.dir);
  if (!entries.ok()) {
    NoteOutcome(entries.status());
    return 0;
  }
  std::string dir = AsName(fs.HostPath(parts.dir));
  int deleted = 0;
  Status last_failure;
  for (const HostEntry& e : *entries) {
    // Names starting with '.', directories and special entries are never deleted.
    bool hidden = !e.name.empty() && e.name.front() == '.';
    if (e.info.directory || e.info.special || hidden || !MatchMask(name_mask, e.name)) {
      continue;
    }
    Status s = fs.Delete(JoinPath(dir, e.name));
    if (s.ok()) {
      ++deleted;
    } else {
      last_failure = s;
    }
  }
  // Only the last failing delete is recorded; the returned count covers the successful ones.
  NoteOutcome(last_failure);
  return deleted;
}

Status MakeDir(std::string_view name, FileSystem& fs) { return Noted(fs.MakeDir(name)); }

bool MakeDirectoryLevels(std::string_view path, FileSystem& fs) {
  if (path.empty()) {
    return true;
  }
  const size_t root_length = RootLength(path);
  std::string built(path.substr(0, root_length));
  std::string_view rest = path.substr(root_length);
  bool ok = true;
  while (!rest.empty()) {
    const size_t cut = rest.find_first_of("\\/");
    const std::string_view name = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (name.empty()) {
      continue;  // "A\\B" or a trailing separator: no level there
    }
    built += name;
    // Only missing levels are created; a failed level makes the result false but the loop still
    // tries the deeper ones.
    if (!IsDirectory(built, fs) && !Exists(built, fs) && !MakeDir(built, fs).ok()) {
      ok = false;
    }
    // Levels are joined with '\' whatever separator the input used: "/a/b" builds "/a", then
    // "/a\b".
    built += '\\';
  }
  return ok;
}

Status Rename(std::string_view from, std::string_view to, FileSystem& fs) {
  return Noted(fs.Rename(from, to));
}

std::string CurrentDirectory(FileSystem& fs) { return fs.CurrentDirectory(); }

Result<uint64_t> DiskFree(std::string_view name, FileSystem& fs) {
  Result<uint64_t> free = fs.DiskFree(name);
  // The outcome is recorded whether or not the query succeeds.
  NoteOutcome(free.ok() ? Status::Ok() : free.status());
  return free;
}

}  // namespace tavix::rt::os
