// The opportunistic-lock test.
#include "app/oplock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "app/scratch_tables.h"
#include "lib/db/net.h"
#include "lib/win/message_box.h"
#include "lib/win/output.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/base/value.h"
#include "rt/os/env.h"
#include "rt/os/fileops.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/input.h"

namespace tavix::app {

namespace base = rt::base;
namespace db = lib::db;
namespace os = rt::os;
namespace rdd = rt::rdd;
namespace term = rt::term;
namespace win = lib::win;
using base::Number;
using base::Value;

namespace {

// Each station appends this many records to the load table; the last pass number pushed, STR(1000,
// 10), is the "      1000" the slave test looks for.
constexpr int kPasses = 1000;
// The load table stays selected in area 1 through the whole run; SaveResult switches to area 2 for
// the results and switches back, so WritePass and the master's LASTREC poll always act on the load
// table.
constexpr int kLoadArea = 1;
constexpr int kResultsArea = 2;
// The names of the scratch files on disk; OpenShared opens the tables by base name ("netPerf",
// "netPerf2"), which are also their aliases.
constexpr std::string_view kLoad = "netPerf.dbf";
constexpr std::string_view kIndex = "netperf.ntx";
constexpr std::string_view kResults = "netPerf2.dbf";
constexpr std::string_view kKey = "netperf->column1";
// Column2 is 1024 wide and WritePass fills 1023 stars, so it reads back padded with one space;
// Column3 has 13 digits, enough for 1234567890123.
const std::array<rdd::FieldSpec, 4> kLoadFields = {{{"Column1", 'N', 5, 0},
                                                    {"Column2", 'C', 1024, 0},
                                                    {"Column3", 'N', 13, 0},
                                                    {"Station", 'C', 25, 0}}};
// tStart and tEnd hold an 8-character time of day; Elapsed holds whole seconds in 5 digits.
const std::array<rdd::FieldSpec, 5> kResultFields = {{{"Station", 'C', 25, 0},
                                                      {"dStart", 'D', 8, 0},
                                                      {"tStart", 'C', 8, 0},
                                                      {"tEnd", 'C', 8, 0},
                                                      {"Elapsed", 'N', 5, 0}}};
// SaveResult clamps to this value, so 150000 seconds would be stored as 99999.
constexpr double kLargestElapsed = 99999;  // what the 5-digit field holds

// Example: 23:59:58 and 50 hundredths gives 86398.5.
double SecondsOfDay(const os::LocalDateTime& t) {
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.centisecond / 100.0;
}

// The date part alone; ElapsedSeconds subtracts the day numbers (jdn) of two of these.
base::Date DateOf(const os::LocalDateTime& t) {
  return base::MakeDate(t.date.year, t.date.month, t.date.day);
}

// Puts the exclusive-open setting back when the test ends.
class SharedOpens {
 public:
  // std::exchange turns exclusive opens off and keeps the old value, which the destructor puts
  // back. It cannot be copied, so the value is restored exactly once.
  SharedOpens() : previous_(std::exchange(base::settings().exclusive, false)) {}
  ~SharedOpens() { base::settings().exclusive = previous_; }
  SharedOpens(const SharedOpens&) = delete;
  SharedOpens& operator=(const SharedOpens&) = delete;

 private:
  bool previous_;
};

// Whether every name is missing or the test's own; a foreign one is reported.
bool OnlyTestFiles() {
  // All three files are checked before any is touched. The first foreign one, in the order load,
  // index, results, is reported alone, and the test stops.
  const std::pair<std::string_view, ScratchState> files[] = {
      {kLoad, CheckScratchTable(kLoad, kLoadFields)},
      {kIndex, CheckScratchIndex(kIndex, kKey)},
      {kResults, CheckScratchTable(kResults, kResultFields)}};
  for (const auto& [name, state] : files) {
    if (state == ScratchState::kForeign) {
      ReportForeignFile(name);
      return false;
    }
  }
  return true;
}

// The master's tables: the results (unless another station still has them open), the load
// table and its index, built on the empty table.
void CreateTables() {
  // The results table is kept when present, so earlier timings stay. One another station holds
  // open also survives RunTest's delete and is reused.
  if (!os::Exists(kResults)) {
    rdd::DBCREATE(kResults, {kResultFields.begin(), kResultFields.end()});
  }
  // Only the master gets here, and it is the master because the load table is gone, so it is
  // always created afresh.
  rdd::DBCREATE(kLoad, {kLoadFields.begin(), kLoadFields.end()});
  // Opened with the last flag false, unlike OpenShared. The index is built while the table is
  // still empty, and DBCLOSEALL then frees both files for the shared opens.
  if (rdd::DBUSEAREA(false, "DBFNTX", kLoad, "netPerf", false)) {
    rdd::DBCREATEINDEX("netperf", kKey);
  }
  rdd::DBCLOSEALL();
}

// Selects the area first, so the table lands in `area`; this succeeds only when the open worked
// and the area is in use.
bool OpenShared(int area, std::string_view file, std::string_view alias) {
  rdd::DBSELECTAREA(area);
  return rdd::DBUSEAREA(false, "DBFNTX", file, alias, true) && rdd::USED();
}

// The master waits until the slave's start record shows in the load table, or Esc.
bool WaitForStart() {
  // Polls until the slave's start record makes LASTREC nonzero. A key read in the 0.01 s wait is
  // put back, so INTERRUZIONE still receives it; an interruption returns false.
  for (;;) {
    if (rdd::LASTREC() != 0) {
      return true;
    }
    // A short keyboard wait between polls keeps the processor free for the other station.
    if (const int key = term::INKEY(0.01); key != 0) {
      term::PutBackKey(key);
    }
    if (win::INTERRUZIONE()) {
      return false;
    }
  }
}

// One pass: append a record, or skip the pass silently when ADD_REC fails. Commit after each of
// the four fields, the write pattern under test, then unlock. kStars is built once for all passes.
void WritePass(int pass, const std::string& station) {
  static const std::string kStars(1023, '*');
  if (!db::ADD_REC(1)) {
    return;
  }
  const Value values[] = {Value::Int(pass), Value(kStars), Value::Int(1234567890123),
                          Value(station)};
  for (int field = 1; field <= 4; ++field) {
    rdd::FIELDPUT(field, values[field - 1]);
    rdd::DBCOMMIT();
  }
  rdd::DBUNLOCK();
}

// The fields are found by name through FIELDPOS. Elapsed is rounded and clamped, so 12.6 is stored
// as 13. The load area is selected again even when the append fails.
void SaveResult(const std::string& station, const os::LocalDateTime& start,
                const os::LocalDateTime& end, double elapsed) {
  rdd::DBSELECTAREA(kResultsArea);
  if (db::ADD_REC(1)) {
    rdd::FIELDPUT(rdd::FIELDPOS("tEnd"), Value(os::FormatTimeOfDay(end)));
    rdd::FIELDPUT(rdd::FIELDPOS("Elapsed"),
                  Value::Int(static_cast<int64_t>(std::min(std::round(elapsed), kLargestElapsed))));
    rdd::FIELDPUT(rdd::FIELDPOS("Station"), Value(station));
    rdd::FIELDPUT(rdd::FIELDPOS("dStart"), Value(DateOf(start)));
    rdd::FIELDPUT(rdd::FIELDPOS("tStart"), Value(os::FormatTimeOfDay(start)));
    rdd::DBCOMMIT();
    rdd::DBUNLOCK();
  }
  rdd::DBSELECTAREA(kLoadArea);
}

// The title shows station, start date and start time. Each pass pushes its number 10 wide. An
// interruption ends the loop early, but the time taken so far is still saved and shown with 2
// decimals.
void TimedLoop(win::WindowRecord& w, const std::string& station) {
  const os::LocalDateTime start = os::Now();
  win::WINTIT(
      w, 0,
      "Started " + station + " " + base::DTOC(DateOf(start)) + " " + os::FormatTimeOfDay(start));
  for (int pass = 1; pass <= kPasses; ++pass) {
    win::WINPUSH(w, base::STR(Number::Int(pass), 10));
    WritePass(pass, station);
    if (win::INTERRUZIONE()) {
      break;
    }
  }
  const os::LocalDateTime end = os::Now();
  const double elapsed = ElapsedSeconds(start, end);
  SaveResult(station, start, end, elapsed);
  win::WINPUSH(w, " Ended " + base::ALLTRIM(base::STR(Number::Double(elapsed, 2), 12, 2)));
}

// The scratch files are checked, then deleted. What survives the delete decides the role: a load
// table still present means another station holds it, so this one is the slave. With stat_id unset
// the station name is empty.
void RunTest(win::WindowRecord& w) {
  if (!OnlyTestFiles()) {
    return;
  }
  // A file another station holds open is not deleted: that is how the slave knows its role.
  DeleteScratchTable(kLoad, kLoadFields);
  DeleteScratchIndex(kIndex, kKey);
  DeleteScratchTable(kResults, kResultFields);
  const std::string station = os::GetEnv("stat_id").value_or("");
  const bool master = !os::Exists(kLoad);
  if (master) {
    win::WINPUSH(w, "Crea NetPerf.dbf e NetPerf2.dbf");
    CreateTables();
  }
  base::settings().exclusive = false;
  // Results go to area 2 first, then load to area 1, leaving the load table current. If the
  // results open fails, the load table is not opened.
  if (OpenShared(kResultsArea, "netPerf2", "netPerf2") &&
      OpenShared(kLoadArea, "netPerf", "netPerf")) {
    bool start = true;
    if (master) {
      win::WINPUSH(w, "Master: Fare partire una seconda stazione");
      start = WaitForStart();
    } else {
      win::WINPUSH(w, "Slave");
      // The slave's blank start record is what ends the master's WaitForStart. The unlock runs
      // even when the append failed.
      if (db::ADD_REC(1)) {
        rdd::DBCOMMIT();
      }
      rdd::DBUNLOCK();
    }
    // Only the master can have start false, after an interruption: then no timing is shown and no
    // results record is written.
    if (start) {
      TimedLoop(w, station);
    }
  }
  // The load table and its index are removed, and the results table is kept. The delete spares a
  // file the other station still holds open.
  rdd::DBCLOSEALL();
  DeleteScratchTable(kLoad, kLoadFields);
  DeleteScratchIndex(kIndex, kKey);
}

}  // namespace

// Example: 23:59:58.50 on one day to 00:00:01.25 the next gives 1*86400 + 1.25 - 86398.5 = 2.75. A
// negative difference becomes 0.
double ElapsedSeconds(const os::LocalDateTime& start, const os::LocalDateTime& end) {
  const double days = static_cast<double>(DateOf(end).jdn - DateOf(start).jdn);
  return std::max(days * 86400.0 + SecondsOfDay(end) - SecondsOfDay(start), 0.0);
}

bool OPLOCK() {
  // The scope around the window and the test ends SharedOpens first, so exclusive opens are
  // restored before WINPAUSA waits for the closing key.
  base::CallFrame frame("OPLOCK", __LINE__);
  win::WindowRecord w;
  {
    SharedOpens shared;
    w = win::WINMONITOR("test oplock per samba");
    RunTest(w);
  }
  win::WINPAUSA(w);
  win::WINCLOSE(w);
  return true;
}

}  // namespace tavix::app
