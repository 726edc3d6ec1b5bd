// A second workstation: the test binary again as a child process (rt/os child_testutil.h).
// Record locks, share modes and the append lock seen across real processes on real files.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/os/child_testutil.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/rdd_testutil.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd {
namespace {

using base::Value;

// dbf_append PATH COUNT TAG: opens PATH shared and appends COUNT records, NAME = TAG + i and
// AMOUNT = i, committing and unlocking each. Answers "ok" or "err <what went wrong>".
std::string AppendCommand(os::ChildSession&, const std::vector<std::string>& args) {
  // Any argument count but three gives "err usage" before the file is touched. A count of 0 or
  // less appends nothing and still answers "ok".
  if (args.size() != 3) {
    return "err usage";
  }
  auto t = DbfTable::Open(os::DefaultFileSystem(), args[0], {.shared = true});
  if (!t.ok()) {
    return "err " + t.status().ToString();
  }
  int count = std::stoi(args[1]);
  for (int i = 1; i <= count; ++i) {
    base::Status s = (*t)->Append();
    if (s.ok()) {
      auto a = (*t)->PutField(0, Value(args[2] + std::to_string(i)));
      auto b = (*t)->PutField(1, Value::Int(i));
      // Unlock releases the new record's lock only after both fields are written. The first
      // failure wins, in order: name, amount, unlock.
      s = !a.ok() ? a.status() : !b.ok() ? b.status() : (*t)->Unlock();
    }
    if (!s.ok()) {
      return "err " + s.ToString();
    }
  }
  base::Status s = (*t)->Close();
  return s.ok() ? "ok" : "err " + s.ToString();
}

// Registering during static initialisation means the child copy of the binary knows the command
// before it reads any request. The comma expression lets the call initialise a const bool.
const bool kRegistered = (os::RegisterChildCommand("dbf_append", AppendCommand), true);

class DbfProcessTest : public ::testing::Test {
 protected:
  // Each test starts with reset settings, a new SHARED.DBF with the name and amount fields
  // AppendCommand writes, and one running child.
  void SetUp() override {
    base::ResetSettings();
    path_ = dir_.Child("SHARED.DBF");
    ASSERT_TRUE(DbfTable::Create(os::DefaultFileSystem(), path_, testing::NameAmountFields()).ok());
    child_ = StartChild();
  }
  // Static so the four-process test can start more children. A failed start is recorded as a test
  // failure and returns nullptr, which callers must check.
  static std::unique_ptr<os::ChildProcess> StartChild() {
    auto child = os::ChildProcess::Start();
    EXPECT_TRUE(child.ok()) << child.status().ToString();
    return child.ok() ? std::move(*child) : nullptr;
  }
  std::unique_ptr<DbfTable> OpenShared() {
    auto t = DbfTable::Open(os::DefaultFileSystem(), path_, {.shared = true});
    EXPECT_TRUE(t.ok()) << t.status().ToString();
    return t.ok() ? std::move(*t) : nullptr;
  }
  // An ASSERT failing here only leaves this helper, and the calling test goes on.
  void AppendRecords(int n) {
    auto t = OpenShared();
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(t->Append().ok());
    }
    ASSERT_TRUE(t->Close().ok());
  }

  // Members are destroyed in reverse order, so child_ goes before the temporary directory it may
  // still be using.
  os::ScopedTempDir dir_;
  std::string path_;
  std::unique_ptr<os::ChildProcess> child_;
};

TEST_F(DbfProcessTest, RecordLockOfAnotherProcessRefusesOursAndShowsInTheTrial) {
  AppendRecords(8);
  ASSERT_EQ(child_->Ask("open f " + path_), "ok");
  // The child opens the table under the name f and locks one byte at 1,000,000,000 plus the record
  // number.
  ASSERT_EQ(child_->Ask("lock f 1000000005 1"), "ok");  // record 5, as the other driver locks it
  auto t = OpenShared();
  // LockRecord answers false rather than an error when another process holds the record.
  EXPECT_FALSE(*t->LockRecord(5, false));
  EXPECT_TRUE(*t->LockedElsewhere(5));
  EXPECT_FALSE(*t->LockedElsewhere(6));
  // The whole-file lock is refused while another process holds any record lock.
  EXPECT_FALSE(*t->LockFile());
  ASSERT_TRUE(*t->LockRecord(7, false));
  // The child's refusal of byte 1,000,000,007 shows that our lock on record 7 sits at that offset.
  EXPECT_EQ(child_->Ask("lock f 1000000007 1"), "err 33");  // our lock is where it belongs
  // Append needs the header byte at 1,000,000,000, which nobody holds. The new record 9 comes back
  // locked by us.
  ASSERT_TRUE(t->Append().ok());  // the header lock is free: record 9, locked
  EXPECT_EQ(child_->Ask("lock f 1000000009 1"), "err 33");
  // The child can take the header byte now, so Append released it once the record was added.
  EXPECT_EQ(child_->Ask("lock f 1000000000 1"), "ok");  // and the append let go of the header
  ASSERT_EQ(child_->Ask("unlock f 1000000005 1"), "ok");
  EXPECT_TRUE(*t->LockRecord(5, false));
}

// Under kClipper2 the record lock moves to 4,000,000,000 plus the record number. Changing the
// scheme while a lock is held is refused with kInvalidArgument.
TEST_F(DbfProcessTest, ExtendedSchemeLocksAtFourBillion) {
  AppendRecords(2);
  auto t = OpenShared();
  ASSERT_TRUE(t->SetLockScheme(LockScheme::kClipper2).ok());
  ASSERT_TRUE(*t->LockRecord(2, false));
  EXPECT_EQ(t->SetLockScheme(LockScheme::kClipper).kind(), base::ErrorKind::kInvalidArgument);
  ASSERT_EQ(child_->Ask("open f " + path_), "ok");
  EXPECT_EQ(child_->Ask("lock f 4000000002 1"), "err 33");
  EXPECT_EQ(child_->Ask("lock f 1000000002 1"), "ok");  // scheme 1's byte is not used
  ASSERT_TRUE(t->Unlock().ok());
  ASSERT_TRUE(*t->LockFile());
  // 4294967295 is the last byte a 32-bit offset reaches, and the file lock under this scheme
  // covers it.
  EXPECT_EQ(child_->Ask("lock f 4294967295 1"), "err 33");  // the range's last byte
}

TEST_F(DbfProcessTest, FileLockedHereRefusesTheOtherProcessEverywhere) {
  AppendRecords(3);
  auto t = OpenShared();
  ASSERT_TRUE(*t->LockFile());
  ASSERT_EQ(child_->Ask("open f " + path_), "ok");
  // Our file lock covers the record bytes and 2000000000 but not 2000000001, so the child's append
  // fails until we Unlock.
  EXPECT_EQ(child_->Ask("lock f 1000000001 1"), "err 33");
  EXPECT_EQ(child_->Ask("lock f 2000000000 1"), "err 33");
  EXPECT_EQ(child_->Ask("lock f 2000000001 1"), "ok");
  // Only the prefix is compared because the error text follows "err ".
  EXPECT_EQ(child_->Ask("dbf_append " + path_ + " 1 X").substr(0, 3), "err");
  ASSERT_TRUE(t->Unlock().ok());
  EXPECT_EQ(child_->Ask("dbf_append " + path_ + " 1 X"), "ok");
}

TEST_F(DbfProcessTest, ExclusiveUseElsewhereRefusesOurOpenWithCode32) {
  ASSERT_EQ(child_->Ask("open f " + path_ + " exclusive"), "ok");
  auto t = DbfTable::Open(os::DefaultFileSystem(), path_, {.shared = true});
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.status().kind(), base::ErrorKind::kSharingViolation);
  EXPECT_EQ(t.status().os_code(), 32);
  // Through the work area, the built-in handler turns it into NETERR and an empty area.
  base::SetNetErr(false);
  WorkAreas::Get().SetFileSystem(nullptr);
  EXPECT_FALSE(DBUSEAREA(true, "DBFNTX", path_));
  EXPECT_TRUE(base::NetErr());
  EXPECT_FALSE(USED());
  // Once the child closes its exclusive use, the open succeeds and NetErr goes back to false.
  ASSERT_EQ(child_->Ask("close f"), "ok");
  EXPECT_TRUE(DBUSEAREA(false, "DBFNTX", path_));
  EXPECT_FALSE(base::NetErr());
  // Closes every work area so the global work areas do not carry over into later tests.
  DBCLOSEALL();
}

TEST_F(DbfProcessTest, AppendWaitsForTheHeaderLock) {
  // A raw handle, not the driver, takes the header byte, so the child's append must wait on it.
  auto mine = os::DefaultFileSystem().Open(
      path_, {os::Access::kReadWrite, os::Share::kShared, os::Disposition::kMustExist});
  ASSERT_TRUE(mine.ok());
  ASSERT_TRUE((*mine)->Lock(1'000'000'000, 1, os::LockMode::kExclusive, os::Wait::kNo).ok());
  // Send does not wait for the answer. Receive(300) gives up early and must not see "ok" while the
  // byte is held.
  ASSERT_TRUE(child_->Send("dbf_append " + path_ + " 1 W").ok());
  EXPECT_NE(child_->Receive(300), "ok");  // still waiting for the header lock
  ASSERT_TRUE((*mine)->Unlock(1'000'000'000, 1).ok());
  // Without a timeout Receive waits, and the append finishes once the byte is free.
  EXPECT_EQ(child_->Receive(), "ok");
  EXPECT_EQ(*OpenShared()->RecCount(), 1u);
}

TEST_F(DbfProcessTest, FourProcessesAppendingLeaveEveryRecordIntact) {
  constexpr int kProcesses = 4;
  constexpr int kEach = 2000;
  std::vector<std::unique_ptr<os::ChildProcess>> children;
  children.push_back(std::move(child_));
  for (int i = 1; i < kProcesses; ++i) {
    children.push_back(StartChild());
    ASSERT_NE(children.back(), nullptr);
  }
  // Every child gets its command before any answer is read, so all four append at once. Each uses
  // its own one-letter tag, A to D.
  for (int i = 0; i < kProcesses; ++i) {
    std::string tag(1, static_cast<char>('A' + i));
    ASSERT_TRUE(
        children[i]->Send("dbf_append " + path_ + " " + std::to_string(kEach) + " " + tag).ok());
  }
  for (auto& c : children) {
    // A generous timeout, since each child writes 2000 records.
    EXPECT_EQ(c->Receive(120000), "ok");
  }
  std::string bytes = dir_.ReadFile("SHARED.DBF");
  // The record count sits as a 32-bit value at byte 4 of the header.
  EXPECT_EQ(LoadU32(AsBytes(bytes), 4), uint32_t{kProcesses * kEach});
  EXPECT_EQ(bytes.size(), 98u + 19u * kProcesses * kEach);  // no end mark in shared use
  auto t = OpenShared();
  ASSERT_EQ(*t->RecCount(), uint32_t{kProcesses * kEach});
  std::set<std::string> names;
  std::map<char, int> last;  // each process's records come in its own order
  ASSERT_TRUE(t->GoTop().ok());
  for (; !t->eof(); (void)t->Skip(1)) {
    std::string name = t->GetField(0)->text();
    // C fields read back with their trailing blanks, which are cut before the number after the tag
    // letter is parsed.
    name.erase(name.find_last_not_of(' ') + 1);
    int i = std::stoi(name.substr(1));
    EXPECT_FALSE(t->deleted());
    EXPECT_EQ(t->GetField(1)->number().AsDouble(), i) << name;
    // last starts at 0 for each tag, so each process's records must run 1, 2, 3 ... in file order
    // with none missing.
    EXPECT_EQ(i, last[name[0]] + 1) << name;
    last[name[0]] = i;
    names.insert(name);
  }
  // A set of 8000 distinct names proves that no record was lost or written twice.
  EXPECT_EQ(names.size(), size_t{kProcesses * kEach});
}

}  // namespace
}  // namespace tavix::rt::rdd
