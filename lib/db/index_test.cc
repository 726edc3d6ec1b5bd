// Building and attaching indexes on real tables: the progress figures of a build, the index
// memory that re-attaches a table's indexes after a rebuild, opening a described table with
// its indexes, and the refusals when another workstation holds the table.
#include "lib/db/index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/db/db_testutil.h"
#include "lib/db/net.h"
#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/os/fileops.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"

namespace tavix::lib::db {
namespace {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace key = rt::term::key;
using base::Value;

class IndexTest : public testutil::TableTest {
 protected:
  // The characters of screen row `row` from column `col`, `n` cells.
  static std::string ScreenText(int row, int col, int n) {
    const std::string cells = rt::term::SAVESCREEN(row, col, row, col + n - 1);
    std::string text;
    for (size_t i = 0; i < cells.size(); i += 2) {
      text += cells[i];
    }
    return base::RTRIM(text);
  }
  // The names of the attached orders, in order, upper case.
  static std::vector<std::string> Orders() {
    std::vector<std::string> names;
    for (int i = 1; i <= rdd::ORDCOUNT(); ++i) {
      names.push_back(base::UPPER(rdd::ORDNAME(Value::Int(i))));
    }
    return names;
  }
  // Record numbers in the controlling order.
  static std::vector<int64_t> Walk() {
    std::vector<int64_t> recnos;
    for (rdd::DBGOTOP(); !rdd::EOF_(); rdd::DBSKIP()) {
      recnos.push_back(rdd::RECNO());
    }
    return recnos;
  }
  // Records 1..n with NAME "R<n+1-i>", NUM i: BYNAME sorts them backwards for n < 10.
  std::string Backwards(std::string_view name, int n) {
    std::vector<std::vector<Value>> records;
    for (int i = 1; i <= n; ++i) {
      records.push_back({Value("R" + std::to_string(n + 1 - i)), Value::Int(i)});
    }
    return CreateTable(name, {{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}}, records);
  }
};

// After each evaluation of a 45-record build the test reads the progress window: the figures
// and the bar change at the 20th, the 40th and the 45th evaluation.
TEST_F(IndexTest, ProgressFiguresOfA45RecordBuild) {
  Open(NumberedTable("T.DBF", 45));
  struct Seen {
    int64_t evaluations;
    std::string count, percent, bar;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  std::vector<std::string> labels;
  SetProgressObserver([&](int64_t evaluations) {
    seen.push_back(
        {evaluations, ScreenText(14, 38, 12), ScreenText(15, 38, 4), ScreenText(18, 15, 50)});
    if (labels.empty()) {
      for (int row = 10; row <= 17; ++row) {
        labels.push_back(ScreenText(row, 15, 50));
      }
    }
  });
  DOINDEX("BYNAME", "NAME+STR(NUM)", false, "NAMES");
  SetProgressObserver({});
  ASSERT_EQ(seen.size(), 45u);
  const std::string empty(50, '\xB2');
  for (int64_t i = 1; i <= 45; ++i) {
    Seen want{i, "", "", empty};
    if (i >= 45) {
      want = {i, "45", "100", std::string(50, '\xDB')};
    } else if (i >= 40) {
      want = {i, "40", "89", std::string(44, '\xDB') + std::string(6, '\xB2')};
    } else if (i >= 20) {
      want = {i, "20", "44", std::string(22, '\xDB') + std::string(28, '\xB2')};
    }
    EXPECT_EQ(seen[static_cast<size_t>(i - 1)], want) << "evaluation " << i;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "File indice (BAG)   :  NAMES.ntx",
                        "Nome indice (TAG)   :  BYNAME",
                        "Espressione chiave  :  (NAME+STR(NUM))",
                        "n\xC3\xB8 Records totali   : 45",
                        "n\xC3\xB8 Record  corrente :",
                        "Percentuale complet.:",
                        "",
                        "0%---------------------50%--------------------100%",
                    }));
  // The window is gone; the index is attached, controls, and carries the key as given.
  EXPECT_EQ(ScreenText(14, 15, 50), "");
  EXPECT_EQ(rdd::INDEXORD(), 1);
  EXPECT_EQ(base::UPPER(rdd::ORDKEY()), "NAME+STR(NUM)");
  EXPECT_EQ(base::UPPER(rdd::ORDBAGNAME()), "NAMES.NTX");
  EXPECT_EQ(INDEXBAR(Value("x")).text(), "x");  // the key passes through unchanged
}

// A key that does not compile goes to the error handler; nothing is built and no window stays.
TEST_F(IndexTest, AKeyThatDoesNotCompile) {
  Open(NumberedTable("T.DBF", 3));
  int raised = 0;
  base::SetErrorBlock(Value(base::MakeBlock([&](std::span<const Value>) {
    ++raised;
    return Value(false);
  })));
  DOINDEX("BAD", "NAME +", false);
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(rt::os::Exists("BAD.ntx"));
  EXPECT_EQ(ScreenText(14, 15, 50), "");
  EXPECT_EQ(rdd::ORDCOUNT(), 0);
}

// Two indexes registered for one table, the second forced: both are attached afterwards, the
// first one first; a third table name starts a new list.
TEST_F(IndexTest, RebuildReattachesEveryIndexRegisteredForTheTable) {
  const std::string path = Backwards("R.DBF", 5);
  ASSERT_TRUE(USENET(true, "R.DBF"));
  ASSERT_TRUE(BCREANTX(true, "R.DBF", "BYNAME", "NAME"));  // missing: built
  EXPECT_EQ(Orders(), (std::vector<std::string>{"BYNAME"}));
  EXPECT_EQ(Walk(), (std::vector<int64_t>{5, 4, 3, 2, 1}));
  rdd::DBGOTO(1);
  ASSERT_TRUE(rdd::DBRLOCK());
  rdd::FIELDPUT(2, Value::Int(9));  // kept in BYNAME; BYNUM does not exist yet
  rdd::DBUNLOCK();
  ASSERT_TRUE(BCREANTX(true, "R.DBF", "BYNUM", "NUM", {.force = true}));
  EXPECT_EQ(Orders(), (std::vector<std::string>{"BYNAME", "BYNUM"}));
  EXPECT_EQ(Walk(), (std::vector<int64_t>{5, 4, 3, 2, 1}));
  rdd::DBSETORDER(2);
  EXPECT_EQ(Walk(), (std::vector<int64_t>{2, 3, 4, 5, 1}));
  EXPECT_EQ(BcreantxIndexes(), (std::vector<std::string>{"BYNAME", "BYNUM"}));
  // Reopened shared: another workstation can open it.
  auto child = StartChild();
  EXPECT_EQ(child->Ask("open f " + path), "ok");
  EXPECT_EQ(child->Ask("close f"), "ok");

  // An existing file without force is attached as it is; a broken chain still registers.
  rdd::DBCLOSEALL();
  ASSERT_TRUE(USENET(true, "R.DBF"));
  EXPECT_FALSE(BCREANTX(false, "R.DBF", "BYNUM", "NUM"));
  EXPECT_EQ(rdd::ORDCOUNT(), 0);
  EXPECT_TRUE(BCREANTX(true, "R.DBF", "BYNUM", "NUM"));
  EXPECT_EQ(Orders(), (std::vector<std::string>{"BYNUM"}));
  EXPECT_EQ(BcreantxIndexes(), (std::vector<std::string>{"BYNAME", "BYNUM", "BYNUM", "BYNUM"}));
  Backwards("U.DBF", 2);
  EXPECT_FALSE(BCREANTX(false, "u.dbf", "X", "NAME"));
  EXPECT_EQ(BcreantxTable(), "u.dbf");
  EXPECT_EQ(BcreantxIndexes(), (std::vector<std::string>{"X"}));
}

// Pack with the rebuild, the exclusive reopen kept on request, and the two alerts when another
// workstation has the table open.
TEST_F(IndexTest, PackRebuildAndARefusedExclusiveReopen) {
  const std::string path = Backwards("P.DBF", 4);
  ASSERT_TRUE(USENET(true, "P.DBF"));
  rdd::DBGOTO(2);
  ASSERT_TRUE(rdd::DBRLOCK());
  rdd::DBDELETE();
  rdd::DBUNLOCK();
  ASSERT_TRUE(BCREANTX(true, "P.DBF", "PNAME", "NAME", {.pack = true, .exclusive_after = true}));
  EXPECT_EQ(rdd::RECCOUNT(), 3);
  EXPECT_EQ(Walk(), (std::vector<int64_t>{3, 2, 1}));
  auto child = StartChild();
  EXPECT_NE(child->Ask("open f " + path), "ok");  // kept exclusive

  rdd::DBCLOSEALL();
  ASSERT_TRUE(USENET(true, "P.DBF"));
  ASSERT_EQ(child->Ask("open f " + path), "ok");
  for (int i = 0; i < 3; ++i) {
    term_->FeedKey(key::kEnter, -1, -1, 10'000);  // one per alert, after the retries
  }
  EXPECT_FALSE(BCREANTX(true, "P.DBF", "PNAME", "NAME", {.force = true}));
  const auto& frames = tones_->frames;
  ASSERT_GE(frames.size(), 3u);
  const auto& first = frames[frames.size() - 2];
  EXPECT_GE(first.Find("INTERRUZIONE: impossibile ricostruire gli indici"), 0);
  EXPECT_GE(first.Find("se altri utenti utilizzano la procedura"), 0);
  const auto& second = frames.back();
  EXPECT_GE(second.Find("Impossibile ricostruire indice"), 0);
  EXPECT_GE(second.Find("PNAME"), 0);
  EXPECT_FALSE(rdd::USED());
}

// A described table: opened in the area of its alias or the lowest free one, its missing index
// built, the listed indexes attached in list order; a refused open shows two messages.
TEST_F(IndexTest, OpeningADescribedTable) {
  std::filesystem::create_directory(dir_.Child("DATI"));
  const std::string path = Backwards("DATI/CLI.DBF", 3);
  const TableDescriptor d{
      .table = {.file = "CLI.DBF", .exclusive = false, .alias = "CLIENTI", .path = "DATI\\"},
      .indexes = {{.order = "CLINUM", .file = "CLINUM", .key = "NUM", .unique = false},
                  {.order = "CLINAME", .file = "CLINAME", .key = "NAME", .unique = false}}};
  rdd::DBSELECTAREA(4);
  ASSERT_TRUE(NET_USE(NumberedTable("OTHER.DBF", 1), false, 1, "OTHER"));
  ASSERT_TRUE(OPENDBF(true, false, false, d));
  EXPECT_EQ(rdd::SELECT(), 1);
  EXPECT_EQ(rdd::ALIAS(), "CLIENTI");
  EXPECT_EQ(Orders(), (std::vector<std::string>{"CLINUM", "CLINAME"}));
  EXPECT_EQ(Walk(), (std::vector<int64_t>{1, 2, 3}));
  rdd::DBSETORDER(2);
  EXPECT_EQ(Walk(), (std::vector<int64_t>{3, 2, 1}));
  EXPECT_TRUE(rt::os::Exists("DATI\\CLINAME.ntx"));
  // Again: the same area (alias open), the files found and attached without a rebuild.
  rdd::DBSELECTAREA(4);
  const std::string ntx = dir_.Child("DATI/CLINAME.ntx");
  std::filesystem::last_write_time(ntx, std::filesystem::file_time_type{});  // an old stamp
  ASSERT_TRUE(OPENDBF(true, false, false, d));
  EXPECT_EQ(rdd::SELECT(), 1);
  EXPECT_EQ(Orders(), (std::vector<std::string>{"CLINUM", "CLINAME"}));
  EXPECT_EQ(std::filesystem::last_write_time(ntx), std::filesystem::file_time_type{});
  EXPECT_FALSE(OPENDBF(false, false, false, d));  // a broken chain: nothing

  // Another workstation holds the table: the rebuild's exclusive reopen is refused.
  auto child = StartChild();
  ASSERT_EQ(child->Ask("open f " + path), "ok");
  for (int i = 0; i < 2; ++i) {
    term_->FeedKey(key::kEnter, -1, -1, 10'000);
  }
  EXPECT_FALSE(OPENDBF(true, true, false, d));
  const auto& frames = tones_->frames;
  ASSERT_GE(frames.size(), 2u);
  EXPECT_GE(frames[frames.size() - 2].Find("ACCESSO NEGATO AL FILE:DATI\\CLI.DBF"), 0);
  EXPECT_GE(frames.back().Find("Apertura del file non riuscita:DATI\\CLI.DBF"), 0);
  EXPECT_FALSE(rdd::USED());
}

// Zap of the named table empties its attached index too.
TEST_F(IndexTest, ZapEmptiesTheTableAndItsIndex) {
  Backwards("Z.DBF", 3);
  ASSERT_TRUE(USENET(true, "Z.DBF", true));
  DOINDEX("ZNAME", "NAME", false);
  EXPECT_TRUE(DBFZAP("Z"));
  EXPECT_EQ(rdd::RECCOUNT(), 0);
  EXPECT_TRUE(Walk().empty());
  ASSERT_TRUE(ADD_REC(1));
  rdd::FIELDPUT(1, Value("NEW"));
  rdd::DBCOMMIT();
  EXPECT_TRUE(rdd::DBSEEK(Value("NEW")));
}

}  // namespace
}  // namespace tavix::lib::db
