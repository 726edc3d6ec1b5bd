// tavix-db log, run as a separate process: a table this test process holds exclusively is
// another station's.
#include "tools/log_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rt/os/file.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/dbf_table.h"
#include "rt/station/station_table.h"
#include "tools/tool_run_testutil.h"

namespace tavix::tools {
namespace {

using rt::base::Value;

// Each test works in its own temporary data directory and builds the station table and log only
// when it needs them.
class LogCommandTest : public ::testing::Test {
 protected:
  // Two stations are appended through an exclusive open, with fields id, status, user and host in
  // that order. The second station has an empty host and status C, so the output checks both
  // trimming and a status meaning.
  void MakeStations() {
    rt::os::FileSystem& fs = rt::os::DefaultFileSystem();
    const std::string name = data_.Child("INOUTLOG.DBF");
    ASSERT_TRUE(rt::rdd::DbfTable::Create(fs, name, rt::station::StationFields()).ok());
    auto t = rt::rdd::DbfTable::Open(fs, name, {.shared = false});
    ASSERT_TRUE(t.ok());
    const std::vector<std::vector<std::string>> records = {{"R001", "N", "mario", "CASSA"},
                                                           {"L", "C", "anna", ""}};
    for (const auto& r : records) {
      ASSERT_TRUE((*t)->Append().ok());
      for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE((*t)->PutField(i, Value(r[static_cast<size_t>(i)])).ok());
      }
    }
    ASSERT_TRUE((*t)->Close().ok());
  }
  // The log is written with CRLF endings, while LogPart expects bare newlines, so the printed
  // lines must carry no carriage return.
  void MakeLog(int lines) {
    std::filesystem::create_directory(data_.Child("log"));
    std::string text;
    for (int i = 1; i <= lines; ++i) {
      text += "riga " + std::to_string(i) + "\r\n";
    }
    data_.WriteFile("log/INOUTLOG.LOG", text);
  }
  // Builds the expected lines from..to inclusive; LogPart(6, 25) is the last 20 of 25.
  static std::string LogPart(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) {
      s += "riga " + std::to_string(i) + "\n";
    }
    return s;
  }

  rt::os::ScopedTempDir data_;
};

TEST_F(LogCommandTest, StationsThenTheLastLines) {
  MakeStations();
  MakeLog(25);
  const std::string stations =
      "ID           STATUS                 USER                 COMPUTER\n"
      "R001         N not running          mario                CASSA\n"
      "L            C backup unfinished    anna\n"
      "\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{}, stations + "log/INOUTLOG.LOG, last 20 lines:\n" + LogPart(6, 25)},
      {{"--lines", "3"}, stations + "log/INOUTLOG.LOG, last 3 lines:\n" + LogPart(23, 25)},
      {{"--lines", "100"}, stations + "log/INOUTLOG.LOG, last 25 lines:\n" + LogPart(1, 25)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"log", data_.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // RunTavixDb runs the tool as a separate process, so the first argument is the command name
    // "log".
    const testing::ToolOutcome r = testing::RunTavixDb(args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, c.out);
  }
  // Once the log directory is gone, the stations still print, followed by "No log/INOUTLOG.LOG",
  // and the exit code is 0.
  std::filesystem::remove_all(data_.Child("log"));
  const testing::ToolOutcome no_log = testing::RunTavixDb({"log", data_.path()});
  EXPECT_EQ(no_log.exit_code, 0);
  EXPECT_EQ(no_log.out, stations + "No log/INOUTLOG.LOG\n");
}

TEST_F(LogCommandTest, UsageAndOpenErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // These run before MakeStations, so the last case finds no station table. "--lines" with no
  // value is a parse error and prints the usage line.
  const std::vector<Case> cases = {
      {{"log"}, "usage: tavix-db log DIR [--lines N]"},
      {{"log", data_.path(), "--lines", "many"}, "--lines wants a number"},
      {{"log", data_.path(), "--lines"}, "usage: tavix-db log DIR"},
      {{"log", data_.Child("missing")}, "is not a directory"},
      {{"log", data_.path()}, "has no station table"},
  };
  for (const Case& c : cases) {
    const testing::ToolOutcome r = testing::RunTavixDb(c.args);
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // A station holding the table: a short wait, then the command gives up and says why.
  MakeStations();
  // This process holds the table exclusively while the tool runs in another process. Every read
  // there hits a sharing violation, so the tool waits through its retries and then reports the
  // table as held.
  auto held = rt::os::DefaultFileSystem().Open(
      data_.Child("INOUTLOG.DBF"),
      {rt::os::Access::kReadWrite, rt::os::Share::kExclusive, rt::os::Disposition::kMustExist});
  ASSERT_TRUE(held.ok());
  const testing::ToolOutcome r = testing::RunTavixDb({"log", data_.path()});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("is held by a station"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tavix::tools
