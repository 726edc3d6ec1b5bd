/*
 * Implements the backup subcommand. It parses DIR and an optional --to, rejects a DIR that is not
 * a directory, and resolves the target from --to (else the site setting) plus an environment
 * lookup. It then runs a Backup that copies changed files and deletes the target's indexes.
 * PrintingObserver turns the run's callbacks into output: log lines go to out, converted from
 * CP437 only under a UTF-8 locale, and per-file failures go to err.
 */
#include "tools/backup_command.h"

#include <optional>
#include <string>

#include "rt/backup/backup.h"
#include "rt/backup/backup_dir.h"
#include "rt/base/codepage.h"
#include "rt/os/clock.h"
#include "rt/os/env.h"
#include "rt/os/fileops.h"
#include "rt/os/site_settings.h"
#include "tools/command_line.h"

namespace tavix::tools {

namespace backup = rt::backup;
namespace base = rt::base;
namespace os = rt::os;

namespace {

// The log lines to `out`, the reasons to `err`.
class PrintingObserver : public backup::BackupObserver {
 public:
  PrintingObserver(std::ostream& out, std::ostream& err)
      : out_(out), err_(err), utf8_(os::LocaleIsUtf8()) {}
  // std::endl flushes, so each log line appears as the run writes it and not only when the process
  // exits.
  void Logged(std::string_view line) override { out_ << Text(line) << std::endl; }
  void NotCopied(std::string_view name, const base::Status& why) override {
    err_ << "tavix-db backup: " << name << " not copied: " << why.ToString() << "\n";
  }
  void IndexNotDeleted(std::string_view name, const base::Status& why) override {
    err_ << "tavix-db backup: index " << name << " not deleted: " << why.ToString() << "\n";
  }

 private:
  std::string Text(std::string_view line) const {
    return utf8_ ? base::ToUtf8(line, base::Cp437()) : std::string(line);
  }
  std::ostream& out_;
  std::ostream& err_;
  bool utf8_;
};

}  // namespace

int BackupDirectory(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "backup"};
  std::string dir;
  std::optional<std::string> to;
  app.add_option("DIR", dir, "the directory of the tables")->required();
  app.add_option_function<std::string>(
         "--to", [&to](const std::string& d) { to = d; },
         "the backup directory (default: TAVIX_BACKUP, else ~/.local/share/tavix/backup)")
      ->type_name("BACKUPDIR");
  // A value here means help was printed or a usage error was reported, and that value is the exit
  // code.
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  os::FileSystem& fs = os::DefaultFileSystem();
  if (!os::IsDirectory(dir, fs)) {
    err << "tavix-db backup: " << dir << " is not a directory\n";
    return kExitUsage;
  }
  base::Result<backup::BackupDirectory> target =
      backup::ResolveBackupDirectory(fs, to ? to : os::SiteSetting(backup::kBackupSetting),
                                     [](std::string_view name) { return os::GetEnv(name); });
  if (!target.ok()) {
    err << "tavix-db backup: " << target.status().message() << "\n";
    return kExitUsage;
  }
  PrintingObserver observer(out, err);
  int copied = 0;
  backup::Backup run(fs, dir, target->path, observer, copied);
  // Only CopyChanged's result decides the exit code. DeleteIndexes runs even after a failed copy
  // and does not change the outcome.
  const bool ok = run.CopyChanged("tavix-db", os::HostName(), os::Now());
  run.DeleteIndexes();
  return ok ? kExitOk : kExitDamage;
}

}  // namespace tavix::tools
