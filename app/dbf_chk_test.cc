// The structure comparison over a real directory: the window's lines and FILE.ERR, which keeps
// every run; no dictionary, no log.
#include "app/dbf_chk.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands_testutil.h"
#include "rt/dict/structure_compare.h"
#include "rt/dict/structure_dictionary.h"
#include "rt/os/clock.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/keys.h"

namespace tavix::app {
namespace {

namespace dict = rt::dict;
namespace key = rt::term::key;
namespace rdd = rt::rdd;

// The fixture's dictionary yields one widened field and one missing table, so both kinds of
// difference line appear.
class DbfChkTest : public CommandTest {
 protected:
  // FILE.DBF recording CLIENTI.DBF as NAME C(30), SALDO N(8,2) and ARTICOLI.DBF as COD C(5),
  // and the two tables: CLIENTI with NAME widened to 40, ARTICOLI missing.
  void Directory() {
    // Each record holds the table, field position, field name, type, length and decimals;
    // CLIENTI's two records are contiguous, so they are compared as one table.
    const std::vector<dict::DictionaryRecord> records = {
        {"CLIENTI.DBF", 1, "NAME", 'C', 30, 0},
        {"CLIENTI.DBF", 2, "SALDO", 'N', 8, 2},
        {"ARTICOLI.DBF", 1, "COD", 'C', 5, 0},
    };
    dir_.WriteFile("FILE.DBF", dict::EncodeDictionary(dict::DBFMAKE(), records, {2026, 1, 2}));
    // ARTICOLI.DBF is never created, so its comparison gives the missing-table line.
    CreateTable("CLIENTI.DBF", {{"NAME", 'C', 40, 0}, {"SALDO", 'N', 8, 2}}, {});
  }
  // Each line ends in CR LF, as the expected FILE.ERR content is built.
  static std::string Log(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
      out += l + "\r\n";
    }
    return out;
  }
};

TEST_F(DbfChkTest, ShowsAndLogsEachDifferenceAndKeepsEveryRun) {
  Directory();
  const std::vector<std::string> head = dict::LogHead(rt::os::Today());
  // The table headers splice the name into the 43-byte rule: 24 + 11 + 8 for CLIENTI.DBF, and 14 +
  // 12 + 17 for ARTICOLI.DBF.
  const std::string rule(43, '\xF0');
  const std::vector<std::string> lines = {
      rule.substr(0, 24) + "CLIENTI.DBF" + rule.substr(35),
      "da file.dbf      --->   da struttura dbf   ",
      rule,
      "NAME       C  30  0     NAME       C  40  0",
      std::string(43, '-'),
      rule.substr(0, 14) + "ARTICOLI.DBF" + rule.substr(26),
      "da file.dbf      --->   da struttura dbf   ",
      rule,
      "ARTICOLI.DBF \xB1...." + std::string(25, ' '),
  };
  std::vector<std::string> once = head;
  once.insert(once.end(), lines.begin(), lines.end());
  // In the log, the ten characters from index 13 of the last line become "Non esiste".
  once.back().replace(13, 10, "Non esiste");

  // One Enter answers the final key wait.
  Type({key::kEnter});
  EXPECT_TRUE(DBF_CHK());
  EXPECT_TRUE(AllKeysRead());
  EXPECT_EQ(dir_.ReadFile("FILE.ERR"), Log(once));
  EXPECT_TRUE(WasShown("NAME       C  30  0     NAME       C  40  0"));
  EXPECT_TRUE(WasShown("Premere un tasto"));
  // No work area is left open after the run.
  EXPECT_FALSE(rdd::USED());

  Type({key::kEnter});
  EXPECT_TRUE(DBF_CHK());
  // A second run with the same directory must double the log exactly.
  EXPECT_EQ(dir_.ReadFile("FILE.ERR"), Log(once) + Log(once));  // appended, never replaced
}

TEST_F(DbfChkTest, WithoutADictionaryNothingIsLogged) {
  CreateTable("CLIENTI.DBF", {{"NAME", 'C', 40, 0}}, {});
  Type({key::kEnter});
  EXPECT_FALSE(DBF_CHK());
  EXPECT_TRUE(WasShown("NO FILE.DBF: Impossibile eseguire il confronto"));
  // The check is that the file was never created, not merely that it is empty.
  EXPECT_FALSE(std::filesystem::exists(dir_.Child("FILE.ERR")));
}

}  // namespace
}  // namespace tavix::app
