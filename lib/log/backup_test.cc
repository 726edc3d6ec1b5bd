/*
 * Drives the backup screens with scripted keys and a recorder of screen frames, against a
 * temporary data directory made current and a TAVIX_BACKUP directory that does not exist yet.
 * SetUp and TearDown both call ResetBackupRun, so the cached directory and the copy count never
 * carry over from one test to the next. The tests cover when the offer appears, the count across
 * two backups, a copy that fails, and the notice for the default directory.
 */
#include "lib/log/backup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "lib/win/screen_testutil.h"
#include "rt/os/clock.h"
#include "rt/os/file.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/term/keys.h"

namespace tavix::lib::log {
namespace {

namespace key = rt::term::key;
namespace stdfs = std::filesystem;

// One day in nanoseconds (86,400 s × 10^9), used to date backup.log back by whole days.
constexpr int64_t kDay = 86'400LL * 1'000'000'000;

// The current directory is a data directory; TAVIX_BACKUP names a backup directory two
// levels below a temporary one (made by the first backup).
class BackupScreenTest : public testutil::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    saved_ = stdfs::current_path();
    stdfs::current_path(data_.path());
    ::setenv("TAVIX_BACKUP", bak_dir_.c_str(), 1);
    // Reset after TAVIX_BACKUP is set, so the next TRGPATH resolves this test's setting and not
    // one cached earlier.
    ResetBackupRun();
  }
  void TearDown() override {
    ::unsetenv("TAVIX_BACKUP");
    stdfs::current_path(saved_);
    ResetBackupRun();
    ScreenTest::TearDown();
  }
  // Looks through every recorded frame, so text that was shown and later covered by another window
  // still counts as seen.
  bool Seen(const testutil::WaitRecorder& r, std::string_view text) {
    for (const auto& f : r.frames) {
      if (f.Find(text) >= 0) {
        return true;
      }
    }
    return false;
  }

  rt::os::ScopedTempDir data_;
  rt::os::ScopedTempDir root_;
  // Two levels that do not exist until the code under test makes them. It is built from root_, so
  // it must stay declared after root_, because members are initialised in declaration order.
  const std::string bak_dir_ = root_.Child("salva/oggi");
  stdfs::path saved_;
};

TEST_F(BackupScreenTest, TheOfferComesFromTheEighthDayAndRunsOnBackup) {
  data_.WriteFile("CLIENTI.DBF", "table");
  struct Case {
    std::optional<int> log_age_days;  // nullopt: no backup.log
    std::vector<int> keys;            // the answer, then the key that ends the summary
    bool asked;
    bool ran;
  };
  // Esc at the offer picks "Annulla". Right then Enter picks "Backup", and the second Enter ends
  // the pause after the summary. At 7 days there is no offer, so no keys are queued.
  const std::vector<Case> cases = {
      {std::nullopt, {key::kEsc}, true, false},
      {7, {}, false, false},
      {8, {key::kEsc}, true, false},
      {8, {key::kRight, key::kEnter, key::kEnter}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_age_days ? std::to_string(*c.log_age_days) + " days" : "no log");
    // Each case starts with no backup directory, no log and no decided directory.
    stdfs::remove_all(root_.Child("salva"));
    ResetBackupRun();
    const std::string log = bak_dir_ + "/backup.log";
    if (c.log_age_days) {
      stdfs::create_directories(bak_dir_);
      root_.WriteFile("salva/oggi/backup.log", "old\r\n");
      // For example, 8 sets the modification time to 8 × kDay nanoseconds before now, one day past
      // the 7 that still count as recent.
      ASSERT_TRUE(rt::os::DefaultFileSystem()
                      .SetModifiedTime(log, rt::os::UnixNowNs() - *c.log_age_days * kDay)
                      .ok());
    }
    testutil::WaitRecorder& r = RecordWaits();
    for (int k : c.keys) {
      Type({k});
    }
    EXPECT_TRUE(TESTBACKUP("000000000001", "001"));
    EXPECT_EQ(Seen(r, "vecchio di 7 giorni."), c.asked);
    // This holds in every case, including those that only cancel or were never asked, because
    // TESTBACKUP makes the directory before it checks the age.
    EXPECT_TRUE(stdfs::is_directory(bak_dir_));  // made at the first need
    EXPECT_EQ(stdfs::exists(bak_dir_ + "/CLIENTI.DBF"), c.ran);
    EXPECT_EQ(Seen(r, "Effettuato backup di  1 files"), c.ran);
  }
}

// 99 files in the first backup, then one new file in the second. The count is cumulative, so it
// reaches 100, and the summary then shows "**" in place of the number.
TEST_F(BackupScreenTest, TheCountGoesOnAcrossBackupsAndShowsStarsFrom100) {
  for (int i = 0; i < 99; ++i) {
    data_.WriteFile("T" + std::to_string(i) + ".DBF", "t");
  }
  testutil::WaitRecorder& r = RecordWaits();
  Type({key::kEnter});
  EXPECT_TRUE(STARTBACKUP("000000000001", "001"));
  EXPECT_TRUE(Seen(r, "Effettuato backup di 99 files"));
  data_.WriteFile("LAST.DBF", "t");
  Type({key::kEnter});
  EXPECT_TRUE(STARTBACKUP("000000000001", "001"));
  EXPECT_TRUE(Seen(r, "Effettuato backup di ** files"));
  EXPECT_EQ(BackupCopyCount(), 100);
}

TEST_F(BackupScreenTest, ACopyNotMadeEndsWithTheErrorAlert) {
  data_.WriteFile("A.DBF", "a");
  data_.WriteFile("B.DBF", "b");
  // An index file already in the backup directory must be gone after the backup, even though the
  // copy fails.
  root_.WriteFile("salva/oggi/OLD.NTX", "index");  // deleted all the same
  // Another holder keeps A.DBF exclusively.
  auto held = rt::os::DefaultFileSystem().Open(
      "A.DBF",
      {rt::os::Access::kReadWrite, rt::os::Share::kExclusive, rt::os::Disposition::kMustExist});
  ASSERT_TRUE(held.ok());
  testutil::WaitRecorder& r = RecordWaits();
  Type({key::kEnter});
  EXPECT_TRUE(STARTBACKUP("000000000001", "001"));
  EXPECT_TRUE(Seen(r, "il backup \xC3\xA8 terminato in errore"));
  EXPECT_FALSE(Seen(r, "Effettuato backup"));
  EXPECT_FALSE(stdfs::exists(bak_dir_ + "/A.DBF"));
  EXPECT_TRUE(stdfs::exists(bak_dir_ + "/B.DBF"));
  EXPECT_FALSE(stdfs::exists(bak_dir_ + "/OLD.NTX"));
  const std::string log = root_.ReadFile("salva/oggi/backup.log");
  EXPECT_NE(log.find("NON copiato, in uso su un'altra stazione:.\\A.DBF\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("OK Copiato:.\\B.DBF\r\n"), std::string::npos) << log;
  EXPECT_EQ(ERRORCODE(), 0);  // the last file operation, the index deletion, succeeded
}

// XDG_DATA_HOME moves the default to <root>/tavix/backup/. The queued Enter dismisses the notice,
// and the unchanged frame count on the second call shows that no second notice appeared.
TEST_F(BackupScreenTest, WithoutTheSettingTheFirstUseNamesTheDefaultDirectory) {
  ::unsetenv("TAVIX_BACKUP");
  ::setenv("XDG_DATA_HOME", root_.path().c_str(), 1);
  testutil::WaitRecorder& r = RecordWaits();
  Type({key::kEnter});
  const std::string dir = TRGPATH();
  EXPECT_EQ(dir, root_.path() + "/tavix/backup/");
  EXPECT_TRUE(Seen(r, "uso " + dir));
  const size_t frames = r.frames.size();
  EXPECT_EQ(TRGPATH(), dir);  // once per run
  EXPECT_EQ(r.frames.size(), frames);
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace tavix::lib::log
