// Table printing: listings of a fixture table compared byte for byte with the expected files
// of testdata/print (made by make_expected.py there), and the command driven with keys.
#include "app/dbf_prt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/commands_testutil.h"
#include "app/index_orders.h"
#include "app/list_tb.h"
#include "lib/prt/device.h"
#include "rt/base/date.h"
#include "rt/os/stand_in_testutil.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"

namespace tavix::app {
namespace {

namespace key = rt::term::key;
namespace rdd = rt::rdd;
using rt::base::MakeDate;
using rt::base::Value;

// Each test starts and ends with the print device layer reset, so a device chosen with SETDEV in
// one test does not carry over into the next.
class DbfPrtTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    lib::prt::ResetDeviceForTesting();
  }
  void TearDown() override {
    lib::prt::ResetDeviceForTesting();
    CommandTest::TearDown();
  }

  // T.DBF as make_expected.py describes it.
  std::string Fixture() {
    // Six records built to reach the cases: mixed case, a leading blank, a negative amount, a zero
    // amount with an empty date, and a name starting with a byte outside ASCII, which the
    // collation case relies on.
    return CreateTable(
        "T.DBF",
        {{"NAME", 'C', 8, 0},
         {"IMPORTO", 'N', 8, 2},
         {"DT", 'D', 8, 0},
         {"OK", 'L', 1, 0},
         {"CITTA", 'C', 2, 0}},
        {{Value("ROSSI"), Value::Dbl(120.5, 2), Value(MakeDate(2024, 2, 1)), Value(true),
          Value("MI")},
         {Value("bianchi"), Value::Dbl(-3.25, 2), Value(MakeDate(2023, 12, 31)), Value(false),
          Value("RM")},
         {Value(" abc"), Value::Dbl(99999.99, 2), Value(MakeDate(2024, 1, 15)), Value(true),
          Value("TO")},
         {Value("ABCD"), Value::Int(0), Value(rt::base::Date{}), Value(false), Value("MI")},
         {Value("ABC"), Value::Dbl(55.1, 2), Value(MakeDate(2024, 1, 1)), Value(true), Value("RM")},
         {Value("\x90"
                "CLAIR"),
          Value::Int(7), Value(MakeDate(2022, 6, 30)), Value(false), Value("TO")}});
  }
  // On an unknown name it records a test failure and returns the first row, so the caller's
  // assignment still has a row to write into.
  static PrintFieldRow& Row(std::vector<PrintFieldRow>& rows, std::string_view name) {
    for (PrintFieldRow& r : rows) {
      if (r.fieldName == name) {
        return r;
      }
    }
    ADD_FAILURE() << "no field " << name;
    return rows.front();
  }
  // Gives positions 1, 2, 3… in the order the names are given; the other rows keep 0 and are not
  // printed. For example {"IMPORTO", "NAME"} prints IMPORTO first.
  static void PrintOrder(std::vector<PrintFieldRow>& rows,
                         std::initializer_list<std::string_view> names) {
    int n = 0;
    for (std::string_view name : names) {
      Row(rows, name).printOrder = ++n;
    }
  }
  // STAMPA of the open table on `device`; the print file's bytes.
  std::string List(std::vector<PrintFieldRow>& rows, std::string_view table,
                   std::string_view device = "OUT") {
    // The old print file is removed first, so a listing that writes nothing cannot pass by
    // matching the file left by an earlier case.
    std::filesystem::remove(dir_.Child("OUT.PRN"));
    lib::prt::SETDEV(device);
    // The last key is cleared before the listing, so each call starts from the same key state.
    rt::term::SetLastKey(0);
    // The result (stopped or not) is ignored here; only the bytes of the print file are compared.
    STAMPA(rows, table);
    return dir_.ReadFile("OUT.PRN");
  }
  // An expected listing of testdata/print.
  static std::string Expected(std::string_view file) {
    // Read in binary mode so the expected files reach the comparison byte for byte, including
    // their line ends.
    std::ifstream in(std::string(TAVIX_SOURCE_DIR) + "/testdata/print/" + std::string(file),
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Table-driven: each case chooses printed fields and filters, and optionally an order, then
// compares the listing with its expected file; all.prn serves twice to show that empty filters
// change nothing.
TEST_F(DbfPrtTest, ListingsMatchTheExpectedFiles) {
  struct Case {
    std::string expected;
    std::function<void(std::vector<PrintFieldRow>&)> fields;
    std::function<void()> order;  // none: record order
  } cases[] = {
      {"all.prn",
       [](auto& r) {
         PrintOrder(r, {"NAME", "IMPORTO", "DT", "OK", "CITTA"});
       }},
      {"columns.prn",
       [](auto& r) {
         PrintOrder(r, {"IMPORTO", "NAME"});
         Row(r, "IMPORTO").decimals = 4;  // too wide: asterisks
         Row(r, "NAME").width = 3;        // widened to the name
       }},
      {"equal.prn",
       [](auto& r) {
         PrintOrder(r, {"NAME", "CITTA"});
         Row(r, "NAME").equalTo = Value("abc");
       }},
      {"different.prn",
       [](auto& r) {
         PrintOrder(r, {"NAME", "CITTA"});
         Row(r, "CITTA").differentFrom = Value("mi");
       }},
      {"atmost.prn",
       [](auto& r) {
         PrintOrder(r, {"NAME", "IMPORTO"});
         Row(r, "IMPORTO").atMost = Value::Int(100);
       }},
      {"atleast.prn",
       [](auto& r) {
         PrintOrder(r, {"NAME", "DT"});
         Row(r, "DT").atLeast = Value(MakeDate(2024, 1, 1));
       }},
      {"collation.prn",
       [](auto& r) {
         PrintOrder(r, {"NAME"});
         Row(r, "NAME").atMost = Value("F");  // the accented E counts as an E
       }},
      {"logical.prn",
       [](auto& r) {
         PrintOrder(r, {"NAME", "OK"});
         Row(r, "OK").equalTo = Value(true);
       }},
      {"all.prn",  // empty filters are not applied
       [](auto& r) {
         PrintOrder(r, {"NAME", "IMPORTO", "DT", "OK", "CITTA"});
         // .F., 0, three blanks and the empty date are the empty values of their types, so none is
         // applied; otherwise OK = .F. alone would drop the three .T. records.
         Row(r, "OK").equalTo = Value(false);
         Row(r, "IMPORTO").atLeast = Value::Int(0);
         Row(r, "NAME").equalTo = Value("   ");
         Row(r, "DT").atMost = Value(rt::base::Date{});
       }},
      {"ntx.prn",
       [](auto& r) {
         PrintOrder(r, {"NAME", "CITTA"});
       },
       [] { rdd::DBCREATEINDEX("TNAME.NTX", "UPPER(NAME)"); }},
      {"print_index.prn",
       [](auto& r) {
         PrintOrder(r, {"CITTA", "NAME"});
       },
       [this] {
         // The sort dialog: CITTA first, then NAME.
         Type({'2', key::kEnter, key::kDown, key::kDown, key::kDown, key::kDown, '1', key::kEnter,
               key::kF10});
         // TNAME.NTX left by the ntx case is T plus four characters, more than the two NTX
         // accepts, so T has no index and the sort dialog opens: NAME, the first row, gets 2 and
         // CITTA, four rows down, gets 1.
         NTX("T.DBF");
         EXPECT_EQ(OrderName(0), "$$NTX");
       }},
  };
  // The table is created once; each case opens it afresh and closes every table at its end.
  const std::string table = Fixture();
  for (const Case& c : cases) {
    Open(table);
    // The temporary index is removed before each case, so none is left from an earlier case or
    // run.
    std::filesystem::remove(dir_.Child("$$ntx.ntx"));
    if (c.order) {
      c.order();
    }
    // FieldRows reads the structure of the open table, so it must come after Open.
    std::vector<PrintFieldRow> rows = FieldRows();
    c.fields(rows);
    EXPECT_EQ(List(rows, "T.DBF"), Expected(c.expected)) << c.expected;
    // Closing every table also detaches the index built by an order case before the next case
    // opens the table.
    rdd::DBCLOSEALL();
  }
}

// 61 three-character names (R01…R61), more than one page holds, so the listing has a page break
// and a second header. Width 20 widens the column beyond the field.
TEST_F(DbfPrtTest, ASecondPageHasItsOwnHeader) {
  std::vector<std::vector<Value>> records;
  for (int n = 1; n <= 61; ++n) {
    records.push_back({Value((n < 10 ? "R0" : "R") + std::to_string(n))});
  }
  Open(CreateTable("P.DBF", {{"NAME", 'C', 3, 0}}, records));
  std::vector<PrintFieldRow> rows = FieldRows();
  rows[0].printOrder = 1;
  rows[0].width = 20;
  EXPECT_EQ(List(rows, "P.DBF"), Expected("pages.prn"));
}

// Esc is queued before STAMPA runs, so the first check for a key stops the listing. Enter answers
// the INTERRUZIONE alert. The expected file holds what was written up to that record.
TEST_F(DbfPrtTest, EscStopsTheListingAtTheRecordInHand) {
  Open(Fixture());
  std::vector<PrintFieldRow> rows = FieldRows();
  PrintOrder(rows, {"NAME"});
  lib::prt::SETDEV("OUT");
  rt::term::SetLastKey(0);
  term_->FeedKey(key::kEsc);
  term_->FeedKey(key::kEnter);  // the INTERRUZIONE alert
  EXPECT_TRUE(STAMPA(rows, "T.DBF"));
  EXPECT_EQ(dir_.ReadFile("OUT.PRN"), Expected("interrupted.prn"));
  EXPECT_TRUE(WasShown("INTERRUZIONE"));
  // Once stopped, printing is switched off again.
  EXPECT_FALSE(rt::base::settings().printer);
}

TEST_F(DbfPrtTest, AListingOnAQueueReachesLp) {
  rt::os::StandInPrograms programs;
  programs.AddLp();
  rt::os::ScopedEnvironment path("PATH", programs.Path() + ":/usr/bin:/bin");
  rt::os::ScopedEnvironment setting("TAVIX_LPT1", "queue:HP");
  Open(Fixture());
  std::vector<PrintFieldRow> rows = FieldRows();
  PrintOrder(rows, {"NAME", "IMPORTO", "DT", "OK", "CITTA"});
  Type({key::kEnter});  // "Inviato alla coda HP"
  List(rows, "T.DBF", "LPT1");
  EXPECT_EQ(programs.Read("lp.args"), "-d\nHP\n-o\nraw\n");
  EXPECT_EQ(programs.Read("lp.input"), Expected("all.prn"));
  EXPECT_TRUE(WasShown("Stampa su:LPT1"));
}

// With no catalogue, the directory list is used. Enter picks printer 1, F10 picks the only table,
// and F10 leaves the sort dialog empty (record order). Right Right, '1' and Enter give NAME
// position 1, and F10 prints.
TEST_F(DbfPrtTest, FromTheMenuThroughTheDialogsToAPrintFile) {
  Fixture();
  rdd::DBCLOSEALL();
  // Printer 1 (OUT##.PRN); the only table; no index: the sort dialog left without fields;
  // the field dialog: NAME printed; F10.
  Type({key::kEnter, key::kF10, key::kF10, key::kRight, key::kRight, '1', key::kEnter, key::kF10});
  DBF_PRT();
  EXPECT_TRUE(AllKeysRead());
  const std::string listing = dir_.ReadFile("OUT.PRN");
  // Each row ends in CR LF, and NAME is padded to its width of 8.
  EXPECT_NE(listing.find("\r\nROSSI   \r\nbianchi "), std::string::npos) << listing;
  EXPECT_EQ(rdd::ALIAS(), "");
  EXPECT_FALSE(std::filesystem::exists(dir_.Child("$$ntx.ntx")));
  EXPECT_TRUE(WasShown("SCELTA STAMPANTE"));
  EXPECT_TRUE(WasShown("Seleziona DataBase"));
  EXPECT_TRUE(WasShown("Seleziona Campi per Indice di Stampa"));
  EXPECT_TRUE(WasShown("Definisce Filtri di Stampa"));

  // The next listing of the same run goes to OUT1.PRN.
  Type({key::kEnter, key::kF10, key::kF10, key::kRight, key::kRight, '1', key::kEnter, key::kF10});
  // The same keys again; the listing goes to the next numbered file with identical content.
  DBF_PRT();
  EXPECT_EQ(dir_.ReadFile("OUT1.PRN"), listing);
}

TEST_F(DbfPrtTest, TheCatalogueNamesTheTableAndItsIndex) {
  const std::string table = Fixture();
  Open(table);
  rdd::DBCREATEINDEX("TNAME.NTX", "UPPER(NAME)");
  rdd::DBCLOSEALL();
  // Two catalogue entries: NONE names a table that does not exist; T names the index TNAME, which
  // exists.
  CreateTable(
      "ANAARC.DBF", {{"FILE", 'C', 8, 0}, {"INDICE", 'C', 8, 0}, {"DESC", 'C', 20, 0}},
      {{Value("NONE"), Value(""), Value("manca")}, {Value("T"), Value("TNAME"), Value("clienti")}});
  // The first entry names a table that does not exist: told, nothing printed.
  Type({key::kEnter, key::kF10, key::kEnter});
  // Enter picks printer 1, F10 picks the first entry, and Enter acknowledges the message.
  DBF_PRT();
  EXPECT_TRUE(WasShown("Il file selezionato non esiste"));
  EXPECT_FALSE(std::filesystem::exists(dir_.Child("OUT.PRN")));
  // The second: T.DBF in the order of TNAME.NTX, NAME and CITTA printed.
  Type({key::kEnter, key::kDown, key::kF10, key::kRight, key::kRight, '1', key::kEnter, key::kDown,
        key::kDown, key::kDown, key::kDown, '2', key::kEnter, key::kF10});
  // The listing equals the ntx case, which printed through TNAME.NTX, so the catalogue's index
  // gives the order.
  DBF_PRT();
  EXPECT_TRUE(WasShown("SELEZIONA DBF DA STAMPARE"));
  EXPECT_EQ(dir_.ReadFile("OUT.PRN"), Expected("ntx.prn"));
  EXPECT_EQ(rdd::ALIAS(), "");
}

TEST_F(DbfPrtTest, F8InTheBrowserComesBackOnTheSameRecordAndOrder) {
  Open(Fixture());
  // TN is T plus one character, so NTX_ALL attaches it.
  rdd::DBCREATEINDEX("TN.NTX", "UPPER(NAME)");
  rdd::DBCLOSEALL();
  Open(dir_.Child("T.DBF"));
  DBFSEL("T.DBF");
  NTX_ALL();
  // The browser in the order of TN.NTX; the third record of that order is record 4 (ABCD).
  // F8: printer 1, the table, order 1 (TN.NTX), NAME printed; then back in the browser.
  Type({key::kDown, key::kDown, key::kF8, key::kEnter, key::kF10, key::kDown, key::kEnter,
        key::kRight, key::kRight, '1', key::kEnter, key::kF10, key::kEsc});
  // Keys: two rows down, F8, printer 1, the table, Down and Enter for order 1 (record order is
  // listed first), NAME printed, F10, then Esc leaves the browser.
  LIST_TB();
  EXPECT_TRUE(AllKeysRead());
  EXPECT_EQ(rdd::ALIAS(), "T");
  // In UPPER(NAME) order the leading blank sorts first: " abc", "ABC", "ABCD". So the third row is
  // record 4.
  EXPECT_EQ(rdd::RECNO(), 4);
  EXPECT_EQ(ControllingOrder(), 1);
  EXPECT_EQ(NTXNUM(), 1);
  EXPECT_EQ(NTXFILENAME(1), "TN");
  const std::string listing = dir_.ReadFile("OUT.PRN");
  EXPECT_NE(listing.find("\r\n abc    \r\nABC     \r\nABCD    \r\n"), std::string::npos) << listing;
  // The browser's last screen shows the highlighted row of ABCD again.
  const auto& last = tones_->turns.back();
  EXPECT_GE(last.Find("ABCD"), 0);
  // The title shows the selected table and the count of attached indexes.
  EXPECT_GE(last.Find("DBF:T.DBF .ntx: 1"), 0);
}

}  // namespace
}  // namespace tavix::app
