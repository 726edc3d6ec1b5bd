// The backup screens over rt/backup.
#include "lib/log/backup.h"

#include <optional>
#include <string>

#include "lib/db/subdir.h"
#include "lib/win/alert.h"
#include "lib/win/display.h"
#include "lib/win/output.h"
#include "rt/backup/backup.h"
#include "rt/backup/backup_dir.h"
#include "rt/base/value.h"
#include "rt/os/clock.h"
#include "rt/os/fileops.h"
#include "rt/os/os_error.h"
#include "rt/os/path.h"

namespace tavix::lib::log {

namespace backup = rt::backup;
namespace os = rt::os;
using rt::base::Value;

namespace {

// State for one run of the program: the backup directory once it is decided, and the count of
// copied files. Every session built by SessionFor is handed that count, so it keeps growing across
// backups (99, then 100 in the tests).
struct RunState {
  std::optional<std::string> directory;
  int copied = 0;
};

RunState& Run() {
  static RunState state;
  return state;
}

// Shows the progress lines in the backup window.
class WindowObserver : public backup::BackupObserver {
 public:
  // Holds only a reference, so the window must outlive the observer. Where both are locals of the
  // same function, it does.
  explicit WindowObserver(win::WindowRecord& w) : w_(w) {}
  void Shown(std::string_view line) override { win::WINPUSH(w_, line); }

 private:
  win::WindowRecord& w_;
};

// Each session copies into TRGPATH() and counts into the run's counter. Building the first one
// therefore also decides the backup directory.
backup::Backup SessionFor(backup::BackupObserver& observer) {
  return backup::Backup(os::DefaultFileSystem(), "", TRGPATH(), observer, Run().copied);
}

}  // namespace

std::string TRGPATH() {
  RunState& run = Run();
  if (run.directory) {
    return *run.directory;
  }
  rt::base::Result<backup::BackupDirectory> found =
      backup::ResolveBackupDirectory(os::DefaultFileSystem());
  // When no directory can be resolved, the fallback is "backup/" under the current directory. Like
  // the resolved path, it ends in "/".
  backup::BackupDirectory dir =
      found.ok()
          ? *found
          : backup::BackupDirectory{.path = os::JoinPath(os::CurrentDirectory(), "backup") + "/"};
  // Cached before the alert, so a later call returns at once and the notice is shown once per run.
  run.directory = dir.path;
  if (!dir.from_setting) {
    win::ALERT(Value("ATTENZIONE: definire TAVIX_BACKUP per assegnare il percorso di backup;uso " +
                     dir.path));
  }
  return dir.path;
}

int ERRORCODE() { return os::LastFileError(); }

int BackupCopyCount() { return Run().copied; }

// Assigning a fresh state clears both the directory and the count, so the next TRGPATH resolves
// again and may show its notice again.
void ResetBackupRun() { Run() = RunState{}; }

bool TESTBACKUP(std::string_view record_id, std::string_view station) {
  const std::string dir = TRGPATH();
  (void)db::MAKESUBDIR(dir);
  // The offer appears only when a backup is due; 2 is its second button, "Backup".
  if (backup::BackupIsDue(backup::LastBackupDate(os::DefaultFileSystem(), dir), os::Today()) &&
      win::ALERT(Value("ATTENZIONE: su questa stazione di lavoro esiste un backup;vecchio di 7 "
                       "giorni.;Si desidera effettuare un backup adesso ?"),
                 {Value("Annulla"), Value("Backup")}) == 2) {
    STARTBACKUP(record_id, station);
  }
  return true;
}

bool STARTBACKUP(std::string_view record_id, std::string_view station) {
  const std::string dir = TRGPATH();
  win::WindowRecord w = win::WINOPEN(1, 5, 24, 75, {.title = "Attendere copia in corso"});
  WindowObserver observer(w);
  backup::Backup session = SessionFor(observer);
  const bool ok = session.CopyChanged(record_id, station, os::Now());
  // Index files are deleted whether or not the copy succeeded.
  DELINDICI(dir);
  if (!ok) {
    win::ALERT(Value("ATTENZIONE: il backup \x8A terminato in errore"));
  } else {
    // The summary sits between two rules of 43 "=" and shows the run's total count. WINPAUSA waits
    // for a key before the window closes.
    const std::string rule(43, '=');
    win::WINPUSH(w, rule);
    win::WINPUSH(w, backup::SummaryLine(Run().copied));
    win::WINPUSH(w, rule);
    win::BEEP();
    win::WINPAUSA(w);
  }
  win::WINCLOSE(w);
  return true;
}

bool CHKUPD(win::WindowRecord& w, std::string_view name) {
  WindowObserver observer(w);
  return !backup::IsFailure(SessionFor(observer).Check(name));
}

bool COPIALO(win::WindowRecord& w, std::string_view name) {
  WindowObserver observer(w);
  return !backup::IsFailure(SessionFor(observer).Copy(name));
}

void DELINDICI(std::string_view dir) {
  win::WindowRecord w = win::WINOPEN(
      10, 5, 20, 75,
      {.title = "Attendere cancellazione indici:", .footer = "", .body_colour = "GR+/W,W/GR+"});
  // Reports each index that stays as the operator's alert.
  class IndexObserver : public WindowObserver {
   public:
    using WindowObserver::WindowObserver;
    void IndexNotDeleted(std::string_view name, const rt::base::Status&) override {
      win::ALERT(Value("Impossibile cancellare indice:" + std::string(name)));
    }
  } observer(w);
  // DeleteIndexes copies nothing, so it counts into a throwaway counter and leaves the run's count
  // unchanged.
  int unused = 0;
  backup::Backup(os::DefaultFileSystem(), "", std::string(dir), observer, unused).DeleteIndexes();
  win::WINCLOSE(w);
}

}  // namespace tavix::lib::log
