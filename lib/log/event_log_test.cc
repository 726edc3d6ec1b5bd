// The station registry and the event log in a temporary data directory: the identifier, the
// statuses through INLOG, OUTLOG and CLEARLOG, the log lines, and two stations (this process
// and a child) sharing one station table.
#include "lib/log/event_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "lib/db/db_testutil.h"
#include "lib/db/order.h"
#include "lib/log/backup.h"
#include "rt/base/settings.h"
#include "rt/os/child_testutil.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/table_functions.h"
#include "rt/station/station_report.h"
#include "rt/station/station_table.h"
#include "rt/term/driver_headless.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"

namespace tavix::lib::log {
namespace {

namespace key = rt::term::key;
namespace stdfs = std::filesystem;
using rt::base::Value;

constexpr const char* kEnvNames[] = {"STAT_ID", "COMPUTERNAME", "HOSTNAME", "USERNAME",
                                     "TAVIX_BACKUP"};
// Keys typed this long after the program asks: the retry waits of a refused open run out
// before they arrive, so they answer the question that follows.
constexpr int64_t kLater = 10'000;

// The other station: "station ID OP" runs OP (inlog, outlog, clearlog) as station ID in the
// child, without any key to answer a question ("asked" when one was put).
std::string StationCommand(rt::os::ChildSession&, const std::vector<std::string>& args) {
  static const bool kReady = [] {
    rt::rdd::InstallTableFunctions();
    rt::term::UseHeadlessDriver(53, 132);
    return true;
  }();
  (void)kReady;
  if (args.size() != 2) {
    return "err usage";
  }
  ::setenv("STAT_ID", args[0].c_str(), 1);
  ::setenv("USERNAME", ("u" + args[0]).c_str(), 1);
  ResetStationRun();
  try {
    const std::map<std::string, std::function<bool()>> ops = {
        {"inlog", INLOG}, {"outlog", OUTLOG}, {"clearlog", CLEARLOG}};
    return ops.at(args[1])() ? "true" : "false";
  } catch (const rt::term::HeadlessDriver::InputExhausted&) {
    return "asked";
  }
}
const bool kRegistered = (rt::os::RegisterChildCommand("station", StationCommand), true);

// A terminal that runs `at_turn` each time the program waits for the operator.
class TurnWatch : public testutil::ToneRecorder {
 public:
  bool Read(int64_t deadline_ms, rt::term::InputChunk& out) override {
    if (deadline_ms == kForever && at_turn) {
      at_turn(*this);
    }
    return ToneRecorder::Read(deadline_ms, out);
  }
  bool Shows(std::string_view text) const {
    for (int r = 0; r < 53; ++r) {
      if (RowText(r).find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  std::function<void(TurnWatch&)> at_turn;
};

struct Station {
  std::string id;
  std::string stat;
  std::string user;
  std::string host;
  bool operator==(const Station&) const = default;
};

class EventLogTest : public testutil::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    for (const char* name : kEnvNames) {
      if (const char* v = ::getenv(name)) {
        saved_env_[name] = v;
      }
      ::unsetenv(name);
    }
    auto watch = std::make_unique<TurnWatch>();
    watch_ = watch.get();
    rt::term::SetDriver(std::move(watch));
    term_ = watch_;
    tones_ = watch_;
    rt::base::settings().SetDateFormat("dd-mm-yyyy");
    ::setenv("USERNAME", "mario", 1);
    ::setenv("TAVIX_BACKUP", backup_.path().c_str(), 1);
    stdfs::create_directory(dir_.Child("log"));
    ResetStationRun();
    ResetBackupRun();
  }
  void TearDown() override {
    for (const char* name : kEnvNames) {
      ::unsetenv(name);
    }
    for (const auto& [name, value] : saved_env_) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    ResetStationRun();
    ResetBackupRun();
    TableTest::TearDown();
  }
  // True when every key fed has been read.
  bool AllKeysRead() const { return term_->pending_input() == 0 && rt::term::PendingEvents() == 0; }
  // Shows LOGDIR's alert of the run now, so that later log lines ask nothing.
  void AnnounceLogDir() {
    Type({key::kEnter});
    LOGDIR();
  }
  void MakeStations(const std::vector<Station>& stations) {
    std::vector<std::vector<Value>> records;
    for (const Station& s : stations) {
      records.push_back({Value(s.id), Value(s.stat), Value(s.user), Value(s.host)});
    }
    CreateTable("inoutlog.dbf", rt::station::StationFields(), records);
  }
  std::vector<Station> Stations() const {
    auto rows = rt::station::ReadStations(rt::os::DefaultFileSystem(), dir_.path());
    EXPECT_TRUE(rows.ok()) << rows.status().ToString();
    std::vector<Station> out;
    for (const auto& r : rows.ok() ? *rows : std::vector<rt::station::StationRow>{}) {
      out.push_back({r.id, std::string(1, r.stat), r.user, r.host});
    }
    return out;
  }
  // The status bytes of the station table as they are on the disk now, read past the
  // sharing rules (this process may hold it exclusively): ID trimmed -> STAT.
  std::map<std::string, char> StatusesOnDisk() const {
    std::ifstream in(dir_.Child("inoutlog.dbf"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::map<std::string, char> out;
    const auto u16 = [&bytes](size_t at) {
      return static_cast<size_t>(static_cast<uint8_t>(bytes[at])) |
             static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
    };
    const size_t header = u16(8), record = u16(10);
    for (size_t at = header; at + record <= bytes.size(); at += record) {
      std::string id = bytes.substr(at + 1, 12);
      id.erase(id.find_last_not_of(' ') + 1);
      out[id] = bytes[at + 13];
    }
    return out;
  }
  // The log's lines, without their CR LF.
  std::vector<std::string> LogLines() const {
    const std::string path = dir_.Child("log/INOUTLOG.LOG");
    std::vector<std::string> lines;
    if (!stdfs::exists(path)) {
      return lines;
    }
    const std::string text = dir_.ReadFile("log/INOUTLOG.LOG");
    for (size_t pos = 0; pos < text.size();) {
      const size_t end = text.find("\r\n", pos);
      EXPECT_NE(end, std::string::npos) << "a line without CR LF";
      if (end == std::string::npos) {
        break;
      }
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return lines;
  }
  // The messages of the log's lines (what follows the record identifier).
  std::vector<std::string> LogMessages() const {
    static const std::regex kLine(
        R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d mario statid:[A-Z0-9]* id:(.{12}) (.*))");
    std::vector<std::string> out;
    for (const std::string& line : LogLines()) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(line, m, kLine)) << line;
      out.push_back(m.size() == 3 ? m[1].str() + "|" + m[2].str() : line);
    }
    return out;
  }

  TurnWatch* watch_ = nullptr;
  rt::os::ScopedTempDir backup_;
  std::map<std::string, std::string> saved_env_;
};

TEST_F(EventLogTest, StationIdentifier) {
  struct Case {
    std::string name;
    std::vector<Station> table;  // empty: no station table
    bool local_marker;
    std::string stat_id, computer;
    std::string first, later;  // the first call's result and every later one's
    std::vector<Station> after;
  };
  std::vector<Station> full;
  for (int i = 1; i <= 999; ++i) {
    char id[8];
    std::snprintf(id, sizeof(id), "R%03d", i);
    full.push_back({id, "N", "", "PC" + std::to_string(i)});
  }
  std::vector<Station> full_after = full;
  full_after.push_back({"R1000", "N", "", "NUOVO"});
  const std::vector<Station> two = {{"R001", "L", "anna", "CASSA"}, {"R002", "N", "", "UFFICIO"}};
  const std::vector<Case> cases = {
      {"LOCAL file", {}, true, "X1", "UFFICIO", "L", "L", {}},
      {"STAT_ID", {}, false, " cassa1 ", "UFFICIO", "CASSA1", "CASSA1", {}},
      {"new computer",
       {},
       false,
       "",
       "ufficio",
       "R001        ",
       "R001",
       {{"R001", "N", "", "UFFICIO"}}},
      {"known computer", two, false, "", " Ufficio ", "R002        ", "R002", two},
      {"another computer",
       two,
       false,
       "",
       "MAGAZZINO",
       "R003        ",
       "R003",
       {two[0], two[1], {"R003", "N", "", "MAGAZZINO"}}},
      {"the 1000th", full, false, "", "nuovo", "R1000       ", "R1000", full_after},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove(dir_.Child("inoutlog.dbf"));
    stdfs::remove(dir_.Child("LOCAL"));
    if (!c.table.empty()) {
      MakeStations(c.table);
    }
    if (c.local_marker) {
      dir_.WriteFile("LOCAL", "");
    }
    ::setenv("STAT_ID", c.stat_id.c_str(), 1);
    ::setenv("COMPUTERNAME", c.computer.c_str(), 1);
    ResetStationRun();
    EXPECT_EQ(STATID(), c.first);
    EXPECT_EQ(STATID(), c.later);
    EXPECT_EQ(CurrentStationRun().user, "mario");
    if (c.after.empty()) {
      EXPECT_FALSE(stdfs::exists(dir_.Child("inoutlog.dbf")));  // not touched
    } else {
      EXPECT_EQ(Stations(), c.after);
    }
    EXPECT_FALSE(rt::rdd::USED());  // the table was closed again
  }
}

TEST_F(EventLogTest, StatusesThroughStartEndAndClear) {
  enum class Op { kInlog, kOutlog, kClearlog };
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> before;  // ID, STAT; this station is A
    Op op;
    bool result;
    std::vector<std::pair<std::string, std::string>> after;
    std::vector<std::string> log;  // record id (12) | message
    std::string mystat;
    bool offer = false;  // the backup was offered, with A in "C" meanwhile
  };
  const std::string a = "A           ", b = "B           ", c = "C           ";
  const std::vector<Case> cases = {
      {"start from N",
       {{"A", "N"}, {"B", "N"}},
       Op::kInlog,
       true,
       {{"A", "L"}, {"B", "N"}},
       {},
       "Normale"},
      {"start from blank", {{"A", " "}}, Op::kInlog, true, {{"A", "L"}}, {}, "Errore"},
      {"start while marked running",
       {{"A", "L"}},
       Op::kInlog,
       false,
       {{"A", "E"}},
       {a + "|Segnalato probabile STAT_ID duplicato o programma terminato in errore" + a},
       "Normale"},
      {"start after an unfinished backup",
       {{"A", "C"}},
       Op::kInlog,
       false,
       {{"A", "C"}},
       {a + "|La stazione A uA non ha terminato il backup;",
        a + "|Questa stazione A mario;ha terminato non ha terminato l'ultimo backup in locale;"},
       "Errore"},
      {"start after a forced restart",
       {{"A", "F"}},
       Op::kInlog,
       false,
       {{"A", "F"}},
       {a + "|La stazione A uA ha forzato il programma;",
        a + "|Questa stazione A mario;ha forzato la ripartenza del programma;"},
       "Errore"},
      {"start after an error",
       {{"B", "E"}, {"A", "E"}, {"C", "F"}},
       Op::kInlog,
       true,
       {{"B", "E"}, {"A", "E"}, {"C", "F"}},
       {b + "|La stazione B uB ha terminato il programma in modo anomalo;",
        a + "|La stazione A uA ha terminato il programma in modo anomalo;",
        c + "|La stazione C uC ha forzato il programma;"},
       "Errore"},
      {"start of a new station",
       {{"B", "N"}},
       Op::kInlog,
       true,
       {{"B", "N"}, {"A", "L"}},
       {},
       "Errore"},
      {"end of the last one running",
       {{"B", "N"}, {"A", "L"}},
       Op::kOutlog,
       false,
       {{"B", "N"}, {"A", "N"}},
       {a + "|Backup"},
       "Errore",
       true},
      {"end with another running",
       {{"A", "L"}, {"B", "L"}},
       Op::kOutlog,
       false,
       {{"A", "N"}, {"B", "L"}},
       {},
       "Errore"},
      {"end after a forced restart",
       {{"A", "F"}},
       Op::kOutlog,
       false,
       {{"A", "F"}},
       {a + "|La stazione ID:A aveva FORZATO la ripartenza del programma"},
       "Errore"},
      {"end during a backup",
       {{"A", "C"}},
       Op::kOutlog,
       false,
       {{"A", "C"}},
       {a + "|La stazione ID:A non aveva completato il backup"},
       "Errore"},
      {"end of a station never started",
       {{"A", "N"}, {"B", "E"}},
       Op::kOutlog,
       false,
       {{"A", "N"}, {"B", "E"}},
       {a + "|La stazione ID:A non era regolarmente registrata"},
       "Errore"},
      {"end after an error",
       {{"A", "E"}},
       Op::kOutlog,
       false,
       {{"A", "E"}},
       {a + "|La stazione ID:A non era regolarmente registrata"},
       "Errore"},
      {"end of an unknown station", {{"B", "L"}}, Op::kOutlog, false, {{"B", "L"}}, {}, "Errore"},
      {"clear",
       {{"A", "E"}, {"B", "L"}, {"C", "F"}},
       Op::kClearlog,
       false,
       {{"A", "N"}, {"B", "N"}, {"C", "N"}},
       {},
       "Errore"},
      {"clear while running",
       {{"A", "L"}, {"B", "C"}},
       Op::kClearlog,
       false,
       {{"A", "L"}, {"B", "N"}},
       {},
       "Errore"},
  };
  ::setenv("STAT_ID", "a", 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    stdfs::remove(dir_.Child("log/INOUTLOG.LOG"));
    std::vector<Station> before;
    for (const auto& [id, st] : k.before) {
      before.push_back({id, st, "u" + id, ""});
    }
    MakeStations(before);
    ResetStationRun();
    ResetBackupRun();
    AnnounceLogDir();
    bool offered = false;
    char during = '?';
    watch_->at_turn = [&](TurnWatch& w) {
      if (w.Shows("Si desidera effettuare un backup adesso")) {
        offered = true;
        during = StatusesOnDisk()["A"];
      }
    };
    if (k.offer) {
      Type({key::kEsc});  // "Annulla"
    }
    const bool result = k.op == Op::kInlog ? INLOG() : k.op == Op::kOutlog ? OUTLOG() : CLEARLOG();
    watch_->at_turn = nullptr;
    EXPECT_EQ(result, k.result);
    std::vector<std::pair<std::string, std::string>> after;
    for (const Station& s : Stations()) {
      after.emplace_back(s.id, s.stat);
      // Each status change stores this station's user with it.
      const bool changed = std::find(k.before.begin(), k.before.end(),
                                     std::make_pair(s.id, s.stat)) == k.before.end();
      EXPECT_EQ(s.user, changed ? "mario" : "u" + s.id) << s.id;
    }
    EXPECT_EQ(after, k.after);
    EXPECT_EQ(LogMessages(), k.log);
    EXPECT_EQ(MYSTAT(), k.mystat);
    EXPECT_EQ(offered, k.offer);
    if (k.offer) {
      EXPECT_EQ(during, 'C');
    }
    EXPECT_TRUE(AllKeysRead());
  }
}

TEST_F(EventLogTest, LogDirectoryAndLines) {
  ::setenv("STAT_ID", "cassa", 1);
  EXPECT_EQ(STATID(), "CASSA");
  // The first use names the directory once.
  Type({key::kEnter});
  EXPECT_EQ(LOGDIR(), "log/");
  EXPECT_TRUE(AllKeysRead());
  EXPECT_EQ(LOGDIR(), "log/");
  LOGAPPE("R001        ", "Backup");
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d mario statid:CASSA id:R001         Backup)")))
      << lines[0];
  // Without the directory the line is lost, and nothing is said.
  stdfs::remove_all(dir_.Child("log"));
  LOGAPPE("R001", "perso");
  EXPECT_FALSE(stdfs::exists(dir_.Child("log")));
  EXPECT_TRUE(AllKeysRead());
}

TEST_F(EventLogTest, LogDirectoryAlertText) {
  Type({key::kEnter});
  bool seen = false;
  watch_->at_turn = [&seen](TurnWatch& w) {
    seen = seen || (w.Shows("ATTENZIONE: definire in main la funzione deflogpath() per") &&
                    w.Shows("uso .\\log\\"));
  };
  LOGDIR();
  watch_->at_turn = nullptr;
  EXPECT_TRUE(seen);
}

TEST_F(EventLogTest, UnexpectedStatusChangeAndCloseWithoutOpen) {
  ::setenv("STAT_ID", "A", 1);
  MakeStations({{"A", "E", "uA", ""}});
  AnnounceLogDir();
  EXPECT_EQ(STATID(), "A");
  ASSERT_TRUE(IOLOPEN());
  EXPECT_EQ(CONTALOGSTN(), 1);
  db::GOTOP();
  std::vector<std::string> alerts;
  watch_->at_turn = [&alerts](TurnWatch& w) {
    for (const char* text :
         {"swapid: invalid befval for:A            L -> N", "ERRORE: inoutlog non aperto!"}) {
      if (w.Shows(text)) {
        alerts.emplace_back(text);
      }
    }
  };
  Type({key::kEnter});
  SWAPSTAT("L", "N");
  IOLCLOSE();
  Type({key::kEnter});
  IOLCLOSE();  // not open any more
  watch_->at_turn = nullptr;
  EXPECT_EQ(alerts, (std::vector<std::string>{"swapid: invalid befval for:A            L -> N",
                                              "ERRORE: inoutlog non aperto!"}));
  EXPECT_EQ(Stations(), (std::vector<Station>{{"A", "E", "uA", ""}}));
  EXPECT_EQ(
      LogMessages(),
      (std::vector<std::string>{"A           |swapid: invalid befval for:A            L -> N"}));
  EXPECT_TRUE(AllKeysRead());
}

TEST_F(EventLogTest, AFaultOnOpeningAsksWhetherToRetryAndLeavesTheFileAlone) {
  ::setenv("STAT_ID", "A", 1);
  const std::string damaged = "not a table at all";
  dir_.WriteFile("inoutlog.dbf", damaged);
  int asked = 0;  // the operator's turns with the question on the screen
  watch_->at_turn = [&asked](TurnWatch& w) {
    asked += w.Shows("IMPOSSIBILE COLLEGARSI") && w.Shows("RITENTI AVVIO DEL PROGRAMMA") ? 1 : 0;
  };
  Type({'s', 'n', key::kEnter});  // "Si" tries again, "No" gives up; the close finds nothing
  EXPECT_FALSE(OUTLOG());
  watch_->at_turn = nullptr;
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(AllKeysRead());
  EXPECT_EQ(dir_.ReadFile("inoutlog.dbf"), damaged);
  EXPECT_FALSE(rt::rdd::USED());
}

// Two stations in "L" share the table: this process (A) and a child (B). While B holds the
// table, A's end is refused and A gives up; B ends first without the backup check; A, then the
// only one running, is offered the backup.
TEST_F(EventLogTest, TwoStationsShareTheTable) {
  ::setenv("STAT_ID", "A", 1);
  AnnounceLogDir();
  ASSERT_TRUE(INLOG());
  auto child = StartChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Ask("station B inlog"), "true");
  EXPECT_EQ(Stations(), (std::vector<Station>{{"A", "L", "mario", ""}, {"B", "L", "uB", ""}}));

  // B holds the table: five attempts, then the question; "No" gives up, and the close says
  // the table is not open.
  ASSERT_EQ(child->Ask("open held inoutlog.dbf exclusive"), "ok");
  std::vector<std::string> asked;
  watch_->at_turn = [&asked](TurnWatch& w) {
    for (const char* text :
         {"ACCESSO NEGATO AL FILE INOUTLOG: 32", "ERRORE: inoutlog non aperto!"}) {
      if (w.Shows(text)) {
        asked.emplace_back(text);
      }
    }
  };
  term_->FeedKey('n', -1, -1, kLater);
  term_->FeedKey(key::kEnter, -1, -1, kLater);
  EXPECT_FALSE(OUTLOG());
  EXPECT_EQ(asked, (std::vector<std::string>{"ACCESSO NEGATO AL FILE INOUTLOG: 32",
                                             "ERRORE: inoutlog non aperto!"}));
  ASSERT_EQ(child->Ask("close held"), "ok");
  EXPECT_EQ(Stations(), (std::vector<Station>{{"A", "L", "mario", ""}, {"B", "L", "uB", ""}}));

  // B ends while A runs: no backup check, nothing asked.
  EXPECT_EQ(child->Ask("station B outlog"), "false");
  EXPECT_EQ(Stations(), (std::vector<Station>{{"A", "L", "mario", ""}, {"B", "N", "uB", ""}}));

  // A is the last one running: "C" on the disk while the backup is offered, then "N".
  char during = '?';
  watch_->at_turn = [&](TurnWatch& w) {
    if (w.Shows("Si desidera effettuare un backup adesso")) {
      during = StatusesOnDisk()["A"];
    }
  };
  Type({key::kEsc});
  EXPECT_FALSE(OUTLOG());
  watch_->at_turn = nullptr;
  EXPECT_EQ(during, 'C');
  EXPECT_EQ(Stations(), (std::vector<Station>{{"A", "N", "mario", ""}, {"B", "N", "uB", ""}}));
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"A           |Backup"}));
  EXPECT_TRUE(AllKeysRead());
}

}  // namespace
}  // namespace tavix::lib::log
