// The whole copy of one file, under its table's file lock.
#include "rt/backup/whole_copy.h"

#include <array>
#include <memory>
#include <optional>

#include "rt/os/clock.h"
#include "rt/os/file_rewrite.h"
#include "rt/os/fileops.h"
#include "rt/os/os_error.h"
#include "rt/os/path.h"
#include "rt/rdd/lock.h"
#include "rt/rdd/ntx_format.h"
#include "rt/rdd/ntx_index.h"

namespace tavix::rt::backup {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

// Read-only and shared, so stations that have the file open are not disturbed. The file must
// exist, so a missing file is an error and is not created.
constexpr os::OpenOptions kReadShared{os::Access::kReadOnly, os::Share::kShared,
                                      os::Disposition::kMustExist};

// The name must be longer than the extension, so ".dbf" alone does not match. Case is ignored, so
// "a.DBF" matches.
bool HasExtension(std::string_view name, std::string_view ext) {
  return name.size() > ext.size() &&
         os::EqualsIgnoreCase(name.substr(name.size() - ext.size()), ext);
}

// The lock scheme the table's stations use: the extended one when any of its indexes asks
// for it in its signature, as attaching that index would choose.
rdd::LockScheme SchemeOf(os::FileSystem& fs, const std::string& table) {
  // When the table's indexes cannot be listed, the plain scheme is used.
  Result<std::vector<std::string>> indexes = rdd::FindTableIndexes(fs, table);
  if (!indexes.ok()) {
    return rdd::LockScheme::kClipper;
  }
  for (const std::string& index : *indexes) {
    Result<std::unique_ptr<os::File>> f = fs.Open(index, kReadShared);
    std::array<std::byte, 2> sig{};
    if (f.ok()) {
      // The two bytes at the signature offset are read as a little-endian word, sig[0] being the
      // low byte.
      Result<size_t> n = (*f)->ReadAt(rdd::ntx::kSignatureOffset, sig);
      uint16_t word = static_cast<uint16_t>(std::to_integer<unsigned>(sig[0]) |
                                            (std::to_integer<unsigned>(sig[1]) << 8));
      // An index that cannot be opened, or that gives a short read, is passed over. The first
      // index whose signature names the extended scheme decides.
      if (n.ok() && *n == sig.size() &&
          rdd::SchemeForNtxSignature(word) == rdd::LockScheme::kClipper2) {
        return rdd::LockScheme::kClipper2;
      }
    }
  }
  return rdd::LockScheme::kClipper;
}

// Records the status as the last file error before returning it. InUse does the same.
CopyOutcome Failed(Status status) {
  os::NoteOutcome(status);
  return {CopyResult::kFailed, std::move(status)};
}

CopyOutcome InUse(Status status) {
  os::NoteOutcome(status);
  return {CopyResult::kInUse, std::move(status)};
}

// The bytes of `from` to a temporary file beside `target`, which takes `mtime_ns` and then
// replaces `target`.
Status Replace(os::FileSystem& fs, os::File& from, std::string_view target, int64_t mtime_ns) {
  // Any return before Commit leaves target untouched, because only Commit puts the temporary file
  // in its place.
  TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<os::FileRewrite> rewrite,
                         os::FileRewrite::Begin(fs, target, nullptr));
  TAVIX_RETURN_IF_ERROR(os::CopyContent(from, rewrite->file()));
  // The time is set on the temporary file before the commit, so the copy never shows a time other
  // than the source's.
  TAVIX_RETURN_IF_ERROR(fs.SetModifiedTime(rewrite->temp_path(), mtime_ns));
  return rewrite->Commit();
}

}  // namespace

std::string GuardingTable(os::FileSystem& fs, std::string_view name) {
  if (HasExtension(name, ".dbf")) {
    return std::string(name);
  }
  const size_t dot = name.rfind('.');
  const size_t sep = name.find_last_of("\\/");
  // A dot before the last separator belongs to a directory name, so "DIR.X/MEMO" has no extension
  // and no guarding table.
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) {
    return "";
  }
  std::string table = std::string(name.substr(0, dot)) + ".dbf";
  // For example, "A.DBT" gives "A.dbf", which is returned only when that table exists.
  return os::Exists(table, fs) ? table : "";
}

CopyOutcome CopyWhole(os::FileSystem& fs, std::string_view source, std::string_view target,
                      const WholeCopyOptions& options) {
  const std::string table = GuardingTable(fs, source);
  std::unique_ptr<os::File> table_file;
  std::optional<rdd::TableLocks> locks;
  if (!table.empty()) {
    // A sharing violation here means another station holds the table exclusively, which gives
    // kInUse. Any other error gives kFailed.
    Result<std::unique_ptr<os::File>> opened = fs.Open(table, kReadShared);
    if (!opened.ok()) {
      return opened.status().kind() == ErrorKind::kSharingViolation ? InUse(opened.status())
                                                                    : Failed(opened.status());
    }
    table_file = std::move(*opened);
    // table_file stays open for as long as the locks are in use.
    locks.emplace(*table_file, SchemeOf(fs, table));
    bool locked = false;
    // Tries up to lock_attempts times and sleeps lock_pause_ms before each retry. With 5 attempts
    // and 200 ms, it waits at most 800 ms. A false result means another station holds a lock,
    // while an error ends the copy as kFailed.
    for (int attempt = 0; attempt < options.lock_attempts && !locked; ++attempt) {
      if (attempt > 0) {
        os::SleepMs(options.lock_pause_ms);
      }
      Result<bool> got = locks->LockFile();
      if (!got.ok()) {
        return Failed(got.status());
      }
      locked = *got;
    }
    if (!locked) {
      return InUse(Status::Error(ErrorKind::kLockRefused, "the table is locked by another station",
                                 table, base::dos::kLockViolation));
    }
  }
  Status s;
  // The source is opened and stated while the lock is held. Either failure is kept in s, so the
  // unlock below still runs.
  Result<std::unique_ptr<os::File>> from = fs.Open(source, kReadShared);
  Result<os::FileInfo> info = fs.Stat(source);
  if (!from.ok()) {
    s = from.status();
  } else if (!info.ok()) {
    s = info.status();
  } else {
    s = Replace(fs, **from, target, info->mtime_ns);
  }
  if (locks) {
    (void)locks->UnlockAll();
  }
  // Only a failed open of the source counts as in use. A sharing violation raised later, inside
  // Replace, is treated as kFailed.
  if (!from.ok() && s.kind() == ErrorKind::kSharingViolation) {
    return InUse(s);  // held exclusively by another program
  }
  if (!s.ok()) {
    return Failed(s);
  }
  // A success is recorded as the last file error too.
  os::NoteOutcome(s);
  return {CopyResult::kCopied, Status::Ok()};
}

}  // namespace tavix::rt::backup
