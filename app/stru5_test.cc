// The dictionary command on a real directory: what it takes and writes, a second run, and
// the refusals that leave FILE.DBF and FILE.PRG as they were.
#include "app/stru5.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands_testutil.h"
#include "rt/dict/structure_dictionary.h"
#include "rt/os/file.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/keys.h"

namespace tavix::app {
namespace {

namespace key = rt::term::key;
namespace rdd = rt::rdd;
namespace dict = rt::dict;
using rt::base::Value;

class Stru5Test : public CommandTest {
 protected:
  bool Run(std::initializer_list<int> keys) {
    Type(keys);
    const bool done = STRU5();
    EXPECT_TRUE(AllKeysRead());
    return done;
  }
  // CLIENTI.DBF with a memo field, one record and the index CLIENTI1 on UPPER(NAME).
  void Clienti() {
    CreateTable("CLIENTI.DBF", {{"NAME", 'C', 10, 0}, {"SALDO", 'N', 8, 2}, {"NOTE", 'M', 10, 0}},
                {{Value("ROSSI"), Value::Dbl(12.5, 2), Value("testo")}});
    Open(dir_.Child("CLIENTI.DBF"));
    rdd::DBCREATEINDEX("CLIENTI1", "UPPER(NAME)");
    rdd::DBCLOSEALL();
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Child(""))) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  // The dictionary's records, "DBF_NAME|FIELD_NR|FIELD_NAME|TYPE|LEN|DEC".
  static std::vector<std::string> Dictionary() {
    std::vector<std::string> out;
    EXPECT_TRUE(rdd::DBUSEAREA(true, "", "FILE.DBF", "FILE", true));
    for (rdd::DBGOTOP(); !rdd::EOF_(); rdd::DBSKIP()) {
      std::string line;
      for (int i = 1; i <= 6; ++i) {
        const Value v = rdd::FIELDGET(i);
        line += (v.IsNumber() ? std::to_string(v.number().i) : v.text()) + (i < 6 ? "|" : "");
      }
      out.push_back(line);
    }
    rdd::DBCLOSEAREA();
    return out;
  }
  // The source without the two lines that carry the time of the run.
  std::string SourceWithoutStamp() const {
    std::string text = dir_.ReadFile("file.prg");
    for (const char* head : {"\r\nreturn \"", "\r\nreturn 2"}) {
      const size_t at = text.find(head);
      EXPECT_NE(at, std::string::npos);
      text.erase(at, text.find("\r\n", at + 2) - at);
    }
    return text;
  }
};

TEST_F(Stru5Test, WritesTheDictionaryAndTheSourceOfTheTablesTaken) {
  Clienti();
  CreateTable("ARTICOLI.DBF", {{"COD", 'C', 5, 0}}, {});
  CreateTable("_TEMP.DBF", {{"A", 'C', 1, 0}}, {});
  std::filesystem::copy_file(dir_.Child("ARTICOLI.DBF"), dir_.Child(".nascosto.dbf"));
  dir_.WriteFile("note.txt", "x");

  EXPECT_TRUE(Run({'S', key::kEnter}));  // "Si", then the "Create:" alert
  EXPECT_TRUE(WasShown("Create: FILE.DBF"));
  const std::vector<std::string> expected = {
      "ARTICOLI.DBF |1|COD       |C|5|0",
      "CLIENTI.DBF  |1|NAME      |C|10|0",
      "CLIENTI.DBF  |2|SALDO     |N|8|2",
      "CLIENTI.DBF  |3|NOTE      |M|10|0",
  };
  EXPECT_EQ(Dictionary(), expected);
  const std::string source = dir_.ReadFile("file.prg");
  EXPECT_NE(source.find("\r\nlocal ar:={}\r\n\taadd(ar,\"ARTICOLI.DBF\")\r\n"
                        "\taadd(ar,\"CLIENTI.DBF\")\r\nreturn ar\r\n"),
            std::string::npos);
  EXPECT_NE(source.find("\r\n\t\t\t*           CLIENTI1.ntx  index on:  UPPER(NAME)\r\n"),
            std::string::npos);
  EXPECT_NE(source.find("\r\n\t\t\t* index on: articoli?.ntx\r\n\t\t\t*\r\n\r\n"),
            std::string::npos);  // no index file: no index line
  EXPECT_TRUE(source.ends_with("\r\n* eof autocode by stru5\x1a"));
  EXPECT_EQ(rdd::SELECT(), 1);  // every table closed again
  EXPECT_FALSE(rdd::USED());

  // Again: no "Create:", the same dictionary, the same source but for the time of the run.
  const std::string first = SourceWithoutStamp();
  tones_->frames.clear();
  EXPECT_TRUE(Run({'S'}));
  EXPECT_FALSE(WasShown("Create: FILE.DBF"));
  EXPECT_EQ(Dictionary(), expected);
  EXPECT_EQ(SourceWithoutStamp(), first);
}

TEST_F(Stru5Test, RefusalsNameTheFileAndLeaveThePairAsItWas) {
  constexpr int kLateEnter = -100000;
  const dict::DictionaryRecord old{"OLD.DBF", 1, "F", 'C', 5, 0};
  const std::string dictionary = dict::EncodeDictionary(dict::DBFMAKE(), {&old, 1}, {2020, 1, 1});
  auto other = rdd::MakeFields(std::vector<rdd::FieldSpec>{{"DBF_NAME", 'C', 13, 0}}, "X");
  ASSERT_TRUE(other.ok());
  const std::string other_table =
      dict::EncodeDictionary(rdd::NewHeader(*other, 2020, 1, 1), {}, {2020, 1, 1});
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool tables;                 // CLIENTI.DBF is in the directory
    std::string dbf;             // FILE.DBF before the run
    const char* held_elsewhere;  // a file another station holds
    rt::os::Share share;
    const char* alert;  // what the operator is told ("" nothing)
  };
  const Case cases[] = {
      {"declined", {'N'}, true, dictionary, nullptr, {}, ""},
      {"question left", {key::kEsc}, true, dictionary, nullptr, {}, ""},
      {"no table", {'S', key::kEnter}, false, dictionary, nullptr, {}, "no file. By!"},
      {"another structure",
       {'S', key::kEnter},
       true,
       other_table,
       nullptr,
       {},
       "INTERRUZIONE: esiste FILE.DBF con altra struttura"},
      {"dictionary open elsewhere",
       {'S', key::kEnter},
       true,
       dictionary,
       "FILE.DBF",
       rt::os::Share::kShared,
       "INTERRUZIONE: FILE.DBF in uso su un'altra stazione;"
       "FILE.DBF e FILE.PRG non sono stati modificati"},
      {"table held exclusively elsewhere",
       {'S', kLateEnter},
       true,
       dictionary,
       "CLIENTI.DBF",
       rt::os::Share::kExclusive,
       "Impossibile aprire CLIENTI.DBF;in uso esclusivo su un'altra stazione;"
       "FILE.DBF e FILE.PRG non sono stati modificati"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Files()) {
      std::filesystem::remove(dir_.Child(name));
    }
    CreateTable("_SOLO.DBF", {{"A", 'C', 1, 0}}, {});
    if (c.tables) {
      Clienti();
    }
    dir_.WriteFile("FILE.DBF", c.dbf);
    dir_.WriteFile("FILE.PRG", "old source");
    const std::set<std::string> before = Files();
    std::unique_ptr<rt::os::File> held;
    if (c.held_elsewhere != nullptr) {
      held = rt::os::DefaultFileSystem()
                 .Open(c.held_elsewhere, {.access = rt::os::Access::kReadOnly, .share = c.share})
                 .value();
    }
    tones_->frames.clear();
    for (int k : c.keys) {
      // A key typed while the open is retried would end a retry's wait: this one comes after.
      term_->FeedKey(k == kLateEnter ? key::kEnter : k, -1, -1, k == kLateEnter ? 10000 : 10);
    }
    EXPECT_FALSE(STRU5());
    EXPECT_TRUE(AllKeysRead());
    held.reset();
    // The alert's lines (";" separates them).
    for (std::string_view rest = c.alert; !rest.empty();) {
      const std::string_view line = rest.substr(0, rest.find(';'));
      EXPECT_TRUE(WasShown(line)) << line;
      rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    }
    EXPECT_FALSE(WasShown("Create:"));
    EXPECT_EQ(dir_.ReadFile("FILE.DBF"), c.dbf);
    EXPECT_EQ(dir_.ReadFile("FILE.PRG"), "old source");
    EXPECT_EQ(Files(), before);
  }
}

}  // namespace
}  // namespace tavix::app
