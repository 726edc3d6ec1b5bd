/*
 * Tests the backup of a data directory on real temporary directories: which files are copied and
 * which are logged as not needed, the deletion of the backup directory's index files, the log's
 * header lines and text, the copy counter across runs, the making of a deep backup directory and
 * the refusal to back a directory up into itself. BackupTest keeps a data and a backup directory
 * that Fresh replaces, plus one copy counter shared by every run. Put writes a file with a time
 * offset from kBase, and RunBackup calls CopyChanged and then DeleteIndexes. The due-date rule,
 * the summary line and the resolving of the backup directory are checked through tables of cases.
 */
#include "rt/backup/backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rt/backup/backup_dir.h"
#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::backup {
namespace {

namespace stdfs = std::filesystem;

// Times are in nanoseconds, so kSecond lets the cases give their offsets in seconds.
constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kBase = 1'760'000'000 * kSecond;  // an instant in 2025

// Collects what a backup reports.
struct Recorder : BackupObserver {
  void Shown(std::string_view line) override { shown.emplace_back(line); }
  void Logged(std::string_view line) override { logged.emplace_back(line); }
  void NotCopied(std::string_view name, const base::Status&) override {
    not_copied.emplace_back(name);
  }
  std::vector<std::string> shown, logged, not_copied;
};

struct File {
  std::string name;
  int64_t mtime_ns;  // from kBase
};

class BackupTest : public ::testing::Test {
 protected:
  void Put(const os::ScopedTempDir& dir, const File& f) {
    dir.WriteFile(f.name, "bytes of " + f.name);
    // The time is set after the write, because writing would otherwise leave the file with the
    // current time.
    ASSERT_TRUE(fs_.SetModifiedTime(dir.Child(f.name), kBase + f.mtime_ns).ok());
  }
  int64_t MtimeOf(const std::string& path) {
    base::Result<os::FileInfo> info = fs_.Stat(path);
    // -1 stands for a file that cannot be stated, so a missing copy fails the time comparison
    // instead of ending the test.
    return info.ok() ? info->mtime_ns - kBase : -1;
  }
  // Lists the backup directory through std::filesystem, apart from the FileSystem under test.
  std::set<std::string> BackupFiles() {
    std::set<std::string> names;
    for (const auto& e : stdfs::directory_iterator(bak().path())) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  bool RunBackup(Recorder& rec) {
    // A single lock attempt keeps the test from pausing between retries. copied_ is passed by
    // reference, so counts add up over every run of one fixture.
    Backup run(fs_, data().path(), bak().path(), rec, copied_, {.lock_attempts = 1});
    // A fixed time makes the header lines known in advance: 2026-03-09 07:05:03 appears as
    // "09-03-2026" and "07:05:03".
    os::LocalDateTime now{.date = {2026, 3, 9}, .hour = 7, .minute = 5, .second = 3};
    bool ok = run.CopyChanged("000000000003", "STAZ3", now);
    // DeleteIndexes runs whatever CopyChanged returned, because CopyChanged stops before the index
    // files.
    run.DeleteIndexes();
    return ok;
  }

  // Fresh data and backup directories.
  void Fresh() {
    // Replacing the pointers destroys the previous temporary directories, so each case starts from
    // empty ones. copied_ is not reset.
    data_ = std::make_unique<os::ScopedTempDir>();
    bak_ = std::make_unique<os::ScopedTempDir>();
  }
  const os::ScopedTempDir& data() const { return *data_; }
  const os::ScopedTempDir& bak() const { return *bak_; }

  os::FileSystem& fs_ = os::DefaultFileSystem();
  std::unique_ptr<os::ScopedTempDir> data_ = std::make_unique<os::ScopedTempDir>();
  std::unique_ptr<os::ScopedTempDir> bak_ = std::make_unique<os::ScopedTempDir>();
  int copied_ = 0;
};

TEST_F(BackupTest, CopiesWhatChangedSkipsTheRestAndClearsIndexes) {
  // The logged prefix for a copy that is as new as its source, compared byte for byte.
  const std::string kNotNeeded = "Non \x8A servito copiare il file:";
  struct Case {
    std::string what;
    std::vector<File> data;
    std::vector<File> backup;         // copies (and index files) there before the backup
    std::vector<std::string> log;     // after the two header lines
    std::set<std::string> after;      // the backup directory afterwards, backup.log besides
    std::vector<std::string> copied;  // each now equal to its source, with its time
  };
  // Case three traces the one-second rule: A at 11 s against a copy at 10 s is copied, while B at
  // 10.9 s against 10.1 s falls in the same second and is not. In case one, "InOutLog.dbf" is left
  // out whatever its case, and CLIENTI.NTX does not match "*.DB?".
  const std::vector<Case> cases = {
      {"tables and memo files are copied; the station table, scratch tables, indexes and "
       "other files are not",
       {{"CLIENTI.DBF", 0},
        {"CLIENTI.DBT", 0},
        {"CLIENTI.NTX", 0},
        {"InOutLog.dbf", 0},
        {"_BLKTEST.DBF", 0},
        {"_x.dbt", 0},
        {"FILE.PRG", 0}},
       {},
       {"OK Copiato:.\\CLIENTI.DBF", "OK Copiato:.\\CLIENTI.DBT"},
       {"CLIENTI.DBF", "CLIENTI.DBT"},
       {"CLIENTI.DBF", "CLIENTI.DBT"}},
      {"a copy as new as its source, or newer, is left",
       {{"A.DBF", 10 * kSecond}, {"B.DBF", 10 * kSecond}},
       {{"A.DBF", 10 * kSecond}, {"B.DBF", 20 * kSecond}},
       {kNotNeeded + "A.DBF", kNotNeeded + "B.DBF"},
       {"A.DBF", "B.DBF"},
       {}},
      {"a source one second newer is copied; a change inside the copy's second is not seen",
       {{"A.DBF", 11 * kSecond}, {"B.DBF", 10 * kSecond + 900'000'000}},
       {{"A.DBF", 10 * kSecond}, {"B.DBF", 10 * kSecond + 100'000'000}},
       {"OK Copiato:.\\A.DBF", kNotNeeded + "B.DBF"},
       {"A.DBF", "B.DBF"},
       {"A.DBF"}},
      {"every index file of the backup directory goes, also those of tables not copied",
       {{"A.DBF", 0}, {"A.NTX", 0}},
       {{"A.DBF", 0}, {"A.NTX", 0}, {"OLD1.ntx", 0}, {"OTHER.DBT", 0}},
       {kNotNeeded + "A.DBF"},
       {"A.DBF", "OTHER.DBT"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    for (const File& f : c.data) {
      Put(data(), f);
    }
    for (const File& f : c.backup) {
      Put(bak(), f);
    }
    Recorder rec;
    EXPECT_TRUE(RunBackup(rec));
    ASSERT_GE(rec.logged.size(), 2u);
    // Each log opens with the date and time, then the record id and station given to CopyChanged.
    EXPECT_EQ(rec.logged[0], "Backup del giorno:09-03-2026 alle ore:07:05:03");
    EXPECT_EQ(rec.logged[1],
              "Backup sulla stazione:000000000003 di:STAZ3 in data:09-03-2026 alle ore:07:05:03");
    EXPECT_EQ(std::vector<std::string>(rec.logged.begin() + 2, rec.logged.end()), c.log);
    std::set<std::string> after = c.after;
    after.insert("backup.log");
    EXPECT_EQ(BackupFiles(), after);
    // backup.log holds every logged line ended by CR LF, so its text must equal the recorded lines
    // joined that way.
    std::string text;
    for (const std::string& line : rec.logged) {
      text += line + "\r\n";
    }
    EXPECT_EQ(bak().ReadFile("backup.log"), text);
    for (const std::string& name : c.copied) {
      EXPECT_EQ(bak().ReadFile(name), data().ReadFile(name)) << name;
      // A copy takes its source's modification time, so the next run finds the two equal and skips
      // the copy.
      EXPECT_EQ(MtimeOf(bak().Child(name)), MtimeOf(data().Child(name))) << name;
    }
  }
}

// The old log written first shows that each backup starts the log afresh. The second run finds
// every copy as new as its source, so copied_ stays at 2 and nothing is shown.
TEST_F(BackupTest, ASecondBackupCopiesNothingAndTheCountGoesOn) {
  Put(data(), {"CLIENTI.DBF", 0});
  Put(data(), {"CLIENTI.DBT", 0});
  bak().WriteFile("backup.log", "an old log\r\n\x1A");
  Recorder first, second;
  EXPECT_TRUE(RunBackup(first));
  EXPECT_EQ(copied_, 2);
  EXPECT_TRUE(RunBackup(second));
  EXPECT_EQ(copied_, 2);
  EXPECT_EQ(std::vector<std::string>(second.logged.begin() + 2, second.logged.end()),
            (std::vector<std::string>{"Non \x8A servito copiare il file:CLIENTI.DBF",
                                      "Non \x8A servito copiare il file:CLIENTI.DBT"}));
  EXPECT_TRUE(second.shown.empty());
  // The log holds the second backup only.
  EXPECT_EQ(bak().ReadFile("backup.log").find("an old log"), std::string::npos);
  EXPECT_EQ(bak().ReadFile("backup.log").find("OK Copiato"), std::string::npos);
}

// The backup directory is three levels below an existing directory, and each missing level is made
// before the copy.
TEST_F(BackupTest, TheBackupDirectoryIsMadeLevelByLevel) {
  Put(data(), {"A.DBF", 0});
  Recorder rec;
  const std::string deep = bak().Child("one/two/three");
  Backup run(fs_, data().path(), deep, rec, copied_);
  EXPECT_TRUE(run.CopyChanged("1", "S", os::Now()));
  EXPECT_EQ(bak().ReadFile("one/two/three/A.DBF"), "bytes of A.DBF");
}

// The data directory is given in three spellings: plain, with "/./" added, and through "sub/..".
// Each counts as the data directory, so CopyChanged returns false and reports one file not copied.
// No log is written, and the live index and table are left as they were.
TEST_F(BackupTest, TheDataDirectoryIsNeverItsOwnBackup) {
  Put(data(), {"A.DBF", 0});
  Put(data(), {"A.NTX", 0});
  for (const std::string& same : {data().path(), data().path() + "/./", data().Child("sub/..")}) {
    SCOPED_TRACE(same);
    Recorder rec;
    Backup run(fs_, data().path(), same, rec, copied_);
    EXPECT_FALSE(run.CopyChanged("1", "S", os::Now()));
    run.DeleteIndexes();
    EXPECT_EQ(rec.not_copied.size(), 1u);
    EXPECT_EQ(data().ReadFile("A.NTX"), "bytes of A.NTX");  // the live index stays
    EXPECT_EQ(data().ReadFile("A.DBF"), "bytes of A.DBF");
    EXPECT_FALSE(stdfs::exists(data().Child("backup.log")));
  }
}

// Today is 1 March 2026. 22 February plus 7 days is 1 March, which is not before today, so no
// backup is due. 21 February plus 7 days is 28 February, which is before today, so a backup is
// due. A last date after today is never due.
TEST(BackupRulesTest, ABackupIsOfferedFromTheEighthDay) {
  const os::CivilDate today{2026, 3, 1};
  struct Case {
    std::optional<os::CivilDate> last;
    bool due;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true},  // no log
      {os::CivilDate{2026, 3, 1}, false},
      {os::CivilDate{2026, 2, 22}, false},  // 7 days before, across the month's end
      {os::CivilDate{2026, 2, 21}, true},   // 8 days
      {os::CivilDate{2025, 3, 1}, true},
      {os::CivilDate{2026, 3, 9}, false},  // a log dated after today (a clock put back)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BackupIsDue(c.last, today), c.due)
        << (c.last ? std::to_string(c.last->day) + "/" + std::to_string(c.last->month) : "none");
  }
}

// Counts from 0 to 99 fill a two-place field right-aligned. From 100 on, the field is "**".
TEST(BackupRulesTest, TheSummaryCountHasTwoPlaces) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, " 0"}, {7, " 7"}, {99, "99"}, {100, "**"}, {1234, "**"}};
  for (const auto& [count, field] : cases) {
    EXPECT_EQ(SummaryLine(count), "Effettuato backup di " + field + " files") << count;
  }
}

// The drive mapping for Q is set in the process environment, while XDG_DATA_HOME and HOME come
// only from the test's map through lookup.
TEST(BackupDirectoryTest, SettingDriveMappingAndDataHome) {
  os::ScopedTempDir drive;
  ::setenv("TAVIX_DRIVE_Q", drive.path().c_str(), 1);
  std::map<std::string, std::string> env;
  // lookup captures env by reference, so assigning env for each case changes what it returns.
  auto lookup = [&env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    return it == env.end() ? std::nullopt : std::optional(it->second);
  };
  struct Case {
    std::optional<std::string> setting;
    std::map<std::string, std::string> env;
    std::string path;  // "" = no directory
    bool from_setting;
  };
  const std::vector<Case> cases = {
      {"/srv/bk", {{"HOME", "/home/u"}}, "/srv/bk/", true},
      {"Q:\\SALVA\\", {}, drive.path() + "/SALVA/", true},
      {std::nullopt,
       {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}},
       "/x/data/tavix/backup/",
       false},
      {"",
       {{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/tavix/backup/",
       false},
      {std::nullopt, {}, "", false},
  };
  for (const Case& c : cases) {
    env = c.env;
    base::Result<BackupDirectory> dir =
        ResolveBackupDirectory(os::DefaultFileSystem(), c.setting, lookup);
    SCOPED_TRACE(c.setting.value_or("(unset)"));
    // An empty expected path means no directory can be found: there is no setting and neither
    // variable is set.
    if (c.path.empty()) {
      EXPECT_FALSE(dir.ok());
      continue;
    }
    ASSERT_TRUE(dir.ok()) << dir.status().ToString();
    EXPECT_EQ(dir->path, c.path);
    EXPECT_EQ(dir->from_setting, c.from_setting);
  }
  ::unsetenv("TAVIX_DRIVE_Q");
}

}  // namespace
}  // namespace tavix::rt::backup
