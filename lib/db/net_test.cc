// The retrying open, lock and append routines against a second workstation (a child process
// that holds the table exclusively or locks a record), on the headless terminal's virtual
// clock: attempts are counted and timed through the attempt observer.
#include "lib/db/net.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/db/db_testutil.h"
#include "rt/base/error.h"
#include "rt/os/memory_fs.h"
#include "rt/os/path.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/work_area.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"

namespace tavix::lib::db {
namespace {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace key = rt::term::key;
using base::Value;

class NetTest : public testutil::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    SetAttemptObserver([this](std::string_view routine) {
      routines_.emplace_back(routine);
      times_.push_back(Now() - start_);
    });
    start_ = Now();
  }
  void TearDown() override {
    SetAttemptObserver({});
    TableTest::TearDown();
  }
  // Attempt times relative to the first attempt, in ms.
  std::vector<int64_t> Spacing() const {
    std::vector<int64_t> out;
    for (int64_t t : times_) {
      out.push_back(t - times_.front());
    }
    return out;
  }

  std::vector<std::string> routines_;
  std::vector<int64_t> times_;
  int64_t start_ = 0;
};

TEST_F(NetTest, OpenRefusedBySharingIsRetriedOnceASecondAndKeysShortenTheWaits) {
  const std::string path = NumberedTable("CLIENTI.DBF", 3);
  auto child = StartChild();
  ASSERT_EQ(child->Ask("open f " + path + " exclusive"), "ok");

  EXPECT_FALSE(NET_USE(path, false, 5));
  EXPECT_EQ(Spacing(), (std::vector<int64_t>{0, 1000, 2000, 3000, 4000}));
  EXPECT_EQ(Now() - start_, 5000);  // the last refusal is waited out too
  EXPECT_TRUE(base::NetErr());
  EXPECT_FALSE(rdd::USED());

  // Keys typed during the waits end them early and are swallowed; the attempts stay five.
  times_.clear();
  start_ = Now();
  term_->FeedKey('x', -1, -1, 300);
  term_->FeedKey('y', -1, -1, 200);
  EXPECT_FALSE(NET_USE(path, false, 5));
  EXPECT_EQ(Spacing(), (std::vector<int64_t>{0, 300, 500, 1500, 2500}));
  EXPECT_EQ(term_->pending_input(), 0u);
  EXPECT_EQ(rt::term::INKEY(), 0);

  // Without a limit the open is tried until the other workstation lets go.
  times_.clear();
  SetAttemptObserver([&](std::string_view) {
    times_.push_back(Now());
    if (times_.size() == 7) {
      EXPECT_EQ(child->Ask("close f"), "ok");
    }
  });
  EXPECT_TRUE(NET_USE(path, true, 0, "CLI"));
  EXPECT_EQ(times_.size(), 7u);
  EXPECT_EQ(rdd::ALIAS(), "CLI");
  EXPECT_EQ(rdd::RECCOUNT(), 3);
}

// An open that fails for another reason than a sharing conflict reaches the handler once;
// after Default it is not tried again, nothing is waited for and a key typed meanwhile stays.
TEST_F(NetTest, OtherOpenFailuresAreNotRetriedAndReportFalse) {
  rt::os::MemoryFileSystem disk;
  const std::vector<rdd::FieldSpec> fields = {{"NAME", 'C', 5, 0}};
  ASSERT_TRUE(rdd::DbfTable::Create(disk, "RO.DBF", fields).ok());
  ASSERT_TRUE(disk.SetReadOnly("RO.DBF", true).ok());
  ASSERT_TRUE(rdd::DbfTable::Create(disk, "A B.DBF", fields).ok());
  rt::os::FileSystem* previous = rdd::WorkAreas::Get().SetFileSystem(&disk);
  struct Case {
    const char* file;
    int gen_code;
    int os_code;
  };
  const Case cases[] = {
      {"MISSING", base::gen::kOpen, 2},
      {"RO.DBF", base::gen::kOpen, 5},       // read-only: access denied
      {"A B.DBF", base::gen::kBadAlias, 0},  // a name with a blank makes no alias
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int raised = 0;
    base::SetErrorBlock(Value(base::MakeBlock([&](std::span<const Value> a) {
      auto e = std::static_pointer_cast<base::ErrorObject>(a[0].object());
      EXPECT_EQ(e->gen_code, c.gen_code);
      EXPECT_EQ(e->os_code, c.os_code);
      ++raised;
      return Value(false);  // the operator chose Default
    })));
    times_.clear();
    start_ = Now();
    term_->FeedKey('k', -1, -1, 500);
    EXPECT_FALSE(NET_USE(c.file, false, 5));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(times_.size(), 1u);
    EXPECT_EQ(Now(), start_);  // no wait
    EXPECT_FALSE(base::NetErr());
    EXPECT_FALSE(rdd::USED());
    EXPECT_EQ(rt::term::INKEY(1), 'k');  // the key typed is still there
  }
  rdd::WorkAreas::Get().SetFileSystem(previous);
}

TEST_F(NetTest, OpensInTheCurrentOrANewAreaUnderTheAliasCutAtItsDot) {
  const std::string a = NumberedTable("A.DBF", 1);
  const std::string b = NumberedTable("B.DBF", 2);
  rdd::DBSELECTAREA(3);
  ASSERT_TRUE(NET_USE(a, false, 1, "CLIENTI.DBF"));
  EXPECT_EQ(rdd::ALIAS(), "CLIENTI");
  EXPECT_EQ(rdd::SELECT(), 3);
  ASSERT_TRUE(NET_USE(b, false, 1, std::nullopt, true));  // lowest free area: 1
  EXPECT_EQ(rdd::SELECT(), 1);
  EXPECT_EQ(rdd::RECCOUNT(), 2);
  rdd::DBSELECTAREA(3);
  ASSERT_TRUE(NET_USE(b, false, 1, "OTHER"));  // the current area: CLIENTI is closed
  EXPECT_EQ(rdd::ALIAS(), "OTHER");
  EXPECT_EQ(rdd::SELECT(std::string_view("CLIENTI")), 0);
}

TEST_F(NetTest, UsenetTakesTheAliasAfterTheLastBackslashAndReportsARefusal) {
  std::filesystem::create_directory(dir_.Child("DATI"));
  const std::string path = NumberedTable("DATI/CLIENTI.DBF", 2);
  ASSERT_TRUE(USENET(true, "DATI\\CLIENTI.DBF"));
  EXPECT_EQ(rdd::ALIAS(), "CLIENTI");
  EXPECT_FALSE(USENET(false, "DATI\\CLIENTI.DBF"));  // the chain is broken: nothing done
  EXPECT_TRUE(rdd::USED());
  rdd::DBCLOSEALL();

  auto child = StartChild();
  ASSERT_EQ(child->Ask("open f " + path + " exclusive"), "ok");
  testutil::WaitRecorder& shown = *tones_;
  term_->FeedKey(key::kEnter, -1, -1, 60'000);  // typed after the five attempts
  EXPECT_FALSE(USENET(true, "DATI\\CLIENTI.DBF"));
  EXPECT_EQ(times_.size(), 5u + 1u);  // plus the first, successful open
  EXPECT_EQ(dir_.ReadFile("error"), "ACCESSO NEGATO AL FILE:DATI\\CLIENTI.DBF\r\n");
  ASSERT_FALSE(shown.frames.empty());
  const auto& box = shown.frames.back();
  const int row = box.Find("ACCESSO NEGATO AL FILE:DATI\\CLIENTI.DBF");
  ASSERT_GE(row, 0);
  EXPECT_NE(box.rows[row + 1].find("doserror: 32"), std::string::npos) << box.rows[row + 1];
  EXPECT_FALSE(rdd::USED());
}

// Locks and appends: (routine, time-out) -> attempt times. Time-out 1: three attempts, 0.5 s
// apart for the file lock, the first two back to back for the record lock and the append.
TEST_F(NetTest, LockAndAppendBudgetsAgainstARecordHeldElsewhere) {
  const std::string path = NumberedTable("T.DBF", 4);
  auto child = StartChild();
  ASSERT_EQ(child->Ask("open f " + path), "ok");
  ASSERT_EQ(child->Ask(testutil::RecordLockCommand("f", 2)), "ok");
  ASSERT_EQ(child->Ask(testutil::RecordLockCommand("f", 5)), "ok");  // the next append's
  Open(path);
  struct Case {
    bool (*routine)(double);
    double timeout;
    std::vector<int64_t> spacing;
    int64_t elapsed;
  };
  const std::vector<Case> cases = {
      {FIL_LOCK, 1, {0, 500, 1000}, 1000}, {REC_LOCK, 1, {0, 0, 500}, 1000},
      {ADD_REC, 1, {0, 0, 500}, 1000},     {FIL_LOCK, 2, {0, 500, 1000, 1500, 2000}, 2000},
      {REC_LOCK, 0.5, {0, 0}, 500},
  };
  for (const Case& c : cases) {
    rdd::DBGOTO(2);
    times_.clear();
    start_ = Now();
    EXPECT_FALSE(c.routine(c.timeout));
    EXPECT_EQ(Spacing(), c.spacing) << routines_.back() << " " << c.timeout;
    EXPECT_EQ(Now() - start_, c.elapsed) << routines_.back() << " " << c.timeout;
  }
  EXPECT_EQ(rdd::RECCOUNT(), 4);  // nothing appended

  // Once the other workstation lets go, the next attempt succeeds.
  rdd::DBGOTO(2);
  times_.clear();
  SetAttemptObserver([&](std::string_view) {
    times_.push_back(Now());
    if (times_.size() == 2) {
      EXPECT_EQ(child->Ask("unlock f 1000000002 1"), "ok");
    }
  });
  EXPECT_TRUE(REC_LOCK(0));
  EXPECT_EQ(times_.size(), 2u);  // released just before the second attempt
  EXPECT_EQ(rdd::DBRLOCKLIST(), (std::vector<int64_t>{2}));
  times_.clear();
  SetAttemptObserver([&](std::string_view) {
    times_.push_back(Now());
    if (times_.size() == 4) {
      EXPECT_EQ(child->Ask("unlock f 1000000005 1"), "ok");
    }
  });
  EXPECT_TRUE(ADD_REC(0));
  EXPECT_EQ(times_.size(), 4u);
  EXPECT_EQ(Now() - times_.front(), 1000);  // attempts at 0, 0, 0.5 and 1 s
  EXPECT_EQ(rdd::RECNO(), 5);
  EXPECT_EQ(rdd::DBRLOCKLIST(), (std::vector<int64_t>{5}));  // the append dropped record 2's
  EXPECT_EQ(child->Ask(testutil::RecordLockCommand("f", 5)), "err 33");
}

TEST_F(NetTest, RecordLockAtEndOfFileAndLocksOnAFreeTable) {
  const std::string path = NumberedTable("T.DBF", 2);
  Open(path);
  rdd::DBGOTO(3);
  EXPECT_FALSE(REC_LOCK(1));
  EXPECT_TRUE(times_.empty());
  rdd::DBGOTO(1);
  EXPECT_TRUE(REC_LOCK(1));
  rdd::DBGOTO(2);
  EXPECT_TRUE(REC_LOCK(1));
  EXPECT_EQ(rdd::DBRLOCKLIST(), (std::vector<int64_t>{1, 2}));  // the other lock is kept
  EXPECT_TRUE(ADD_REC(1));
  EXPECT_EQ(rdd::RECNO(), 3);
  EXPECT_TRUE(FIL_LOCK(1));
  EXPECT_EQ(times_.size(), 4u);
  EXPECT_EQ(Now(), start_);
}

TEST_F(NetTest, ZapOnlyTheTableNamed) {
  const std::string path = NumberedTable("T.DBF", 3);
  ASSERT_TRUE(rdd::DBUSEAREA(false, "DBFNTX", path, "", false));
  term_->FeedKey(key::kEnter);
  EXPECT_FALSE(DBFZAP("ALTRO"));
  EXPECT_EQ(rdd::RECCOUNT(), 3);
  const auto& box = tones_->frames.back();
  EXPECT_GE(box.Find("Impossibile Azzerare e ricostruire ALTRO"), 0);
  EXPECT_TRUE(DBFZAP("t  "));
  EXPECT_EQ(rdd::RECCOUNT(), 0);
}

}  // namespace
}  // namespace tavix::lib::db
