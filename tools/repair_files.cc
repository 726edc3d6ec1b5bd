/*
 * Keeps a copy of a file before it is changed and puts rebuilt files in place through a temporary
 * file. FreeName builds a timestamped name and checks with Stat that no file has it. KeepCopy and
 * CopyToNew create their target exclusively, stream the bytes through CopyBytes, and delete a
 * partial copy when the copy fails. A name can be taken between FreeName's check and the create or
 * rename, so KeepCopy and ReplaceKeepingOld ask for a new name when they get kExists.
 * ReplaceKeepingOld flushes the temporary file, moves the old file aside, renames the temporary
 * file into place and then flushes the directory.
 */
#include "tools/repair_files.h"

#include "rt/os/path.h"

#include <cstdio>
#include <vector>

#include "rt/os/clock.h"
#include "rt/os/path.h"

namespace tavix::tools {

using rt::base::ErrorKind;
using rt::base::Result;
using rt::base::Status;

namespace {

// Size of the read buffer (1 MiB); the copy runs one chunk at a time, so a file of any size uses
// this much memory.
constexpr size_t kChunk = 1 << 20;

rt::os::FileSystem& Fs() { return rt::os::DefaultFileSystem(); }

// Copies every byte of `from` into `to`, then flushes `to`.
Status CopyBytes(rt::os::File& from, rt::os::File& to) {
  std::vector<std::byte> buf(kChunk);
  // Reads and writes at the same offset, so the copy matches the source byte for byte; a read of
  // zero bytes marks the end.
  for (uint64_t at = 0;;) {
    Result<size_t> n = from.ReadAt(at, buf);
    if (!n.ok()) {
      return n.status();
    }
    if (*n == 0) {
      break;
    }
    TAVIX_RETURN_IF_ERROR(to.WriteAt(at, std::span(buf).first(*n)));
    at += *n;
  }
  // The flush comes after the last write, so a copy reported as made is whole on disk.
  return to.Sync();
}

// Creates the new file `name` exclusively (kExists when there is one).
Result<std::unique_ptr<rt::os::File>> CreateNew(const std::string& name) {
  return Fs().Open(name, {rt::os::Access::kReadWrite, rt::os::Share::kExclusive,
                          rt::os::Disposition::kCreateNew});
}

}  // namespace

std::string FreeName(const std::string& path, std::string_view ext) {
  const rt::os::LocalDateTime t = rt::os::Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d-%02d%02d%02d", t.date.year, t.date.month,
                t.date.day, t.hour, t.minute, t.second);
  // The first try has no suffix, for example "<path>.<stamp>.bak", then "<path>.<stamp>-2.bak" and
  // so on, all with the same stamp; the loop has no upper bound.
  for (int n = 1;; ++n) {
    std::string name = path + stamp + (n > 1 ? "-" + std::to_string(n) : "") + std::string(ext);
    if (!Fs().Stat(name).ok()) {
      return name;
    }
  }
}

Result<std::string> KeepCopy(rt::os::File& from) {
  for (;;) {
    std::string name = FreeName(from.path(), ".bak");
    Result<std::unique_ptr<rt::os::File>> to = CreateNew(name);
    // Another creator took the name after FreeName's check, so the loop fetches a fresh name
    // instead of failing.
    if (!to.ok() && to.status().kind() == ErrorKind::kExists) {
      continue;  // taken since the look
    }
    if (!to.ok()) {
      return to.status();
    }
    Status s = CopyBytes(from, **to);
    // Closes the copy before the possible Delete and before its name is returned.
    to->reset();
    if (!s.ok()) {
      (void)Fs().Delete(name);
      return s;
    }
    return name;
  }
}

Status CopyToNew(const std::string& from, const std::string& to) {
  Result<std::unique_ptr<rt::os::File>> in = Fs().Open(
      from, {rt::os::Access::kReadOnly, rt::os::Share::kShared, rt::os::Disposition::kMustExist});
  if (!in.ok()) {
    return in.status();
  }
  Result<std::unique_ptr<rt::os::File>> out = CreateNew(to);
  if (!out.ok()) {
    return out.status();
  }
  Status s = CopyBytes(**in, **out);
  out->reset();
  if (!s.ok()) {
    (void)Fs().Delete(to);
  }
  return s;
}

Result<std::string> ReplaceKeepingOld(const std::string& path, const std::string& temp) {
  {
    Result<std::unique_ptr<rt::os::File>> f = Fs().Open(
        temp,
        {rt::os::Access::kReadWrite, rt::os::Share::kExclusive, rt::os::Disposition::kMustExist});
    if (!f.ok()) {
      return f.status();
    }
    TAVIX_RETURN_IF_ERROR((*f)->Sync());
  }
  std::string old;
  // old stays empty when path does not exist, and that empty string is what the caller gets back.
  if (Fs().Stat(path).ok()) {
    for (;;) {
      old = FreeName(path, ".bak");
      Status s = Fs().Rename(path, old);
      if (s.kind() == ErrorKind::kExists) {
        continue;  // taken since the look
      }
      if (!s.ok()) {
        return s;
      }
      break;
    }
  }
  if (Status s = Fs().Rename(temp, path); !s.ok()) {
    // When the old file was moved aside, it is renamed back so that path still names it.
    if (!old.empty()) {
      (void)Fs().Rename(old, path);  // the old file back under its name
    }
    return s;
  }
  // Flushes the directory so both renames are on disk before success is reported.
  TAVIX_RETURN_IF_ERROR(Fs().SyncDirectory(rt::os::SplitDirAndName(path).dir));
  return old;
}

}  // namespace tavix::tools
