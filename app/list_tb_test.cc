// The record browser and its commands, driven as an operator drives them: keys into LIST_TB,
// then the table read back.
#include "app/list_tb.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "app/commands_testutil.h"
#include "app/error_handler.h"
#include "app/ntx_select.h"
#include "app/program_functions.h"
#include "rt/base/text.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/table_functions.h"
#include "rt/term/keys.h"

namespace tavix::app {
namespace {

namespace key = rt::term::key;
namespace rdd = rt::rdd;
using rt::base::Value;

class ListTbTest : public CommandTest {
 protected:
  // T.DBF of `n` numbered records (NAME "R<i>", NUM i), open shared and selected.
  void Table(int n) {
    Open(NumberedTable("T.DBF", n));
    DBFSEL("T.DBF");
  }
  // A new table `name`.DBF of `n` numbered records, open shared and selected alone: every
  // other table closed, no index listed.
  void FreshTable(const std::string& name, int n) {
    rdd::DBCLOSEALL();
    NTXSEL();
    Open(NumberedTable(name + ".DBF", n));
    DBFSEL(name + ".DBF");
  }
  // Runs the browser over the keys typed (they must end it).
  bool Browse(std::initializer_list<int> keys) {
    Type(keys);
    return LIST_TB();
  }
  std::string Name(int64_t recno) {
    rdd::DBGOTO(recno);
    return rt::base::RTRIM(rdd::FIELDGET(1).text());
  }
  bool Deleted(int64_t recno) {
    rdd::DBGOTO(recno);
    return rdd::DELETED();
  }
  // The first screen the operator saw showing `text`, or the last one.
  const lib::testutil::WaitRecorder::Frame& Turn(std::string_view text) {
    for (const auto& f : tones_->turns) {
      if (f.Find(text) >= 0) {
        return f;
      }
    }
    return tones_->turns.back();
  }
};

TEST_F(ListTbTest, ShowsTheStatusColumnsAndEveryField) {
  Open(CreateTable("CLIENTI.DBF", {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}, {"OK", 'L', 1, 0}},
                   {{Value("ROSSI"), Value("una nota"), Value(true)}, {Value("BIANCHI")}}));
  DBFSEL("CLIENTI.DBF");
  rdd::DBGOTO(2);
  rdd::RLOCK();
  rdd::DBDELETE();
  rdd::DBUNLOCK();
  EXPECT_FALSE(Browse({key::kEsc}));
  const auto& f = tones_->turns.front();
  EXPECT_GE(f.Find("DBF:CLIENTI.DBF .ntx: 0"), 0);
  EXPECT_GE(f.Find("F10=Exit F2=Ins F3=Del AltF3=Blk F4=Find F5=Pak AltF5=Zap F6=Str F7=? "
                   "F8=Prt F9=Ord F12=RunCmd"),
            0);
  const int heads = f.Find("Recno");
  ASSERT_GE(heads, 0);
  const std::string& h = f.rows[static_cast<size_t>(heads)];
  EXPECT_LT(h.find("Recno"), h.find("Del"));
  EXPECT_LT(h.find("Lck"), h.find("NAME"));
  EXPECT_LT(h.find("NOTE"), h.find("OK"));
  const std::string& r1 = f.rows[static_cast<size_t>(f.Find("ROSSI"))];
  EXPECT_NE(r1.find("      1"), std::string::npos) << r1;
  EXPECT_NE(r1.find("Si"), std::string::npos) << r1;  // a memo with text
  EXPECT_EQ(r1.find("Delete"), std::string::npos) << r1;
  const std::string& r2 = f.rows[static_cast<size_t>(f.Find("BIANCHI"))];
  EXPECT_NE(r2.find("Delete"), std::string::npos) << r2;
  EXPECT_EQ(r2.find("Si"), std::string::npos) << r2;
  EXPECT_GE(f.Find("Nr\xC2\xB0"), 0);  // the footings

  // F10 leaves with true; a memo cell refuses editing with a tone.
  tones_->frequencies.clear();
  EXPECT_TRUE(Browse({key::kRight, key::kRight, key::kRight, key::kRight, key::kEnter, key::kF10}));
  EXPECT_EQ(tones_->Count(1400), 1);
}

TEST_F(ListTbTest, EditedCellIsStoredAndTheLockReleased) {
  Table(3);
  Browse({key::kDown, key::kRight, key::kRight, key::kRight, 'X', 'Y', key::kEnter, key::kEsc});
  EXPECT_EQ(Name(2), "XY");
  EXPECT_TRUE(rdd::DBRLOCKLIST().empty());
  auto child = StartChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Ask("open t " + dir_.Child("T.DBF")), "ok");
  EXPECT_EQ(child->Ask(lib::testutil::RecordLockCommand("t", 2)), "ok");
}

TEST_F(ListTbTest, AppendDeleteRecallAndBlank) {
  Table(3);
  // F2 appends a blank record; F3 twice on record 1 deletes (one beep) and recalls it.
  Browse({key::kF2, key::kCtrlPgUp, key::kF3, key::kF3, key::kEsc});
  EXPECT_EQ(rdd::LASTREC(), 4);
  EXPECT_EQ(Name(4), "");
  EXPECT_FALSE(Deleted(1));
  EXPECT_EQ(tones_->Count(2000), 1);

  // Alt-F3 on a record that is not deleted; then on a deleted one answered No, then Si: the
  // fields are cleared, the record stays deleted and the highlight moves on.
  Browse({key::AltFunction(3), key::kEnter, key::kF3, key::AltFunction(3), 'N', key::AltFunction(3),
          'S', key::kEsc});
  EXPECT_TRUE(WasShown("ATTIVA SOLO SU RECORD DELETED"));
  EXPECT_TRUE(WasShown("BLANK RECORD"));
  EXPECT_TRUE(Deleted(1));
  EXPECT_EQ(Name(1), "");
  rdd::DBGOTO(1);
  EXPECT_EQ(rdd::FIELDGET(2).number().AsDouble(), 0);
  EXPECT_EQ(Name(2), "R2");
  EXPECT_TRUE(rdd::DBRLOCKLIST().empty());
}

TEST_F(ListTbTest, KeysTypedAheadActOnTheHighlightedRecord) {
  // Keys typed before the grid is repainted interrupt the painting, which leaves the table on
  // the row it painted last; the commands still act on the highlighted record.
  Table(5);
  // F3 twice on the third record deletes and recalls it.
  for (int k : {key::kDown, key::kDown, key::kF3, key::kF3, key::kEsc}) {
    term_->FeedKey(k);
  }
  LIST_TB();
  for (int r = 1; r <= 5; ++r) {
    EXPECT_FALSE(Deleted(r)) << r;
  }
}

TEST_F(ListTbTest, ARecordHeldElsewhereShowsLockAndCannotBeDeleted) {
  Table(3);
  auto child = StartChild();
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->Ask("open t " + dir_.Child("T.DBF")), "ok");
  ASSERT_EQ(child->Ask(lib::testutil::RecordLockCommand("t", 2)), "ok");
  // The lock attempts wait on the keyboard and swallow what is typed meanwhile: the alert's
  // key comes later.
  Type({key::kDown, key::kF3});
  term_->FeedKey(key::kEnter, -1, -1, 5000);
  Type({key::kEsc});
  LIST_TB();
  const auto& f = tones_->turns.front();
  EXPECT_NE(f.rows[static_cast<size_t>(f.Find("R2"))].find("Lock"), std::string::npos);
  EXPECT_EQ(f.rows[static_cast<size_t>(f.Find("R1"))].find("Lock"), std::string::npos);
  EXPECT_TRUE(WasShown("In uso da altro utente"));
  EXPECT_FALSE(Deleted(2));
}

TEST_F(ListTbTest, FindByRecordNumberOrByKeyPrefix) {
  Open(CreateTable("T.DBF", {{"NAME", 'C', 10, 0}},
                   {{Value("ROSSI")}, {Value("VERDI")}, {Value("BIANCHI")}, {Value("VERONESI")}}));
  DBFSEL("T.DBF");
  // No index: the record number typed.
  Browse({key::kF4, '3', key::kEnter, key::kEnter, key::kEsc});
  EXPECT_TRUE(WasShown("Ricerca"));
  EXPECT_EQ(rdd::RECNO(), 3);

  rdd::DBCREATEINDEX("T", "NAME");
  NTX_ALL();
  // With an index: the key edited; Ctrl-Y clears it, "VER" finds VERDI, the first key that
  // begins with it.
  Browse({key::kF4, 25, 'V', 'E', 'R', key::kEnter, key::kEsc});
  EXPECT_EQ(rdd::RECNO(), 2);
  EXPECT_TRUE(WasShown("Val"));
}

// After a command that moves the table the highlight is on the record the command reached,
// and the next command acts on that record: F3 deletes it and no other.
TEST_F(ListTbTest, CommandsThatMoveTheTableLeaveTheHighlightOnTheRecordReached) {
  struct Case {
    const char* what;
    std::vector<std::string> indexes;  // keys of the indexes attached; the last one controls
    std::vector<int> keys;             // the command, then F3
    int64_t deleted;                   // the record F3 must delete
    int64_t records = 60;              // records in the table afterwards
  };
  const std::vector<int> down(10, key::kDown);  // the highlight on screen row 11 first
  auto after_down = [&down](std::initializer_list<int> more) {
    std::vector<int> k = down;
    k.insert(k.end(), more);
    return k;
  };
  const Case cases[] = {
      {"F4 to a record number above the screen row",
       {},
       after_down({key::kF4, 25, '3', key::kEnter, key::kF3}),
       3},
      {"F4 to a key above the screen row",
       {"STRZERO(NUM,3)"},
       after_down({key::kF4, 25, '0', '0', '3', key::kEnter, key::kF3}),
       3},
      {"F2 from the bottom of an indexed table: the blank key sorts first",
       {"STRZERO(NUM,3)"},
       {key::kCtrlPgDn, key::kF2, key::kF3},
       61,
       61},
      {"F9 to an order where the record is near the top",
       {"STRZERO(NUM,3)", "DESCEND(NUM)"},
       {key::kCtrlPgDn, key::kF9, key::kDown, key::kEnter, key::kF3},
       1},
      {"F5 pack (\"NO index\" answered): the table goes to its top",
       {},
       after_down({key::kF5, key::kEnter, 'S', key::kF3}),
       1},
      {"Alt-F5 zap, then F2",
       {"STRZERO(NUM,3)"},
       after_down({key::AltFunction(5), 'S', 'S', key::kF2, key::kF3}),
       1,
       1},
      {"F12 with a command that moves to the top",
       {},
       after_down({key::kF12, 'D', 'B', 'G', 'O', 'T', 'O', 'P', '(', ')', key::kEnter, key::kF3}),
       1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "T" + std::to_string(++n);
    FreshTable(name, 60);
    char letter = 'A';
    for (const std::string& k : c.indexes) {
      rdd::DBCREATEINDEX(name + letter++, k);
    }
    if (!c.indexes.empty()) {
      NTX_ALL();
    }
    for (int k : c.keys) {
      term_->FeedKey(k);
    }
    term_->FeedKey(key::kEsc);
    LIST_TB();
    ASSERT_EQ(rdd::LASTREC(), c.records);
    for (int64_t r = 1; r <= c.records; ++r) {
      EXPECT_EQ(Deleted(r), r == c.deleted) << "record " << r;
    }
  }
}

// A damaged index met while browsing: the operator answers Default once; the index is
// detached for the rest of the browse, which goes on in record order over real records, and
// the title says so. A second, healthy index stays attached.
TEST_F(ListTbTest, ADamagedIndexAnsweredDefaultOnceIsDetached) {
  struct Case {
    const char* what;
    std::function<void(std::string&, uint32_t root)> damage;
  };
  const Case cases[] = {
      {"root page with more keys than fit",
       [](std::string& f, uint32_t root) {
         f[root] = 60;
         f[root + 1] = 0;
       }},
      {"first leaf with more keys than fit",
       [](std::string& f, uint32_t) {
         f[1024] = 60;
         f[1025] = 0;
       }},
      {"root's first child pointing back to it",
       [](std::string& f, uint32_t root) {
         const size_t slot = static_cast<uint8_t>(f[root + 2]) | static_cast<uint8_t>(f[root + 3])
                                                                     << 8;
         for (int b = 0; b < 4; ++b) {
           f[root + slot + b] = static_cast<char>(root >> (8 * b));
         }
       }},
  };
  ERRORSYS();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "D" + std::to_string(++n);
    FreshTable(name, 300);
    rdd::DBCREATEINDEX(name + "A", "NUM");  // healthy
    rdd::DBCREATEINDEX(name + "B", "NAME");
    rdd::ORDLISTCLEAR();
    std::string ntx = dir_.ReadFile(name + "B.ntx");
    const uint32_t root = static_cast<uint8_t>(ntx[4]) | static_cast<uint8_t>(ntx[5]) << 8 |
                          static_cast<uint8_t>(ntx[6]) << 16;
    c.damage(ntx, root);
    dir_.WriteFile(name + "B.ntx", ntx);
    Type({'d'});  // attaching goes to the top of the damaged order: Default
    NTX_ALL();
    ASSERT_EQ(NTXNUM(), 2);
    tones_->frames.clear();
    tones_->turns.clear();
    Type({'d'});  // the browse's first move: Default once
    Type({key::kDown, key::kF3, key::kF2, key::kEsc});
    LIST_TB();
    EXPECT_EQ(TimesShown(*tones_, "DBFNTX/10"), 1);
    EXPECT_EQ(term_->pending_input(), 0u);
    const std::string title = "DBF:" + name + ".DBF .ntx: 1 (" + name + "B.ntx danneggiato)";
    const auto& f = Turn(title);  // the browse's screen after the answer
    ASSERT_GE(f.Find(title), 0);
    for (int r = 1; r <= 40; ++r) {  // record order from the first record
      const int row = f.Find("R" + std::to_string(r) + " ");
      ASSERT_GE(row, 0) << r;
      EXPECT_NE(f.rows[static_cast<size_t>(row)].find(std::to_string(r) + "\xE2\x94\x82"),
                std::string::npos);
    }
    EXPECT_TRUE(Deleted(2));  // F3 on the second row
    EXPECT_FALSE(Deleted(1));
    EXPECT_FALSE(Deleted(3));
    EXPECT_EQ(rdd::LASTREC(), 301);  // F2
    EXPECT_EQ(rdd::ORDCOUNT(), 1);
    EXPECT_EQ(rdd::ORDBAGNAME(Value::Int(1)), name + "A.ntx");
    EXPECT_EQ(NTXFILENAME(1), name + "A");
    // The healthy index took the new record: its blank NUM sorts first, and it holds them all.
    rdd::DBSETORDER(1);
    rdd::DBGOTOP();
    EXPECT_EQ(rdd::RECNO(), 301);
    int keys = 0;
    for (; !rdd::EOF_(); rdd::DBSKIP(1)) {
      ++keys;
    }
    EXPECT_EQ(keys, 301);
  }
}

TEST_F(ListTbTest, OrderListPicksTheBrowseOrder) {
  Table(3);
  rdd::DBCREATEINDEX("T1", "NAME");
  rdd::DBCREATEINDEX("T2", "DESCEND(NUM)");
  NTX_ALL();
  EXPECT_EQ(rdd::INDEXORD(), 2);
  Browse({key::kF9, key::kDown, key::kEnter, key::kEsc});
  const auto& f = Turn("Index Expr");
  EXPECT_GE(f.Find("Recno()"), 0);
  EXPECT_GE(f.Find("DESCEND(NUM)"), 0);
  EXPECT_EQ(rdd::INDEXORD(), 1);
  // The first row ("Recno()") keeps the browse's order, although listing the orders made each
  // one control in turn.
  Browse({key::kF9, key::kEnter, key::kEsc});
  EXPECT_EQ(rdd::INDEXORD(), 1);
  // An order name of ten characters shows whole.
  NTXSEL();
  NTXSEL({"T123456789", "NAME"});
  tones_->turns.clear();
  Browse({key::kF9, key::kEsc, key::kEsc});
  EXPECT_GE(Turn("Index Expr").Find("T123456789 "), 0);
}

TEST_F(ListTbTest, PackAndZapAfterConfirmation) {
  Table(5);
  rdd::DBCREATEINDEX("T", "NAME");
  NTX_ALL();
  for (int r : {2, 4}) {
    rdd::DBGOTO(r);
    rdd::RLOCK();
    rdd::DBDELETE();
  }
  rdd::DBUNLOCK();
  Browse({key::kF5, 'N', key::kEsc});  // "No" changes nothing
  EXPECT_EQ(rdd::LASTREC(), 5);
  Browse({key::kF5, 'S', key::kEsc});
  EXPECT_TRUE(WasShown("Confermi COMPATTAMENTO FILE"));
  EXPECT_EQ(rdd::LASTREC(), 3);
  EXPECT_EQ(NTXNUM(), 1);
  rdd::DBGOTOP();
  EXPECT_EQ(Name(rdd::RECNO()), "R1");
  auto child = StartChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Ask("open t " + dir_.Child("T.DBF")), "err 32");  // held exclusively now

  Browse({key::AltFunction(5), 'S', 'N', key::kEsc});  // the second question answered No
  EXPECT_EQ(rdd::LASTREC(), 3);
  Browse({key::AltFunction(5), 'S', 'S', key::kEsc});
  EXPECT_TRUE(WasShown("Conferma ZAP FILE"));
  EXPECT_EQ(rdd::LASTREC(), 0);
  rdd::DBGOTOP();
  EXPECT_TRUE(rdd::EOF_());
}

TEST_F(ListTbTest, RefusedExclusiveOpenKeepsBrowsingTheSharedTable) {
  Table(3);
  auto child = StartChild();
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->Ask("open t " + dir_.Child("T.DBF")), "ok");
  // Five refused attempts a second apart swallow nothing typed later: the alerts' keys arrive
  // after them.
  term_->FeedKey(key::kF5, -1, -1, 10);
  term_->FeedKey(key::kEnter, -1, -1, 20000);
  Type({key::kEnter, key::kDown, key::kEsc});
  EXPECT_FALSE(LIST_TB());
  EXPECT_TRUE(WasShown("ACCESSO NEGATO AL FILE:T"));
  EXPECT_TRUE(WasShown("IMPOSSIBILE eseguire PACK del file:T"));
  EXPECT_EQ(rdd::ALIAS(), "T");
  EXPECT_EQ(rdd::RECNO(), 2);  // the browse went on over the table
  EXPECT_EQ(rdd::LASTREC(), 3);
}

TEST_F(ListTbTest, TypedCommandRunsOnTheCurrentRecord) {
  Table(2);
  Type({key::kDown, key::kF12});
  TypeText("FIELDPUT(1, \"X\")");
  Type({key::kEnter, key::kEsc});
  LIST_TB();
  EXPECT_TRUE(WasShown("Esegui comando"));
  EXPECT_EQ(Name(2), "X");
}

// Typed commands reach the program's routines; an error the operator lets go (Default) ends
// the command, not the browser, which then acts on the same record; a command that closes the
// table ends the browser.
TEST_F(ListTbTest, TypedCommandsCallTheProgramAndErrorsLetGoKeepTheBrowser) {
  struct Case {
    const char* command;
    std::vector<int> answer;  // keys for what the command shows
    const char* shown;
    bool browser_goes_on;
    const char* name2 = "R2";  // the record's name afterwards
  };
  const Case cases[] = {
      {"ALERT(\"x\")", {key::kEnter}, "x", true},
      {"INFO()", {key::kEnter}, "File info DBF:T", true},
      {"NOSUCHFUNC()", {'d'}, "Undefined function: NOSUCHFUNC", true},
      {"1 +", {'d'}, "Syntax error", true},
      {"FIELDPUT(1, 'A'), BREAK(), FIELDPUT(1, 'B')", {}, "", true, "A"},  // ran to its BREAK
      {"DBCLOSEALL()", {}, "", false},
  };
  rt::rdd::InstallTableFunctions();
  RegisterProgramFunctions();
  ERRORSYS();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    rdd::DBCLOSEALL();
    Table(3);
    tones_->frames.clear();
    Type({key::kDown, key::kF12});
    TypeText(c.command);
    Type({key::kEnter});
    for (int k : c.answer) {
      Type({k});
    }
    if (c.browser_goes_on) {
      Type({key::kF3, key::kEsc});  // F3 deletes the record the command ran on
    }
    LIST_TB();
    EXPECT_EQ(term_->pending_input(), 0u);
    if (*c.shown != '\0') {
      EXPECT_TRUE(WasShown(c.shown));
    }
    if (c.browser_goes_on) {
      EXPECT_FALSE(Deleted(1));
      EXPECT_TRUE(Deleted(2));
      EXPECT_TRUE(rdd::DBRLOCKLIST().empty());
      EXPECT_EQ(Name(2), c.name2);
    } else {
      EXPECT_EQ(rdd::ALIAS(), "");
    }
  }
}

TEST_F(ListTbTest, AFailingTypedCommandReachesTheErrorHandler) {
  Table(1);
  ERRORSYS();
  Type({key::kF12});
  TypeText("NOSUCHFUNC()");
  Type({key::kEnter, 'q', 'x'});
  try {
    LIST_TB();
    ADD_FAILURE() << "the program went on";
  } catch (const QuitCalled& q) {
    EXPECT_EQ(q.code, 1);
  }
  EXPECT_NE(dir_.ReadFile("Error").find("NOSUCHFUNC"), std::string::npos) << dir_.ReadFile("Error");
}

}  // namespace
}  // namespace tavix::app
