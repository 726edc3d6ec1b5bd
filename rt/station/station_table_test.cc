/*
 * Tests the station table's rules and files. Table-driven cases check the pure functions LogLine,
 * NumberedId, AtStart, AtEnd, AtClear, ComputerName and UserName. A fixture on an in-memory file
 * system checks that the table is made once, that stations are read in shared use, that a table
 * with the wrong layout is refused, and that the log's last lines come back.
 */
#include "rt/station/station_table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rt/os/memory_fs.h"
#include "rt/rdd/dbf_table.h"
#include "rt/station/station_report.h"

namespace tavix::rt::station {
namespace {

using base::Value;

TEST(StationLogLine, FieldsInOrder) {
  struct Case {
    std::string user, station, record_id, message, line;
  };
  // Cases cover ordinary fields, all-empty fields whose separators remain, and a record identifier
  // whose trailing padding is kept.
  const Case cases[] = {
      {"mario", "R001", "R001        ", "Backup",
       "05-03-2024 09:07:01 mario statid:R001 id:R001         Backup"},
      {"", "", "", "", "05-03-2024 09:07:01  statid: id: "},
      {"anna", "L", "B           ", "La stazione B anna ha forzato il programma;",
       "05-03-2024 09:07:01 anna statid:L id:B            La stazione B anna ha forzato il "
       "programma;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogLine("05-03-2024", "09:07:01", c.user, c.station, c.record_id, c.message), c.line);
  }
}

TEST(StationIdentifiers, ThreeDigitsThenMoreNeverOneInUse) {
  struct Case {
    uint64_t recno;
    std::set<std::string> in_use;
    std::optional<std::string> id;
  };
  // Cases cover three-digit padding, growth past 999, skipping identifiers in use, and the
  // 12-character ID width as the limit.
  const Case cases[] = {
      {1, {}, "R001"},
      {7, {}, "R007"},
      {999, {}, "R999"},
      {1000, {}, "R1000"},
      {5, {"R005", "R006"}, "R007"},
      {999, {"R999"}, "R1000"},
      {1000, {"R1000", "R1001"}, "R1002"},
      {99'999'999'999, {}, "R99999999999"},  // 12 characters, the ID field's width
      {99'999'999'999, {"R99999999999"}, std::nullopt},
      {100'000'000'000, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recno);
    EXPECT_EQ(NumberedId(c.recno,
                         [&c](std::string_view id) { return c.in_use.contains(std::string(id)); }),
              c.id);
  }
}

TEST(StationStatuses, StartEndAndClear) {
  struct Case {
    char own;
    std::optional<char> at_start;
    bool clean;
    EndStep alone, with_others;  // at the end: the only one not in "N", or one of several
    std::optional<char> clear_own, clear_other;
  };
  // One row per status; 'X' stands for a status not listed and takes every default branch.
  const Case cases[] = {
      {'N', 'L', true, EndStep::kNoteNotRunning, EndStep::kNoteNotRunning, 'N', 'N'},
      {' ', 'L', true, EndStep::kNoteNotRunning, EndStep::kNoteNotRunning, 'N', 'N'},
      {'L', 'E', false, EndStep::kBackupCheckThenStop, EndStep::kStop, std::nullopt, 'N'},
      {'C', std::nullopt, false, EndStep::kNoteBackupUnfinished, EndStep::kNoteBackupUnfinished,
       'N', 'N'},
      {'F', std::nullopt, false, EndStep::kNoteForced, EndStep::kNoteForced, 'N', 'N'},
      {'E', std::nullopt, true, EndStep::kNoteNotRunning, EndStep::kNoteNotRunning, 'N', 'N'},
      {'X', std::nullopt, true, EndStep::kNoteNotRunning, EndStep::kNoteNotRunning, 'N', 'N'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.own));
    EXPECT_EQ(AtStart(c.own).to, c.at_start);
    EXPECT_EQ(AtStart(c.own).clean, c.clean);
    // not_stopped 1 means alone and 2 means with others; only "L" differs between the two.
    EXPECT_EQ(AtEnd(c.own, 1), c.alone);
    EXPECT_EQ(AtEnd(c.own, 2), c.with_others);
    EXPECT_EQ(AtClear(true, c.own), c.clear_own);
    EXPECT_EQ(AtClear(false, c.own), c.clear_other);
  }
}

TEST(StationNames, FromTheEnvironmentThenTheSystem) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string computer, user;
  };
  // The fallbacks give " node ", which trims and upper-cases to "NODE", and "login"; a blank or
  // empty variable falls through to the next name.
  const Case cases[] = {
      {{}, "NODE", "login"},
      {{{"COMPUTERNAME", " ufficio-2 "}, {"HOSTNAME", "other"}}, "UFFICIO-2", "login"},
      {{{"COMPUTERNAME", "  "}, {"HOSTNAME", "cassa"}}, "CASSA", "login"},
      {{{"HOSTNAME", std::string(40, 'h')}}, std::string(30, 'H'), "login"},
      {{{"USERNAME", "Mario"}, {"USER", "root"}}, "NODE", "Mario"},
      {{{"USERNAME", ""}, {"USER", "root"}}, "NODE", "root"},
  };
  for (const Case& c : cases) {
    int asked = 0;
    // A missing key gives nullopt, which differs from a key set to "".
    const EnvLookup env = [&c](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(ComputerName(env,
                           [&asked] {
                             ++asked;
                             return std::string(" node ");
                           }),
              c.computer);
    EXPECT_EQ(UserName(env,
                       [&asked] {
                         ++asked;
                         return std::string("login");
                       }),
              c.user);
    // The system is asked only when the environment gives no name.
    EXPECT_EQ(asked, (c.computer == "NODE" ? 1 : 0) + (c.user == "login" ? 1 : 0));
  }
}

class StationFilesTest : public ::testing::Test {
 protected:
  // Appends records {ID, STAT, USERNAME, HOSTNAME} to the station table.
  void Append(const std::vector<std::vector<std::string>>& records) {
    // The table is opened not shared so that records can be appended.
    auto t = rdd::DbfTable::Open(fs_, kStationTable, {.shared = false});
    ASSERT_TRUE(t.ok()) << t.status().ToString();
    for (const auto& r : records) {
      ASSERT_TRUE((*t)->Append().ok());
      for (int i = 0; i < 4; ++i) {
        // PutField uses positions, which follow the StationFields order.
        ASSERT_TRUE((*t)->PutField(i, Value(r[static_cast<size_t>(i)])).ok());
      }
    }
    ASSERT_TRUE((*t)->Close().ok());
  }

  os::MemoryFileSystem fs_;
};

TEST_F(StationFilesTest, TheTableIsMadeOnceAndNeverReplaced) {
  ASSERT_TRUE(MakeStationTableIfMissing(fs_, kStationTable).ok());
  auto made = rdd::DbfTable::Open(fs_, kStationTable);
  ASSERT_TRUE(made.ok());
  ASSERT_EQ((*made)->FieldCount(), 4);
  const std::vector<std::pair<std::string, int>> want = {
      {"ID", 12}, {"STAT", 1}, {"USERNAME", 20}, {"HOSTNAME", 30}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*made)->fields()[i].name, want[i].first);
    EXPECT_EQ((*made)->fields()[i].type, 'C');
    EXPECT_EQ((*made)->fields()[i].length, want[i].second);
  }
  EXPECT_EQ(*(*made)->RecCount(), 0u);
  made->reset();

  Append({{"R001", "L", "mario", "CASSA"}});
  // A byte snapshot, so later calls can be shown to leave the file untouched.
  const std::string before = *fs_.GetFile(kStationTable);
  // Again, from this station and from another one holding it exclusively, and under another
  // letter case: the table stays as it is, and no temporary file is left behind.
  auto other = fs_.NewStation();
  // Opening "INOUTLOG.DBF" with kMustExist succeeds here, so this file system matches the
  // upper-case name to the table.
  auto held = other->Open(
      "INOUTLOG.DBF", {os::Access::kReadWrite, os::Share::kExclusive, os::Disposition::kMustExist});
  ASSERT_TRUE(held.ok());
  // The exclusive hold does not matter: the name exists, so Ok comes back without the table being
  // opened.
  EXPECT_TRUE(MakeStationTableIfMissing(fs_, "INOUTLOG.DBF").ok());
  held->reset();
  EXPECT_TRUE(MakeStationTableIfMissing(fs_, kStationTable).ok());
  EXPECT_EQ(*fs_.GetFile(kStationTable), before);
  auto entries = fs_.ListDir("");
  ASSERT_TRUE(entries.ok());
  // A single entry shows that no temporary file was left beside the table.
  EXPECT_EQ(entries->size(), 1u);
}

TEST_F(StationFilesTest, StationsAreReadInSharedUse) {
  // With no table yet, the kNotFound from the open comes through unchanged.
  EXPECT_EQ(ReadStations(fs_, "").status().kind(), base::ErrorKind::kNotFound);
  ASSERT_TRUE(MakeStationTableIfMissing(fs_, kStationTable).ok());
  // The second record's ID is "L" and the third has a blank STAT and empty names.
  Append({{"R001", "N", "mario", "CASSA"}, {"L", "L", "anna", ""}, {"B2", " ", "", ""}});
  auto rows = ReadStations(fs_, "");
  ASSERT_TRUE(rows.ok()) << rows.status().ToString();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].id, "R001");
  EXPECT_EQ((*rows)[0].stat, 'N');
  EXPECT_EQ((*rows)[0].user, "mario");
  EXPECT_EQ((*rows)[0].host, "CASSA");
  EXPECT_EQ((*rows)[1].stat, 'L');
  // A blank STAT reads back as ' '.
  EXPECT_EQ((*rows)[2].stat, ' ');

  // A station holding the table exclusively refuses the reading; the reading, in turn,
  // keeps the table to itself only while it reads.
  auto other = fs_.NewStation();
  auto held = other->Open(
      kStationTable, {os::Access::kReadWrite, os::Share::kExclusive, os::Disposition::kMustExist});
  ASSERT_TRUE(held.ok());
  // An exclusive holder refuses the shared open.
  EXPECT_EQ(ReadStations(fs_, "").status().kind(), base::ErrorKind::kSharingViolation);
  held->reset();
  ASSERT_TRUE(ReadStations(fs_, "").ok());
  // The exclusive open after reading succeeds, which shows that ReadStations closed the table.
  EXPECT_TRUE(other
                  ->Open(kStationTable, {os::Access::kReadWrite, os::Share::kExclusive,
                                         os::Disposition::kMustExist})
                  .ok());
}

TEST_F(StationFilesTest, AnotherTableUnderTheNameIsRefused) {
  // ID is text, but STAT is numeric and the name fields are missing, so the layout check refuses
  // the table.
  ASSERT_TRUE(
      rdd::DbfTable::Create(fs_, kStationTable,
                            std::vector<rdd::FieldSpec>{{"ID", 'C', 12, 0}, {"STAT", 'N', 1, 0}})
          .ok());
  EXPECT_EQ(ReadStations(fs_, "").status().kind(), base::ErrorKind::kCorrupt);
}

TEST_F(StationFilesTest, TheLogsLastLines) {
  std::string many;
  // Each line is "line N ", 30 dots and CR LF, about 44 bytes; 3000 lines pass two 64 KiB blocks.
  for (int i = 1; i <= 3000; ++i) {  // about 130 KB: read back over several blocks
    many += "line " + std::to_string(i) + " " + std::string(30, '.') + "\r\n";
  }
  struct Case {
    std::string content;
    size_t count;
    std::vector<std::string> lines;
  };
  // Cases cover fewer and more lines than exist, count 0, a last line without its end, trailing
  // Ctrl-Z marks and an empty file.
  const std::vector<Case> cases = {
      {"a\r\nb\r\nc\r\n", 2, {"b", "c"}},
      {"a\r\nb\r\nc\r\n", 20, {"a", "b", "c"}},
      {"a\r\nb\r\nc\r\n", 0, {}},
      {"a\r\nb", 1, {"b"}},              // the last line without its end
      {"a\r\nb\r\n\x1A\x1A", 1, {"b"}},  // end-of-file marks left out
      {"", 5, {}},
      {many, 2, {"line 2999 " + std::string(30, '.'), "line 3000 " + std::string(30, '.')}},
  };
  ASSERT_TRUE(fs_.MakeDir("log").ok());
  for (const Case& c : cases) {
    ASSERT_TRUE(fs_.PutFile("log/INOUTLOG.LOG", c.content).ok());
    auto tail = LogTail(fs_, "", c.count);
    ASSERT_TRUE(tail.ok());
    EXPECT_EQ(*tail, c.lines);
  }
  // A count above the total returns all lines, and the first is whole because reading reached the
  // file's start.
  auto all = LogTail(fs_, "", 5000);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 3000u);
  EXPECT_EQ(all->front(), "line 1 " + std::string(30, '.'));
  // "elsewhere" has no log directory, so kNotFound comes back.
  EXPECT_EQ(LogTail(fs_, "elsewhere", 5).status().kind(), base::ErrorKind::kNotFound);
}

}  // namespace
}  // namespace tavix::rt::station
