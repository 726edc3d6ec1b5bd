// The lock test as an operator runs it, with a second workstation (another process) holding or
// testing record locks.
#include "app/blocchi.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/diag_testutil.h"
#include "app/dispatch.h"
#include "rt/base/text.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/keys.h"

namespace tavix::app {
namespace {

namespace fs = std::filesystem;
namespace key = rt::term::key;
namespace rdd = rt::rdd;
using rt::base::Value;

const std::vector<rdd::FieldSpec> kFields = {{"NUMERO", 'N', 10, 0}, {"STRINGA", 'C', 25, 0}};

class BlocchiTest : public DiagTest {
 protected:
  // The scratch table with `n` records NUMERO i, STRINGA i in 10 digits, and its index.
  void ScratchTable(int n) {
    std::vector<std::vector<Value>> records;
    for (int i = 1; i <= n; ++i) {
      records.push_back({Value::Int(i), Value(std::string(9, '0') + std::to_string(i))});
    }
    CreateTable("_BLKTEST.DBF", kFields, records);
    Open(dir_.Child("_BLKTEST.DBF"), "_BLKTEST");
    rdd::DBCREATEINDEX("_BLKTEST", "_blktest->numero");
    rdd::DBCLOSEALL();
  }
  bool Exists(std::string_view name) const { return fs::exists(dir_.Child(name)); }
  bool AllKeysRead() const { return term_->pending_input() == 0; }
};

// The number window's prompt row showing `n`.
std::string Asking(int n) {
  const std::string digits = std::to_string(n);
  return "numero record da bloccare  " + std::string(10 - digits.size(), ' ') + digits;
}

TEST_F(BlocchiTest, FirstStationCreatesFillsLocksAndRemovesTheFiles) {
  auto child = StartChild();
  ASSERT_NE(child, nullptr);
  // Esc at the third pass of the filling: that pass is the last.
  int fill_polls = 0;
  script_->on_poll = [&] {
    if (script_->Shows("Attendere prego, creazione del database di test") && ++fill_polls == 3) {
      term_->FeedKey(key::kEsc);
    }
  };
  std::string seen_by_child;
  Value numero, stringa;
  int64_t count = 0;
  script_->steps = {
      {"NON ESISTE: creo il file di test _BLKTEST.DBF", {key::kEnter}},
      {"INTERRUZIONE", {key::kEnter}},
      {Asking(10), {key::kEnter}},  // above the record count: the last record
      {"Il Record:         3 e' stato bloccato",
       {key::kEnter},
       [&] {
         seen_by_child = child->Ask("open t " + dir_.Child("_BLKTEST.DBF"));
         seen_by_child += " " + child->Ask(lib::testutil::RecordLockCommand("t", 3));
         count = rdd::RECCOUNT();
         numero = rdd::FIELDGET(1);
         stringa = rdd::FIELDGET(2);
       }},
      {Asking(3), Keys("0\r"), [&] { child->Ask("close t"); }},
  };
  Dispatch(kBlocchi);
  EXPECT_EQ(script_->next, script_->steps.size());
  EXPECT_TRUE(AllKeysRead());
  EXPECT_EQ(seen_by_child, "ok err 33");  // the lock held while the alert showed
  EXPECT_EQ(count, 3);
  EXPECT_EQ(numero.number().AsDouble(), 100000);  // the pass cut short by Esc
  EXPECT_EQ(stringa.text(), "0000100000               ");
  EXPECT_TRUE(WasShown("Attendere prego, creazione del database di test"));
  // The lock loop's lines stay in the window, and the files are gone.
  EXPECT_FALSE(Exists("_BLKTEST.DBF"));
  EXPECT_FALSE(Exists("_BLKTEST.ntx"));
  EXPECT_FALSE(rdd::USED());  // the test's area, now empty, stays selected
}

TEST_F(BlocchiTest, ARecordHeldByAnotherStationIsRefusedAndTheFilesStayForIt) {
  ScratchTable(6);
  auto child = StartChild();
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->Ask("open t " + dir_.Child("_BLKTEST.DBF")), "ok");
  ASSERT_EQ(child->Ask("open x " + dir_.Child("_BLKTEST.ntx")), "ok");
  ASSERT_EQ(child->Ask(lib::testutil::RecordLockCommand("t", 5)), "ok");
  const std::string refused = "IMPOSSIBILE BLOCCARE il Record:         5";
  script_->steps = {
      {Asking(10), Keys("5\r")}, {refused, {key::kEnter}},
      {Asking(5), {key::kEsc}},  // Esc: the same record again
      {refused, {key::kEnter}},  {Asking(5), Keys("-1\r")},
  };
  Dispatch(kBlocchi);
  EXPECT_EQ(script_->next, script_->steps.size());
  EXPECT_TRUE(AllKeysRead());
  EXPECT_FALSE(WasShown("NON ESISTE"));
  EXPECT_FALSE(WasShown("Attendere prego"));  // a table with records is not filled again
  EXPECT_TRUE(WasShown("risulta gi\xC3\xA0 bloccato da un'altra macchina"));
  // The other station still has the table open: the files stay for it to remove.
  EXPECT_TRUE(Exists("_BLKTEST.DBF"));
  EXPECT_TRUE(Exists("_BLKTEST.ntx"));
}

TEST_F(BlocchiTest, AnIndexThatCannotBeBuiltEndsTheTest) {
  std::vector<std::vector<Value>> none;
  CreateTable("_BLKTEST.DBF", kFields, none);
  auto child = StartChild();
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->Ask("open t " + dir_.Child("_BLKTEST.DBF")), "ok");
  script_->steps = {
      {"ACCESSO NEGATO AL FILE:", {key::kEnter}},
      {"INTERRUZIONE: impossibile ricostruire gli indici", {key::kEnter}},
      {"Impossibile ricostruire indice", {key::kEnter}},
  };
  Dispatch(kBlocchi);
  EXPECT_EQ(script_->next, script_->steps.size());
  EXPECT_TRUE(AllKeysRead());
  EXPECT_FALSE(WasShown("numero record da bloccare"));
  EXPECT_FALSE(WasShown("Attendere prego"));
  EXPECT_TRUE(Exists("_BLKTEST.DBF"));  // held by the other station
}

TEST_F(BlocchiTest, FilesOfTheSameNameThatAreNotTheTestsAreLeftAlone) {
  struct Case {
    const char* name;
    const char* bytes;  // nullptr: a table of another structure
  };
  const Case cases[] = {
      {"_BLKTEST.DBF", nullptr}, {"_BLKTEST.DBF", "appunti"}, {"_BLKTEST.NTX", "non un indice"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.bytes ? c.bytes : " table"));
    if (c.bytes == nullptr) {
      std::vector<std::vector<Value>> one = {{Value("x")}};
      CreateTable(c.name, {{"NOME", 'C', 10, 0}}, one);
    } else {
      dir_.WriteFile(c.name, c.bytes);
    }
    const std::string before = dir_.ReadFile(c.name);
    script_->next = 0;
    script_->steps = {{std::string(c.name) + " non e' un file di test", {key::kEnter}}};
    Dispatch(kBlocchi);
    EXPECT_EQ(script_->next, 1u);
    EXPECT_TRUE(AllKeysRead());
    EXPECT_EQ(dir_.ReadFile(c.name), before);
    EXPECT_FALSE(WasShown("numero record da bloccare"));
    fs::remove(dir_.Child(c.name));
  }
}

}  // namespace
}  // namespace tavix::app
