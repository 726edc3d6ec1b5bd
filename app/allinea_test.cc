// The alignment command over a real directory: the question, the window's lines, the alerts
// for a table in use and for index files set aside, and the files it leaves.
#include "app/allinea.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands_testutil.h"
#include "rt/dict/structure_dictionary.h"
#include "rt/os/file.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/keys.h"

namespace tavix::app {
namespace {

namespace dict = rt::dict;
namespace key = rt::term::key;
namespace rdd = rt::rdd;
using rt::base::Value;

class AllineaTest : public CommandTest {
 protected:
  // CLIENTI.DBF NAME C(10), SALDO N(8,2), NOTE M with two records (the second deleted) and
  // the indexes CLIENTI1 on UPPER(NAME) and CLIENTI2 on STR(SALDO,8,2); FILE.DBF records it
  // as NAME C(20), NOTE M.
  void Directory() {
    CreateTable("CLIENTI.DBF", {{"NAME", 'C', 10, 0}, {"SALDO", 'N', 8, 2}, {"NOTE", 'M', 10, 0}},
                {{Value("ROSSI"), Value::Dbl(12.5, 2), Value("testo")},
                 {Value("BIANCHI"), Value::Dbl(1, 2), Value("altro")}});
    ASSERT_TRUE(rdd::DBUSEAREA(true, "", dir_.Child("CLIENTI.DBF"), "CLIENTI", false));
    rdd::DBGOTO(2);
    rdd::DBDELETE();
    rdd::DBCREATEINDEX("CLIENTI1.NTX", "UPPER(NAME)");
    rdd::DBCREATEINDEX("CLIENTI2.NTX", "STR(SALDO,8,2)");
    rdd::DBCLOSEALL();
    const std::vector<dict::DictionaryRecord> records = {
        {"CLIENTI.DBF", 1, "NAME", 'C', 20, 0},
        {"CLIENTI.DBF", 2, "NOTE", 'M', 10, 0},
    };
    dir_.WriteFile("FILE.DBF", dict::EncodeDictionary(dict::DBFMAKE(), records, {2026, 1, 2}));
  }
};

TEST_F(AllineaTest, AlignsShowingEachRecordAndNamesTheIndexesSetAside) {
  Directory();
  const std::string before = dir_.ReadFile("CLIENTI.DBF");
  Type({'N'});
  EXPECT_FALSE(ALLINEA({.pause = false}));
  EXPECT_EQ(dir_.ReadFile("CLIENTI.DBF"), before);

  Type({'S', key::kEnter});
  EXPECT_TRUE(ALLINEA({.pause = false}));
  EXPECT_TRUE(AllKeysRead());
  for (const char* shown :
       {"Log su FILE.ERR", "AGGIORNA:CLIENTI.DBF", "*** TEST CLIENTI ***",
        "add: CLIENTI->         1", "Skip:CLIENTI->         2",
        "Indici di CLIENTI.DBF non ricostruiti:", "CLIENTI2.NTX -> CLIENTI2.NBK"}) {
    EXPECT_TRUE(WasShown(shown)) << shown;
  }
  EXPECT_EQ(dir_.ReadFile("CLIENTI.BAK"), before);
  EXPECT_FALSE(dir_.ReadFile("CLIENTI2.NBK").empty());
  EXPECT_FALSE(rdd::USED());
  Open(dir_.Child("CLIENTI.DBF"));
  EXPECT_EQ(rdd::FCOUNT(), 2);
  EXPECT_EQ(rdd::LASTREC(), 1);
  EXPECT_EQ(rdd::FIELDGET(2).text(), "testo");
  rdd::DBCLOSEALL();

  // Aligned now: the next run waits its second after the test line and touches nothing.
  const std::string aligned = dir_.ReadFile("CLIENTI.DBF");
  Type({'S'});
  EXPECT_TRUE(ALLINEA());
  EXPECT_TRUE(WasShown("Attendi"));
  EXPECT_EQ(dir_.ReadFile("CLIENTI.DBF"), aligned);
}

TEST_F(AllineaTest, ATableInUseElsewhereIsNamedAndLeftAsItWas) {
  Directory();
  const std::string before = dir_.ReadFile("CLIENTI.DBF");
  std::unique_ptr<rt::os::File> held =
      rt::os::DefaultFileSystem()
          .Open(dir_.Child("CLIENTI.DBF"), {.access = rt::os::Access::kReadOnly})
          .value();
  Type({'S', key::kEnter});
  EXPECT_TRUE(ALLINEA({.pause = false}));
  EXPECT_TRUE(AllKeysRead());
  EXPECT_TRUE(WasShown("CLIENTI.DBF: in uso su un'altra stazione"));
  held.reset();
  EXPECT_EQ(dir_.ReadFile("CLIENTI.DBF"), before);
  EXPECT_TRUE(dir_.ReadFile("CLIENTI.BAK").empty());
}

}  // namespace
}  // namespace tavix::app
