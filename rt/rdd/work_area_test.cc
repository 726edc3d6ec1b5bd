// Work areas and the xBase table functions: aliases, opening with its errors, the error
// codes each refusal raises and what the handler's answer does, on an in-memory disk.
#include "rt/rdd/work_area.h"

#include <gtest/gtest.h>

#include <functional>

#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/os/memory_fs.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/rdd_testutil.h"

namespace tavix::rt::rdd {
namespace {

using base::ErrorObject;
using base::Value;

// Installs an error block that records every error and answers with `answer(error)`.
class ErrorCatcher {
 public:
  using Answer = std::function<Value(const ErrorObject&)>;
  // Every error is copied into `errors` before the answer is given; by default the answer is
  // false, which in these tests makes the failed call return its failure result.
  explicit ErrorCatcher(Answer answer = [](const ErrorObject&) { return Value(false); }) {
    answer_ = std::move(answer);
    // The previous block is kept so the destructor can restore it; the block captures `this`, so
    // the catcher must outlive the calls it watches.
    previous_ = base::SetErrorBlock(Value(base::MakeBlock([this](std::span<const Value> args) {
      // Relies on the runtime passing the ErrorObject as the block's first argument.
      const auto& e = static_cast<const ErrorObject&>(*args[0].object());
      errors.push_back(e);
      return answer_(e);
    })));
  }
  ~ErrorCatcher() { base::SetErrorBlock(previous_); }
  // "gen subsystem/sub os operation retry default" of error i.
  std::string Summary(size_t i = 0) const {
    if (i >= errors.size()) {
      return "(no error)";
    }
    const ErrorObject& e = errors[i];
    // For example "17 DBCMD/1010 os 0 \"1TST\" -D" reads as general code 17, subsystem DBCMD,
    // subcode 1010, OS code 0, operation "1TST", no retry, default allowed.
    return std::to_string(e.gen_code) + " " + e.subsystem + "/" + std::to_string(e.sub_code) +
           " os " + std::to_string(e.os_code) + " \"" + e.operation + "\" " +
           (e.can_retry ? "R" : "-") + (e.can_default ? "D" : "-");
  }
  std::vector<ErrorObject> errors;

 private:
  Answer answer_;
  Value previous_;
};

// base::Break throws BreakSignal, which the tests expect, so an error answered with this never
// returns to the failing call.
Value Break(const ErrorObject&) { base::Break(Value("broken")); }

class WorkAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::ResetSettings();
    base::SetNetErr(false);
    // WorkAreas is a process-wide singleton, so the memory disk is swapped in first and DBCLOSEALL
    // clears areas left by earlier tests; each test then starts with area 1 current and every area
    // free.
    previous_fs_ = WorkAreas::Get().SetFileSystem(&fs_);
    DBCLOSEALL();
    ASSERT_TRUE(fs_.MakeDir("DATI").ok());
    ASSERT_TRUE(DbfTable::Create(fs_, "DATI/CLIENTI.DBF", testing::NameAmountFields()).ok());
  }
  void TearDown() override {
    // Tables are closed while the memory disk is still installed, before the previous file system
    // comes back.
    DBCLOSEALL();
    WorkAreas::Get().SetFileSystem(previous_fs_);
    base::ResetSettings();
    base::SetNetErr(false);
  }

  os::MemoryFileSystem fs_;
  os::FileSystem* previous_fs_ = nullptr;
};

TEST(Alias, TakenFromTheFileNameAndChecked) {
  EXPECT_EQ(AliasFromFileName("DATI\\CLIENTI.DBF"), "CLIENTI");
  EXPECT_EQ(AliasFromFileName("c:\\dati\\clienti.dbf"), "CLIENTI");
  EXPECT_EQ(AliasFromFileName("netPerf"), "NETPERF");
  EXPECT_EQ(AliasFromFileName("a.b.c"), "A");
  for (const char* ok : {"CLIENTI", "_BLKTEST", "A1", "x_y"}) {
    EXPECT_TRUE(IsValidAlias(ok)) << ok;
  }
  // "ÀB" fails because its first byte is not an ASCII letter.
  for (const char* bad : {"", "1TST", "A-B", "A B", "ÀB"}) {
    EXPECT_FALSE(IsValidAlias(bad)) << bad;
  }
}

TEST_F(WorkAreaTest, OpensInTheLowestFreeAreaUnderItsAlias) {
  ErrorCatcher catcher;
  // Opening in a new area takes the lowest free one (1), and the alias comes from the file name.
  ASSERT_TRUE(DBUSEAREA(true, "DBFNTX", "DATI\\CLIENTI.DBF"));
  EXPECT_EQ(SELECT(), 1);
  EXPECT_EQ(ALIAS(), "CLIENTI");
  EXPECT_EQ(RDDNAME(), "DBFNTX");
  // The empty driver name still opens the table, and a lower-case path with '/' and no extension
  // reaches the same file, now in area 2.
  ASSERT_TRUE(DBUSEAREA(true, "", "dati/clienti", "second"));
  EXPECT_EQ(SELECT(), 2);
  // Alias lookup is case-insensitive; an unknown alias gives 0.
  EXPECT_EQ(SELECT("Second"), 2);
  EXPECT_EQ(SELECT("nosuch"), 0);
  DBSELECTAREA(1);
  DBCLOSEAREA();
  EXPECT_FALSE(USED());
  // After area 1 is closed, selecting 0 picks it again as the lowest free area.
  DBSELECTAREA(0);
  EXPECT_EQ(SELECT(), 1);  // the lowest free area again
  DBSELECTAREA("SECOND");
  EXPECT_EQ(SELECT(), 2);
  EXPECT_TRUE(catcher.errors.empty());
  DBSELECTAREA(250);
  // False opens in the current area, here 250, rather than picking a free one.
  ASSERT_TRUE(DBUSEAREA(false, "", "DATI\\CLIENTI", "AREA250"));
  EXPECT_EQ(ALIAS(250), "AREA250");
}

TEST_F(WorkAreaTest, AliasErrorsLeaveTheAreaEmpty) {
  ErrorCatcher catcher;
  // An invalid alias raises 17/1010 with the alias as the operation and allows only a default.
  EXPECT_FALSE(DBUSEAREA(true, "", "DATI\\CLIENTI", "1TST"));
  EXPECT_EQ(catcher.Summary(0), "17 DBCMD/1010 os 0 \"1TST\" -D");
  ASSERT_TRUE(DBUSEAREA(true, "", "DATI\\CLIENTI"));
  // The duplicate is found in upper case, so "clienti" clashes with CLIENTI and the operation
  // shows "CLIENTI".
  EXPECT_FALSE(DBUSEAREA(true, "", "DATI\\CLIENTI", "clienti"));
  EXPECT_EQ(catcher.Summary(1), "18 DBCMD/1011 os 0 \"CLIENTI\" -D");
  // The failed open had already moved the selection to free area 2, which is left empty.
  EXPECT_FALSE(USED());
  EXPECT_EQ(SELECT(), 2);
}

TEST_F(WorkAreaTest, MissingTableRaisesAnOpenErrorThatCanRetry) {
  int calls = 0;
  // The answer creates the table and returns true, so the open is retried once and succeeds.
  ErrorCatcher catcher([&](const ErrorObject&) {
    // First answer: create the table and retry; second time there is no error.
    ++calls;
    EXPECT_TRUE(DbfTable::Create(fs_, "NEW", testing::NameAmountFields()).ok());
    return Value(true);
  });
  ASSERT_TRUE(DBUSEAREA(true, "", "NEW"));
  EXPECT_EQ(calls, 1);
  // A missing file reports OS code 2 with both retry and default allowed; the file name is
  // reported with ".dbf" added.
  EXPECT_EQ(catcher.Summary(), "21 DBFNTX/1001 os 2 \"\" RD");
  EXPECT_EQ(catcher.errors[0].filename, "NEW.dbf");
  EXPECT_EQ(catcher.errors[0].tries, 1);
  EXPECT_FALSE(base::NetErr());
}

TEST_F(WorkAreaTest, RefusedOpenSetsNetErrThroughTheBuiltInHandler) {
  // A second station on the same memory disk holds the file exclusively, so this station's open is
  // refused.
  auto other = fs_.NewStation();
  auto held = other->Open("DATI/CLIENTI.DBF", {os::Access::kReadWrite, os::Share::kExclusive,
                                               os::Disposition::kMustExist});
  ASSERT_TRUE(held.ok());
  // With no ErrorCatcher installed, the built-in handler sets NetErr and the open fails without
  // raising further.
  EXPECT_FALSE(DBUSEAREA(true, "", "DATI\\CLIENTI"));  // no error block: the built-in one
  EXPECT_TRUE(base::NetErr());
  EXPECT_FALSE(USED());
  held->reset();
  EXPECT_TRUE(DBUSEAREA(false, "", "DATI\\CLIENTI"));
  EXPECT_FALSE(base::NetErr());  // cleared by the open
}

TEST_F(WorkAreaTest, DamagedHeaderRaisesCorruption) {
  // BAD.DBF has a first byte the reader rejects as a version byte; SHORT.DBF is only two bytes
  // long.
  ASSERT_TRUE(fs_.PutFile("BAD.DBF", std::string("\x8B", 1) + std::string(200, '\0')).ok());
  ASSERT_TRUE(fs_.PutFile("SHORT.DBF", "\x03\x7C").ok());
  ErrorCatcher catcher;
  EXPECT_FALSE(DBUSEAREA(true, "", "BAD.DBF"));
  // The two damaged files raise different codes: 1012 for the version byte and 1010 for the short
  // file.
  EXPECT_FALSE(DBUSEAREA(true, "", "SHORT"));
  EXPECT_EQ(catcher.Summary(0), "32 DBFNTX/1012 os 0 \"\" RD");
  EXPECT_NE(catcher.errors[0].description.find("version byte 0x8B"), std::string::npos);
  EXPECT_EQ(catcher.Summary(1), "23 DBFNTX/1010 os 0 \"\" RD");
  EXPECT_EQ(catcher.errors[1].filename, "SHORT.dbf");
}

TEST_F(WorkAreaTest, FieldStoresRaiseTypeWidthAndLockErrors) {
  ErrorCatcher catcher;
  // In shared mode the appended record is locked by the append itself, as DBRLOCKLIST shows.
  ASSERT_TRUE(DBUSEAREA(true, "", "DATI\\CLIENTI", "", /*shared=*/true));
  DBAPPEND();
  EXPECT_EQ(DBRLOCKLIST(), std::vector<int64_t>{1});
  EXPECT_EQ(FIELDPUT(1, Value("ROSSI")).text(), "ROSSI");
  FIELDPUT(2, Value::Int(1));
  // A text stored into the numeric AMOUNT raises 1020 with the value among the error's args and
  // leaves the field unchanged.
  FIELDPUT(2, Value("x"));
  EXPECT_EQ(catcher.Summary(0), "33 DBFNTX/1020 os 0 \"AMOUNT\" -D");
  EXPECT_EQ(catcher.errors[0].args.list()->items[0].text(), "x");
  EXPECT_EQ(FIELDGET(2).number().AsDouble(), 1.0);  // unchanged
  // A number too wide for the field raises 1021.
  FIELDPUT(2, Value::Int(1000000));
  EXPECT_EQ(catcher.Summary(1), "34 DBFNTX/1021 os 0 \"AMOUNT\" -D");
  DBUNLOCK();
  EXPECT_TRUE(DBRLOCKLIST().empty());
  catcher.errors.clear();
  {
    // Without a record lock, a store raises 1022 with neither retry nor default, so the Break
    // answer is the only way out; DBDELETE is refused the same way.
    ErrorCatcher breaker(Break);
    EXPECT_THROW(FIELDPUT(1, Value("BIANCHI")), base::BreakSignal);
    EXPECT_EQ(breaker.Summary(), "38 DBFNTX/1022 os 0 \"\" --");
    EXPECT_THROW(DBDELETE(), base::BreakSignal);
  }
  ASSERT_TRUE(RLOCK());
  FIELDPUT(1, Value("BIANCHI"));
  DBCOMMIT();
  // A character field reads back padded with blanks to its width.
  EXPECT_EQ(FIELDGET(1).text(), "BIANCHI   ");
  EXPECT_EQ(FIELDNAME(2), "AMOUNT");
  EXPECT_EQ(FIELDPOS("amount"), 2);
  // A field number past the last one gives NIL without raising an error.
  EXPECT_TRUE(FIELDGET(3).IsNil());
  EXPECT_TRUE(catcher.errors.empty());
}

TEST_F(WorkAreaTest, EmptyAreaQueriesAreNeutralAndCommandsRaise) {
  // Area 1 holds no table here, so each query returns a neutral value instead of raising.
  EXPECT_EQ(RECNO(), 0);
  EXPECT_EQ(RECCOUNT(), 0);
  EXPECT_TRUE(EOF_());
  EXPECT_TRUE(BOF_());
  EXPECT_FALSE(DELETED());
  EXPECT_EQ(FCOUNT(), 0);
  EXPECT_EQ(ALIAS(), "");
  EXPECT_TRUE(DBSTRUCT().list()->items.empty());
  ErrorCatcher breaker(Break);
  // Each command raises 35/2001 on the empty area with its own name as the operation; DBPACK_
  // reports itself as "__DBPACK".
  for (auto [name, fn] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"DBGOTOP", [] { DBGOTOP(); }},
           {"DBSKIP", [] { DBSKIP(); }},
           {"DBAPPEND", [] { DBAPPEND(); }},
           {"RLOCK", [] { RLOCK(); }},
           {"__DBPACK", [] { DBPACK_(); }}}) {
    EXPECT_THROW(fn(), base::BreakSignal) << name;
    EXPECT_EQ(breaker.errors.back().operation, name);
    EXPECT_EQ(breaker.errors.back().gen_code, 35);
    EXPECT_EQ(breaker.errors.back().sub_code, 2001);
  }
}

TEST_F(WorkAreaTest, RefusedAppendLockSetsNetErrAndAppendsNothing) {
  ASSERT_TRUE(DBUSEAREA(true, "", "DATI\\CLIENTI", "", /*shared=*/true));
  auto other = fs_.NewStation();
  auto held = DbfTable::Open(*other, "DATI/CLIENTI", {.shared = true});
  ASSERT_TRUE(held.ok());
  // The other station locks the whole file, so this station's append lock is refused.
  ASSERT_TRUE(*(*held)->LockFile());
  // The built-in handler takes the default: NetErr is set and no record is added.
  DBAPPEND();  // the built-in handler takes the default
  EXPECT_TRUE(base::NetErr());
  EXPECT_EQ(LASTREC(), 0);
  {
    ErrorCatcher catcher;
    DBAPPEND();
    // Under a catcher the same refusal shows as 40/1024, with default only.
    EXPECT_EQ(catcher.Summary(), "40 DBFNTX/1024 os 0 \"\" -D");
  }
  ASSERT_TRUE((*held)->Unlock().ok());
  // Once the file lock is released, the append succeeds, clears NetErr and moves to the new
  // record.
  DBAPPEND();
  EXPECT_FALSE(base::NetErr());
  EXPECT_EQ(LASTREC(), 1);
  EXPECT_EQ(RECNO(), 1);
}

TEST_F(WorkAreaTest, PackAndZapNeedExclusiveUse) {
  ASSERT_TRUE(DBUSEAREA(true, "", "DATI\\CLIENTI", "", /*shared=*/true));
  ErrorCatcher breaker(Break);
  // On a shared open, pack raises 37/1023 with neither retry nor default; zap is refused the same
  // way.
  EXPECT_THROW(DBPACK_(), base::BreakSignal);
  EXPECT_EQ(breaker.Summary(), "37 DBFNTX/1023 os 0 \"\" --");
  EXPECT_THROW(DBZAP_(), base::BreakSignal);
}

TEST_F(WorkAreaTest, CreateStructureCopyAndMaintenance) {
  ErrorCatcher catcher;
  Value structure =
      Value::NewList({Value::NewList({Value(" code "), Value("C"), Value::Int(6), Value::Int(0)}),
                      Value::NewList({Value("note"), Value("M"), Value::Int(10), Value::Int(0)})});
  // The field name " code " is stored trimmed and in upper case, and the memo keeps width 10.
  DBCREATE("ART", structure);
  ASSERT_TRUE(DBUSEAREA(true, "", "ART", "", /*shared=*/false));
  Value s = DBSTRUCT();
  ASSERT_EQ(s.list()->items.size(), 2u);
  EXPECT_EQ(s.list()->items[0].list()->items[0].text(), "CODE");
  EXPECT_EQ(s.list()->items[1].list()->items[1].text(), "M");
  EXPECT_EQ(s.list()->items[1].list()->items[2].number().AsDouble(), 10);
  for (const char* code : {"A", "B", "C"}) {
    DBAPPEND();
    FIELDPUT(1, Value(code));
    FIELDPUT(2, Value(std::string("memo of ") + code));
  }
  DBGOTO(2);
  DBDELETE();
  EXPECT_TRUE(DELETED());
  // The copy keeps the deleted record and its memo: ARTCOPY has 3 records, and record 2 is still
  // deleted.
  DBCOPY_("ARTCOPY");
  // Pack drops record 2, leaving 2 records, the last holding "memo of C".
  DBPACK_();
  EXPECT_EQ(LASTREC(), 2);
  DBGOBOTTOM();
  EXPECT_EQ(FIELDGET(2).text(), "memo of C");
  ASSERT_TRUE(DBUSEAREA(true, "", "ARTCOPY"));
  EXPECT_EQ(LASTREC(), 3);
  DBGOTO(2);
  EXPECT_TRUE(DELETED());
  EXPECT_EQ(FIELDGET(2).text(), "memo of B");
  DBSELECTAREA("ART");
  DBZAP_();
  EXPECT_EQ(LASTREC(), 0);
  EXPECT_TRUE(EOF_());
  EXPECT_TRUE(catcher.errors.empty()) << catcher.Summary();
  // The unknown field type 'Q' makes DBCREATE raise 20/1004.
  DBCREATE("BAD", Value::NewList({Value::NewList({Value("X"), Value("Q"), Value::Int(1)})}));
  EXPECT_EQ(catcher.Summary(), "20 DBFNTX/1004 os 0 \"\" -D");
}

TEST_F(WorkAreaTest, LocksOfTheAreaAndOfOthers) {
  ASSERT_TRUE(DBUSEAREA(true, "", "DATI\\CLIENTI", "", /*shared=*/true));
  for (int i = 0; i < 3; ++i) {
    DBAPPEND();
  }
  // Releases the record locks the three appends took, so the other station can lock record 2.
  DBUNLOCK();
  auto other = fs_.NewStation();
  auto b = DbfTable::Open(*other, "DATI/CLIENTI", {.shared = true});
  ASSERT_TRUE(b.ok());
  ASSERT_TRUE(*(*b)->LockRecord(2, false));
  EXPECT_TRUE(RecordLockedElsewhere(2));
  EXPECT_FALSE(RecordLockedElsewhere(3));
  EXPECT_TRUE(DBRLOCK(1));
  EXPECT_TRUE(DBRLOCK(3));
  // DBRLOCK adds to the lock list and is refused only for record 2, which the other station holds.
  EXPECT_FALSE(DBRLOCK(2));
  EXPECT_EQ(DBRLOCKLIST(), (std::vector<int64_t>{1, 3}));
  DBGOTO(3);
  // RLOCK leaves only the current record locked, so the list shrinks from {1, 3} to {3}.
  EXPECT_TRUE(RLOCK());
  EXPECT_EQ(DBRLOCKLIST(), std::vector<int64_t>{3});
  // FLOCK fails while the other station still holds record 2.
  EXPECT_FALSE(FLOCK());
  EXPECT_TRUE(DBRLOCKLIST().empty());  // FLOCK let the record locks go first
  ASSERT_TRUE((*b)->Unlock().ok());
  EXPECT_TRUE(FLOCK());
  DBRUNLOCK(0);
}

}  // namespace
}  // namespace tavix::rt::rdd
