// The table and index pickers and the table views: what they attach, select and show.
#include "app/dbf_select.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/commands_testutil.h"
#include "app/dispatch.h"
#include "app/menu_bar.h"
#include "app/ntx_dump.h"
#include "app/ntx_select.h"
#include "lib/omenu/menu.h"
#include "rt/base/date.h"
#include "rt/base/settings.h"
#include "rt/os/clock.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/keys.h"

namespace tavix::app {
namespace {

namespace key = rt::term::key;
namespace rdd = rt::rdd;
using rt::base::Value;

class SelectTest : public CommandTest {
 protected:
  // CLIENTI.DBF (5 records) with the indexes CLIENTI2 on NUM, CLIENTI1 on NAME and CLIENTI123
  // on NAME; the table is left open shared without indexes.
  void Clienti() {
    const std::string path = NumberedTable("CLIENTI.DBF", 5);
    Open(path);
    rdd::DBCREATEINDEX("CLIENTI2", "NUM");
    rdd::DBCREATEINDEX("CLIENTI1", "NAME");
    rdd::DBCREATEINDEX("CLIENTI123", "NAME");
    rdd::ORDLISTCLEAR();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const IndexEntry& e : IndexList()) {
      names.push_back(e.name + "=" + e.key.value_or("<none>"));
    }
    return names;
  }
};

TEST_F(SelectTest, NtxAllAttachesTheTableIndexesInNameOrder) {
  Clienti();
  NTX_ALL();
  EXPECT_EQ(Names(), (std::vector<std::string>{"CLIENTI1=NAME", "CLIENTI2=NUM"}));
  EXPECT_EQ(rdd::ORDCOUNT(), 2);
  EXPECT_EQ(rdd::INDEXORD(), 2);  // the last one controls
  EXPECT_EQ(NTXFILENAME(), "CLIENTI2");
  EXPECT_EQ(NTXEXPRESSION(1), "NAME");

  // A table without index files: "NO index", and what was attached stays.
  CreateTable("ALTRO.DBF", {{"A", 'C', 3, 0}}, {});
  rdd::DBUSEAREA(true, "DBFNTX", "ALTRO.DBF");
  Type({key::kEnter});
  NTX_ALL();
  EXPECT_TRUE(WasShown("NO index"));
  EXPECT_EQ(NTXNUM(), 2);
}

TEST_F(SelectTest, NtxSelAttachesOneIndexOrDumpsIt) {
  Clienti();
  // The table's files in name order: CLIENTI1, CLIENTI123, CLIENTI2.
  Type({key::kDown, key::kEnter});
  NTX_SEL();
  EXPECT_EQ(Names(), std::vector<std::string>{"CLIENTI123.ntx=NAME"});
  EXPECT_EQ(rdd::ORDCOUNT(), 1);

  Type({key::kEsc});  // abandoned: every index detached, the list empty
  NTX_SEL();
  EXPECT_EQ(NTXNUM(), 0);
  EXPECT_EQ(rdd::ORDCOUNT(), 0);

  rdd::DBCLOSEALL();  // no table: the chosen file is dumped and listed without a key
  Type({key::kEnter, ' ', ' '});
  NTX_SEL();
  EXPECT_EQ(Names(), std::vector<std::string>{"CLIENTI1.ntx=<none>"});
  EXPECT_NE(dir_.ReadFile("NTX_DUMP.TXT").find("->R1"), std::string::npos);

  std::filesystem::remove(dir_.Child("CLIENTI1.ntx"));
  std::filesystem::remove(dir_.Child("CLIENTI2.ntx"));
  std::filesystem::remove(dir_.Child("CLIENTI123.ntx"));
  Type({key::kEnter});
  NTX_SEL();
  EXPECT_TRUE(WasShown("NO NTX"));
}

TEST_F(SelectTest, DbfSelOpensTheChosenTableWithItsIndexesAndBrowsesIt) {
  Clienti();
  rdd::DBCLOSEALL();
  NumberedTable("ALFA.DBF", 2);
  dir_.WriteFile(".hidden.dbf", "");  // listed too: the list is .hidden, ALFA, CLIENTI
  Type({key::kDown, key::kDown, key::kEnter, key::kEsc});
  DBF_SEL();
  EXPECT_TRUE(WasShown("DBF:CLIENTI.DBF .ntx: 2"));
  EXPECT_TRUE(WasShown(".hidden.dbf"));
  EXPECT_EQ(DBFSEL(), "CLIENTI.DBF");
  EXPECT_EQ(rdd::ALIAS(), "CLIENTI");
  EXPECT_EQ(NTXNUM(), 2);

  Type({key::kEsc});  // Esc in the list: every table closed, no table selected
  DBF_SEL();
  EXPECT_EQ(DBFSEL(), "");
  EXPECT_EQ(rdd::ALIAS(), "");

  // A name longer than a DOS name and a date with the century show whole.
  rt::base::settings().SetCentury(true);
  rt::base::settings().SetDateFormat("dd-mm-yyyy");
  NumberedTable("movimenti.dbf", 1);
  tones_->turns.clear();
  Type({key::kEsc});
  DBF_SEL();
  const auto& f = tones_->turns.front();
  const int row = f.Find("movimenti.dbf");
  ASSERT_GE(row, 0);
  const rt::os::CivilDate today = rt::os::Today();
  const std::string date = rt::base::DTOC(rt::base::MakeDate(today.year, today.month, today.day));
  EXPECT_EQ(date.size(), 10u);
  EXPECT_NE(f.rows[static_cast<size_t>(row)].find(date), std::string::npos) << date;
  EXPECT_NE(f.rows[static_cast<size_t>(row)].find("\xE2\x94\x82 A "), std::string::npos)
      << "the attributes, the last column, still fit";
}

TEST_F(SelectTest, DbfSelWithoutTablesLeavesTheOpenOnesAlone) {
  rt::os::ScopedTempDir empty;
  const std::string path = NumberedTable("T.DBF", 1);
  Open(path);
  std::filesystem::current_path(empty.path());
  Type({key::kEnter});
  DBF_SEL();
  EXPECT_TRUE(WasShown("NO DBF"));
  EXPECT_EQ(rdd::ALIAS(), "T");
  std::filesystem::current_path(dir_.path());
}

TEST_F(SelectTest, InfoCountsDeletedRecordsAndComesBackToTheRecord) {
  Clienti();
  NTX_ALL();
  for (int r : {2, 3, 5}) {
    rdd::DBGOTO(r);
    rdd::RLOCK();
    rdd::DBDELETE();
    rdd::DBUNLOCK();
  }
  rdd::DBGOTO(4);
  Type({key::kEnter});
  EXPECT_TRUE(INFO());
  EXPECT_EQ(rdd::RECNO(), 4);
  const auto& f = tones_->turns.back();
  EXPECT_GE(f.Find("File info DBF:CLIENTI"), 0);
  EXPECT_GE(f.Find("File: CLIENTI"), 0);
  EXPECT_GE(f.Find("Record count  :      5"), 0);
  EXPECT_GE(f.Find("Record number :      4"), 0);
  EXPECT_GE(f.Find("Deleted record:      3"), 0);
  EXPECT_GE(f.Find("CLIENTI2 NUM"), 0);  // the index lines scroll up under the figures
  EXPECT_GE(f.Find("Batti un tasto per continuare"), 0);
}

TEST_F(SelectTest, DbfStruListsTheFields) {
  Type({key::kEnter});
  DBF_STRU();
  EXPECT_TRUE(WasShown("NO DBF"));

  Open(CreateTable("S.DBF", {{"CODICE", 'C', 8, 0}, {"IMPORTO", 'N', 12, 2}}, {}));
  Type({key::kEsc});
  DBF_STRU();
  const auto& f = tones_->turns.back();
  EXPECT_GE(f.Find("Fileld len"), 0);
  const int row = f.Find("IMPORTO");
  ASSERT_GE(row, 0);
  EXPECT_NE(f.rows[static_cast<size_t>(row)].find("N"), std::string::npos);
  EXPECT_NE(f.rows[static_cast<size_t>(row)].find("12"), std::string::npos);
}

TEST_F(SelectTest, MenuEntriesFollowThePickersAndTheResetForgetsTheSelection) {
  lib::omenu::ResetMenusForTesting();
  CREATEBAR();
  const int file = Menus().HFILEMENU;
  Clienti();
  rdd::DBCLOSEALL();
  Type({key::kDown, key::kEnter, key::kEsc});  // CLIENTI.DBF, then leave the browser
  Dispatch(kDbfSel);
  EXPECT_TRUE(lib::omenu::PROMPTISENABLED(file, kListTb));
  EXPECT_TRUE(lib::omenu::PROMPTISENABLED(file, kDbfPrt));
  EXPECT_FALSE(lib::omenu::PROMPTISENABLED(file, kNtxDump));

  Dispatch(kReset);
  EXPECT_EQ(DBFSEL(), "");
  EXPECT_EQ(NTXNUM(), 0);
  EXPECT_EQ(rdd::ALIAS(), "");

  // No table: the picked index is dumped, and the dump entry becomes choosable.
  Type({key::kEnter, ' ', ' '});
  Dispatch(kNtxSel);
  EXPECT_FALSE(lib::omenu::PROMPTISENABLED(file, kListTb));
  EXPECT_TRUE(lib::omenu::PROMPTISENABLED(file, kNtxDump));
  std::filesystem::remove(dir_.Child("NTX_DUMP.TXT"));
  Type({' ', ' '});
  Dispatch(kNtxDump);  // the dump of the index picked last
  EXPECT_NE(dir_.ReadFile("NTX_DUMP.TXT").find("->R1"), std::string::npos);

  Type({key::kEnter});
  Dispatch(kListTb);  // the browser with no table open
  EXPECT_TRUE(WasShown("NO DBF"));
  lib::omenu::ResetMenusForTesting();
}

}  // namespace
}  // namespace tavix::app
