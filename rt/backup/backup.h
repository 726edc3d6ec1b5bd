// The backup of a data directory: every table and memo file (names matching "*.DB?", except
// the station table INOUTLOG.DBF and the scratch tables whose names begin with "_") copied to
// the backup directory when it changed since its last copy, each copy whole (whole_copy.h);
// the index files of the backup directory deleted afterwards (they would not match the copied
// tables); and backup.log in the backup directory, started afresh by each backup, so that its
// date is the date of the last backup.
//
// The screens (lib/log) and `tavix-db backup` (tools) run the same steps and see them through
// a BackupObserver: lines shown while the backup runs, lines written to the log, index files
// that could not be deleted.
#ifndef TAVIX_RT_BACKUP_BACKUP_H_
#define TAVIX_RT_BACKUP_BACKUP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/backup/whole_copy.h"
#include "rt/base/status.h"
#include "rt/os/clock.h"
#include "rt/os/file.h"

namespace tavix::rt::backup {

inline constexpr std::string_view kLogName = "backup.log";
// The backed-up files, and the index files deleted from the backup directory.
inline constexpr std::string_view kDataMask = "*.DB?";
inline constexpr std::string_view kIndexMask = "*.ntx";
// Days a backup stays recent: a log this many days old is recent, one day more is not.
inline constexpr int kBackupAgeDays = 7;

// Whether the file `name` of a data directory is backed up: "*.DB?", not INOUTLOG.DBF, not
// beginning with "_".
bool IsBackedUp(std::string_view name);

// Whether a backup is due on `today` when the last one (the log's date) was on `last`: when
// there is none, or its date plus 7 days is before today.
bool BackupIsDue(std::optional<os::CivilDate> last, os::CivilDate today);

// Whether a source modified at `source_ns` needs copying over a copy modified at `copy_ns`
// (none: nullopt): when the copy is missing or older, compared to the second.
bool NeedsCopy(int64_t source_ns, std::optional<int64_t> copy_ns);

// The date of the backup log in `backup_dir` (its local modification date); nullopt when
// there is no log.
std::optional<os::CivilDate> LastBackupDate(os::FileSystem& fs, std::string_view backup_dir);

// "Effettuato backup di NN files": the count right-aligned in two places, "**" from 100.
std::string SummaryLine(int copied);

class BackupObserver {
 public:
  virtual ~BackupObserver() = default;
  // A line for the progress window.
  virtual void Shown(std::string_view line) { (void)line; }
  // A line added to backup.log (also when writing it failed).
  virtual void Logged(std::string_view line) { (void)line; }
  // A file that was not copied (kFailed or kInUse), and why.
  virtual void NotCopied(std::string_view name, const base::Status& why) {
    (void)name;
    (void)why;
  }
  // An index file of the backup directory that could not be deleted.
  virtual void IndexNotDeleted(std::string_view name, const base::Status& why) {
    (void)name;
    (void)why;
  }
};

enum class FileOutcome : uint8_t {
  kNotNeeded,  // the copy is as new as the source
  kCopied,
  kFailed,   // the older copy, if any, is kept
  kInUse,    // a table held by another station: not copied
  kMissing,  // no such file in the data directory: nothing done
};

// One backup of `source_dir` ("" = the current directory) into `backup_dir` (a host path or
// xBase name ending in a separator). `copied` is the run's copy counter: each copy adds one.
class Backup {
 public:
  Backup(os::FileSystem& fs, std::string source_dir, std::string backup_dir,
         BackupObserver& observer, int& copied, WholeCopyOptions copy_options = {});

  // The backup up to the index files: the backup directory made (each missing level), a new
  // log with its two header lines, every backed-up file of the data directory checked in name
  // order. False when any needed copy was not made, or the backup directory is the data
  // directory (IntoItself). DeleteIndexes() ends the backup.
  bool CopyChanged(std::string_view record_id, std::string_view station,
                   const os::LocalDateTime& now);

  // Deletes the log and writes the two header lines.
  void StartLog(std::string_view record_id, std::string_view station, const os::LocalDateTime& now);
  // The backed-up files of the data directory, in name order.
  base::Result<std::vector<std::string>> Candidates();
  // Compares `name` with its copy and copies it when newer (logged "not needed" otherwise).
  FileOutcome Check(std::string_view name);
  // Copies `name` and logs the outcome; kMissing (nothing shown or logged) when it is gone.
  FileOutcome Copy(std::string_view name);
  // Deletes every index file of the backup directory (none when it is the data directory).
  void DeleteIndexes();

  std::string LogPath() const;
  // Whether the backup directory is the data directory itself (by name): then nothing is
  // copied and no index file deleted.
  bool IntoItself();

 private:
  std::string SourcePath(std::string_view name) const;
  std::string TargetPath(std::string_view name) const;
  void Log(const std::string& line);

  os::FileSystem& fs_;
  std::string source_dir_;
  std::string backup_dir_;
  BackupObserver& observer_;
  int& copied_;
  WholeCopyOptions copy_options_;
};

// Whether an outcome is a failure of the backup.
inline bool IsFailure(FileOutcome outcome) {
  return outcome == FileOutcome::kFailed || outcome == FileOutcome::kInUse;
}

}  // namespace tavix::rt::backup

#endif  // TAVIX_RT_BACKUP_BACKUP_H_
