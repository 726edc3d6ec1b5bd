// The backup of a data directory, step by step.
#include "rt/backup/backup.h"

#include <algorithm>
#include <utility>

#include "rt/base/date.h"
#include "rt/os/append_file.h"
#include "rt/os/dir.h"
#include "rt/os/fileops.h"
#include "rt/os/path.h"

namespace tavix::rt::backup {

using base::Result;
using base::Status;

namespace {

// The station table is left out of every backup; IsBackedUp compares it to each file name without
// regard to case.
constexpr std::string_view kStationTable = "INOUTLOG.DBF";

base::Date DateOf(const os::CivilDate& d) { return base::MakeDate(d.year, d.month, d.day); }

// SourcePath and TargetPath join names by plain concatenation, so both directories must end in a
// separator; an empty directory stays empty and names then resolve against the current directory.
std::string WithSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') {
    dir += '/';
  }
  return dir;
}

constexpr int64_t kNsPerSecond = 1'000'000'000;

// Rounds down, also below zero: 1,999,999,999 ns gives 1 and -1 ns gives -1, so times before and
// after the epoch compare alike.
int64_t WholeSeconds(int64_t ns) {
  return ns >= 0 ? ns / kNsPerSecond : -((-ns + kNsPerSecond - 1) / kNsPerSecond);
}

}  // namespace

// Empty names, names beginning with '_' and the station table are skipped; every other name must
// still match kDataMask.
bool IsBackedUp(std::string_view name) {
  return !name.empty() && name.front() != '_' && !os::EqualsIgnoreCase(name, kStationTable) &&
         os::MatchMask(kDataMask, name);
}

bool BackupIsDue(std::optional<os::CivilDate> last, os::CivilDate today) {
  if (!last) {
    return true;
  }
  base::Date then = DateOf(*last);
  // A missing or invalid last date means due; otherwise a backup exactly kBackupAgeDays days old
  // is not yet due, one day older is.
  return then.empty() || then.jdn + kBackupAgeDays < DateOf(today).jdn;
}

// Only whole seconds count: a source at 10.7 s and a copy at 10.2 s both give 10, so nothing is
// copied; a missing copy always needs copying.
bool NeedsCopy(int64_t source_ns, std::optional<int64_t> copy_ns) {
  return !copy_ns || WholeSeconds(*copy_ns) < WholeSeconds(source_ns);
}

// The date of the last backup is the local modification date of the log file in the backup
// directory; no log, or a directory in its place, gives nullopt, which makes BackupIsDue true.
std::optional<os::CivilDate> LastBackupDate(os::FileSystem& fs, std::string_view backup_dir) {
  Result<os::FileInfo> info =
      fs.Stat(WithSeparator(std::string(backup_dir)) + std::string(kLogName));
  if (!info.ok() || info->directory) {
    return std::nullopt;
  }
  return os::LocalTimeFromUnixNs(info->mtime_ns).date;
}

// The count is right-aligned in two columns, so 7 shows as " 7", and anything from 100 upwards
// shows as "**".
std::string SummaryLine(int copied) {
  std::string count = copied >= 100 ? "**" : std::to_string(copied);
  if (count.size() < 2) {
    count.insert(0, 2 - count.size(), ' ');
  }
  return "Effettuato backup di " + count + " files";
}

// copied is held by reference, so each successful Copy increments the caller's counter directly.
Backup::Backup(os::FileSystem& fs, std::string source_dir, std::string backup_dir,
               BackupObserver& observer, int& copied, WholeCopyOptions copy_options)
    : fs_(fs),
      source_dir_(WithSeparator(std::move(source_dir))),
      backup_dir_(WithSeparator(std::move(backup_dir))),
      observer_(observer),
      copied_(copied),
      copy_options_(copy_options) {}

std::string Backup::SourcePath(std::string_view name) const {
  return source_dir_ + std::string(name);
}
std::string Backup::TargetPath(std::string_view name) const {
  return backup_dir_ + std::string(name);
}
std::string Backup::LogPath() const { return TargetPath(kLogName); }

void Backup::Log(const std::string& line) {
  (void)os::AppendTextLine(LogPath(), line);  // a log line that cannot be written is no failure
  // The observer sees every line, whether or not the file append succeeded.
  observer_.Logged(line);
}

void Backup::StartLog(std::string_view record_id, std::string_view station,
                      const os::LocalDateTime& now) {
  (void)os::DeleteFile(LogPath(), fs_);
  const std::string date = base::FormatDate(DateOf(now.date), "dd-mm-yyyy");
  const std::string time = os::FormatTimeOfDay(now);
  Log("Backup del giorno:" + date + " alle ore:" + time);
  Log("Backup sulla stazione:" + std::string(record_id) + " di:" + std::string(station) +
      " in data:" + date + " alle ore:" + time);
}

Result<std::vector<std::string>> Backup::Candidates() {
  // A listing error is returned as is, and CopyChanged then reports failure without copying
  // anything.
  TAVIX_ASSIGN_OR_RETURN(std::vector<os::DirectoryEntry> entries,
                         os::ListDirectory(source_dir_ + std::string(kDataMask), {}, fs_));
  std::vector<std::string> names;
  for (const os::DirectoryEntry& e : entries) {
    if (IsBackedUp(e.name)) {
      names.push_back(e.name);
    }
  }
  return names;
}

FileOutcome Backup::Check(std::string_view name) {
  Result<os::FileInfo> source = fs_.Stat(SourcePath(name));
  // A missing source, or a directory with that name, is reported as missing without logging
  // anything.
  if (!source.ok() || source->directory) {
    return FileOutcome::kMissing;
  }
  Result<os::FileInfo> copy = fs_.Stat(TargetPath(name));
  std::optional<int64_t> copy_ns;
  // A copy that cannot be stat'ed counts as absent, so the file is copied.
  if (copy.ok()) {
    copy_ns = copy->mtime_ns;
  }
  if (!NeedsCopy(source->mtime_ns, copy_ns)) {
    Log("Non \x8A servito copiare il file:" + std::string(name));
    return FileOutcome::kNotNeeded;
  }
  return Copy(name);
}

FileOutcome Backup::Copy(std::string_view name) {
  // Checked again just before copying, so a file that vanishes between Check and Copy is also
  // reported as missing.
  if (!os::Exists(SourcePath(name), fs_)) {
    return FileOutcome::kMissing;
  }
  observer_.Shown("...copia in corso:.\\" + std::string(name));
  CopyOutcome outcome = CopyWhole(fs_, SourcePath(name), TargetPath(name), copy_options_);
  std::string line;
  FileOutcome result = FileOutcome::kCopied;
  switch (outcome.result) {
    case CopyResult::kCopied:
      line = "OK Copiato:.\\" + std::string(name);
      ++copied_;
      break;
    case CopyResult::kInUse:
      line = "NON copiato, in uso su un'altra stazione:.\\" + std::string(name);
      result = FileOutcome::kInUse;
      break;
    case CopyResult::kFailed:
      line = "ERRORE in copia di:.\\" + std::string(name);
      result = FileOutcome::kFailed;
      break;
  }
  observer_.Shown(line);
  Log(line);
  // NotCopied runs for files in use and for failed copies, with the status from CopyWhole;
  // successful copies increment copied_.
  if (result != FileOutcome::kCopied) {
    observer_.NotCopied(name, outcome.status);
  }
  return result;
}

// Both directories are made absolute and normalised before comparing, so different spellings of
// one directory compare equal.
bool Backup::IntoItself() {
  const auto absolute = [this](const std::string& dir) {
    std::string path = fs_.HostPath(dir.empty() ? "." : dir);
    if (path.empty() || path.front() != '/') {
      path = os::JoinPath(fs_.CurrentDirectory(), path);
    }
    // "/a/./b/", "/a/c/../b" and "/a/b" name one directory.
    std::string clean;
    for (size_t at = 0; at < path.size();) {
      size_t end = path.find('/', at);
      std::string_view part(path.data() + at, (end == std::string::npos ? path.size() : end) - at);
      if (part == "..") {
        // On an empty clean, rfind returns npos and min clamps it to the size, so ".." above the
        // root erases nothing.
        clean.erase(std::min(clean.size(), clean.rfind('/')));
      } else if (!part.empty() && part != ".") {
        clean += "/" + std::string(part);
      }
      at = end == std::string::npos ? path.size() : end + 1;
    }
    return clean;
  };
  return absolute(source_dir_) == absolute(backup_dir_);
}

void Backup::DeleteIndexes() {
  // Skipped when the backup directory is the data directory, so this never deletes index files
  // from the data itself.
  if (IntoItself()) {
    return;
  }
  Result<std::vector<os::DirectoryEntry>> entries =
      os::ListDirectory(backup_dir_ + std::string(kIndexMask), {}, fs_);
  if (!entries.ok()) {
    return;
  }
  for (const os::DirectoryEntry& e : *entries) {
    observer_.Shown(backup_dir_ + e.name);
    Status s = os::DeleteFile(TargetPath(e.name), fs_);
    // A failed deletion is reported and the loop goes on with the remaining files.
    if (!s.ok()) {
      observer_.IndexNotDeleted(e.name, s);
    }
  }
}

bool Backup::CopyChanged(std::string_view record_id, std::string_view station,
                         const os::LocalDateTime& now) {
  if (IntoItself()) {
    // Refused before the directory is created or the log touched, so the data directory gets no
    // log file.
    observer_.NotCopied(backup_dir_, base::Status::Error(base::ErrorKind::kInvalidArgument,
                                                         "the backup directory is the data "
                                                         "directory"));
    return false;
  }
  (void)os::MakeDirectoryLevels(backup_dir_, fs_);
  StartLog(record_id, station, now);
  bool ok = true;
  Result<std::vector<std::string>> names = Candidates();
  if (!names.ok()) {
    ok = false;
  } else {
    for (const std::string& name : *names) {
      // Every candidate is checked even after a failure; the result is false if any outcome counts
      // as failure.
      if (IsFailure(Check(name))) {
        ok = false;
      }
    }
  }
  return ok;
}

}  // namespace tavix::rt::backup
