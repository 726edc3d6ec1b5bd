// The opportunistic-lock test: the elapsed-time rule, the master alone, and the slave beside a
// second workstation (another process) that holds the tables open.
#include "app/oplock.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "app/diag_testutil.h"
#include "app/dispatch.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/keys.h"

namespace tavix::app {
namespace {

namespace fs = std::filesystem;
namespace key = rt::term::key;
namespace os = rt::os;
namespace rdd = rt::rdd;
using rt::base::Value;

// The structures as the engine reads them back, with names in upper case. They match what the test
// accepts as its own, so tables built from them beside a second process make this station the
// slave rather than a reported foreign file.
const std::vector<rdd::FieldSpec> kLoadFields = {{"COLUMN1", 'N', 5, 0},
                                                 {"COLUMN2", 'C', 1024, 0},
                                                 {"COLUMN3", 'N', 13, 0},
                                                 {"STATION", 'C', 25, 0}};
const std::vector<rdd::FieldSpec> kResultFields = {{"STATION", 'C', 25, 0},
                                                   {"DSTART", 'D', 8, 0},
                                                   {"TSTART", 'C', 8, 0},
                                                   {"TEND", 'C', 8, 0},
                                                   {"ELAPSED", 'N', 5, 0}};

// Builds a date and time; cs is hundredths of a second.
os::LocalDateTime At(int y, int mo, int d, int h, int mi, int s, int cs = 0) {
  return {{y, mo, d}, h, mi, s, cs};
}

// The cases are: hundredths on one day; 2.75 s across midnight; 23:00 to 01:00 across a new year =
// 7200; two days across the leap day of 2024; equal times = 0; a clock that went back = 0.
TEST(ElapsedSecondsTest, RunsAcrossMidnightCountTheDay) {
  struct Case {
    os::LocalDateTime start, end;
    double seconds;
  };
  const Case cases[] = {
      {At(2024, 3, 5, 10, 0, 0), At(2024, 3, 5, 10, 0, 12, 34), 12.34},
      {At(2024, 3, 5, 23, 59, 58, 50), At(2024, 3, 6, 0, 0, 1, 25), 2.75},
      {At(2024, 12, 31, 23, 0, 0), At(2025, 1, 1, 1, 0, 0), 7200},
      {At(2024, 2, 28, 12, 0, 0), At(2024, 3, 1, 12, 0, 0), 2 * 86400},  // 29 February
      {At(2024, 3, 5, 8, 30, 0), At(2024, 3, 5, 8, 30, 0), 0},
      {At(2024, 3, 5, 10, 0, 5), At(2024, 3, 5, 10, 0, 0), 0},  // the clock went back
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ElapsedSeconds(c.start, c.end), c.seconds, 1e-6) << c.seconds;
  }
}

// TearDown removes the stat_id the slave test sets, so later tests run with an empty station name.
class OplockTest : public DiagTest {
 protected:
  void TearDown() override {
    ::unsetenv("stat_id");
    DiagTest::TearDown();
  }
  bool Exists(std::string_view name) const { return fs::exists(dir_.Child(name)); }
  // The screen when the test waited for its closing key.
  const lib::testutil::WaitRecorder::Frame& Closing() const { return tones_->turns.back(); }
};

// Exclusive is set true first, to check that it is restored. on_poll feeds Esc once the master
// message shows and before any script step has run, ending WaitForStart. The INTERRUZIONE prompt
// is answered with Enter and the closing pause with 'x'.
TEST_F(OplockTest, AloneTheStationIsMasterAndWaitsUntilEsc) {
  rt::base::settings().exclusive = true;
  script_->on_poll = [this] {
    if (script_->Shows("Master: Fare partire una seconda stazione") && script_->next == 0) {
      term_->FeedKey(key::kEsc);
    }
  };
  script_->steps = {{"INTERRUZIONE", {key::kEnter}}, {"Premi un tasto", {'x'}}};
  Dispatch(kOplock);
  EXPECT_EQ(script_->next, script_->steps.size());
  // No input left over, so the key WaitForStart put back was consumed as well.
  EXPECT_EQ(term_->pending_input(), 0u);
  EXPECT_GE(Closing().Find("test oplock per samba"), 0);
  EXPECT_GE(Closing().Find("Crea NetPerf.dbf e NetPerf2.dbf"), 0);
  // TimedLoop never ran, so no title was set.
  EXPECT_EQ(Closing().Find("Started"), -1);  // no timing after Esc
  EXPECT_TRUE(rt::base::settings().exclusive);
  // The load table and its index are removed; the empty results table stays.
  EXPECT_FALSE(Exists("netPerf.dbf"));
  EXPECT_FALSE(Exists("netperf.ntx"));
  ASSERT_TRUE(Exists("netPerf2.dbf"));
  Open(dir_.Child("netPerf2.dbf"));
  // The master created an empty results table and nothing was timed, so it stays empty with its 5
  // fields.
  EXPECT_EQ(rdd::LASTREC(), 0);
  EXPECT_EQ(rdd::FCOUNT(), 5);
  EXPECT_EQ(rdd::FIELDNAME(5), "ELAPSED");
}

// The child process holds both tables open, so RunTest cannot delete them, finds the load table,
// and runs as slave. The date format makes the title match the dd-mm-yyyy pattern.
TEST_F(OplockTest, BesideAStationHoldingTheTablesItIsSlaveAndKeepsItsTiming) {
  CreateTable("netPerf.dbf", kLoadFields, {});
  CreateTable("netPerf2.dbf", kResultFields, {});
  auto child = StartChild();
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->Ask("open load " + dir_.Child("netPerf.dbf")), "ok");
  ASSERT_EQ(child->Ask("open results " + dir_.Child("netPerf2.dbf")), "ok");
  ::setenv("stat_id", "STAZ2", 1);
  rt::base::settings().SetDateFormat("dd-mm-yyyy");  // as the program's start-up leaves it
  script_->steps = {{"Premi un tasto", {'x'}}};
  Dispatch(kOplock);
  EXPECT_EQ(script_->next, script_->steps.size());
  const auto& f = Closing();
  EXPECT_TRUE(WasShown("Slave"));
  EXPECT_EQ(f.Find("Crea NetPerf"), -1);
  EXPECT_GE(f.Find("      1000"), 0);
  const std::regex title("Started STAZ2 \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d");
  const std::regex ended(" Ended \\d+\\.\\d\\d ");
  EXPECT_TRUE(std::regex_search(f.rows[2], title)) << f.rows[2];
  EXPECT_GE(f.Find(" Ended "), 0);
  EXPECT_TRUE(std::regex_search(f.rows[static_cast<size_t>(f.Find(" Ended "))], ended));

  // The other station holds the load table: it stays, with the start record and 1000 more.
  ASSERT_TRUE(Exists("netPerf.dbf"));
  Open(dir_.Child("netPerf.dbf"), "LOAD");
  // 1001 records: the slave's start record plus 1000 passes.
  ASSERT_EQ(rdd::LASTREC(), 1001);
  rdd::DBGOTO(1);
  // The start record was appended and committed without values, so its number field reads 0.
  EXPECT_EQ(rdd::FIELDGET(1).number().AsDouble(), 0);  // the blank start signal
  rdd::DBGOTO(1001);
  EXPECT_EQ(rdd::FIELDGET(1).number().AsDouble(), 1000);
  EXPECT_EQ(rdd::FIELDGET(2).text(), std::string(1023, '*') + " ");
  EXPECT_EQ(rdd::FIELDGET(3).number().AsDouble(), 1234567890123.0);
  EXPECT_EQ(rt::base::RTRIM(rdd::FIELDGET(4).text()), "STAZ2");
  Open(dir_.Child("netPerf2.dbf"), "RESULTS");
  // One results record, for this run only; the child wrote none.
  ASSERT_EQ(rdd::LASTREC(), 1);
  rdd::DBGOTO(1);
  EXPECT_EQ(rt::base::RTRIM(rdd::FIELDGET(1).text()), "STAZ2");
  EXPECT_FALSE(rdd::FIELDGET(2).date().empty());
  EXPECT_TRUE(std::regex_match(rdd::FIELDGET(3).text(), std::regex("\\d\\d:\\d\\d:\\d\\d")));
  EXPECT_TRUE(std::regex_match(rdd::FIELDGET(4).text(), std::regex("\\d\\d:\\d\\d:\\d\\d")));
  EXPECT_GE(rdd::FIELDGET(5).number().AsDouble(), 0);
}

// A NETPERF.DBF with another structure, found despite the case difference, is reported. After
// Enter and the closing key it is unchanged byte for byte, and no results table or creation
// message appears.
TEST_F(OplockTest, ALoadTableThatIsNotTheTestsIsLeftAlone) {
  std::vector<std::vector<Value>> one = {{Value("dati")}};
  CreateTable("NETPERF.DBF", {{"NOME", 'C', 10, 0}}, one);
  const std::string before = dir_.ReadFile("NETPERF.DBF");
  script_->steps = {{"netPerf.dbf non e' un file di test", {key::kEnter}},
                    {"Premi un tasto", {'x'}}};
  Dispatch(kOplock);
  EXPECT_EQ(script_->next, script_->steps.size());
  EXPECT_EQ(dir_.ReadFile("NETPERF.DBF"), before);
  EXPECT_FALSE(Exists("netPerf2.dbf"));
  EXPECT_EQ(Closing().Find("Crea NetPerf"), -1);
}

}  // namespace
}  // namespace tavix::app
