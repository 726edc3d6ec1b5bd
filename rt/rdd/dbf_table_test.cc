// The table engine on an in-memory disk: creation bytes, appends in both modes, field stores,
// navigation with the phantom record and the deleted setting, and the order seam.
#include "rt/rdd/dbf_table.h"

#include <gtest/gtest.h>

#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/os/memory_fs.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/rdd_testutil.h"

namespace tavix::rt::rdd {
namespace {

using base::ErrorKind;
using base::Value;
using testing::Hex;

// Each test writes its tables into this in-memory file system, so File can read back the exact
// bytes written.
class DbfTableTest : public ::testing::Test {
 protected:
  // Settings are global. Resetting them on both sides keeps the deleted setting, which some tests
  // turn on, from reaching other tests.
  void SetUp() override { base::ResetSettings(); }
  void TearDown() override { base::ResetSettings(); }

  // A failed open is reported with its status and returns null, so the calling test fails at its
  // next use.
  std::unique_ptr<DbfTable> Open(std::string_view name, bool shared = false) {
    auto t = DbfTable::Open(fs_, name, {.shared = shared});
    EXPECT_TRUE(t.ok()) << t.status().ToString();
    return t.ok() ? std::move(*t) : nullptr;
  }
  // A table T with NAME C(10), AMOUNT N(8,2) and the given names, AMOUNT = recno.
  std::unique_ptr<DbfTable> Filled(std::initializer_list<const char*> names, bool shared = false) {
    EXPECT_TRUE(DbfTable::Create(fs_, "T", testing::NameAmountFields()).ok());
    auto t = Open("T", shared);
    for (const char* n : names) {
      EXPECT_TRUE(t->Append().ok());
      EXPECT_TRUE(t->PutField(0, Value(n)).ok());
      // recno is the record just appended, so AMOUNT holds 1, 2, 3 in turn.
      EXPECT_TRUE(t->PutField(1, Value::Int(t->recno())).ok());
    }
    // In shared use each Append locks its new record, so this Unlock hands back a table that holds
    // no locks.
    EXPECT_TRUE(t->Unlock().ok());
    return t;
  }
  std::string Name(DbfTable& t) {
    // Trims trailing blanks. For an all-blank field find_last_not_of gives npos, and npos + 1
    // wraps to 0, which empties the string.
    std::string s = t.GetField(0)->text();
    return s.erase(s.find_last_not_of(' ') + 1);
  }
  // The names from the top to the end, as the table moves.
  std::string Walk(DbfTable& t) {
    std::string seen;
    EXPECT_TRUE(t.GoTop().ok());
    // Ends on the phantom record past the last one. With a controlling order set, the walk follows
    // that order rather than record numbers.
    while (!t.eof()) {
      seen += Name(t);
      EXPECT_TRUE(t.Skip(1).ok());
    }
    return seen;
  }
  std::string File(std::string_view name) { return *fs_.GetFile(name); }

  os::MemoryFileSystem fs_;
};

TEST_F(DbfTableTest, CreatedTableAndExclusiveAppendMatchTheDriversBytes) {
  ASSERT_TRUE(DbfTable::Create(fs_, "T", testing::NameAmountFields()).ok());
  std::string created = File("T.dbf");
  // 99 bytes: the 98-byte header, with the 0x0D at byte 96 after the two descriptors, plus one
  // trailing byte.
  ASSERT_EQ(created.size(), 99u);
  EXPECT_EQ(Hex(created.substr(96)), "0D 00 1A");
  auto t = Open("T");
  ASSERT_TRUE(t->Append().ok());
  ASSERT_TRUE(t->PutField(0, Value("ROSSI")).ok());
  ASSERT_TRUE(t->PutField(1, Value::Dbl(123.45, 2)).ok());
  // Nothing reaches the file before the close in exclusive use.
  EXPECT_EQ(File("T.dbf"), created);
  ASSERT_TRUE(t->Close().ok());
  std::string bytes = File("T.dbf");
  // 118 = 98 header bytes + one 19-byte record (1 flag byte, NAME 10, AMOUNT 8) + the end byte at
  // 117.
  ASSERT_EQ(bytes.size(), 118u);
  EXPECT_EQ(Hex(bytes.substr(4, 4)), "01 00 00 00");
  EXPECT_EQ(bytes.substr(98, 19), " ROSSI       123.45");
  EXPECT_EQ(bytes[117], '\x1A');
  // From byte 8 onward the header is unchanged by the close: only the first 8 bytes, which hold
  // the count, may differ.
  EXPECT_EQ(bytes.substr(8), created.substr(8, 90) + bytes.substr(98));
}

TEST_F(DbfTableTest, MemoStoredInANewTable) {
  ASSERT_TRUE(DbfTable::Create(fs_, "M", std::vector<FieldSpec>{{"NOTE", 'M', 10, 0}}).ok());
  EXPECT_EQ(File("M.dbf")[0], '\x83');
  auto t = Open("M");
  ASSERT_TRUE(t->Append().ok());
  ASSERT_TRUE(t->PutField(0, Value("ABC")).ok());
  ASSERT_TRUE(t->Close().ok());
  std::string dbt = File("M.dbt");
  // 517 = 512-byte header + "ABC" + two end bytes, with the memo in block 1 at byte 512.
  EXPECT_EQ(dbt.size(), 517u);
  // After one memo the header's next free block is 2.
  EXPECT_EQ(Hex(dbt.substr(0, 4)), "02 00 00 00");
  EXPECT_EQ(Hex(dbt.substr(512)), "41 42 43 1A 1A");
  std::string dbf = File("M.dbf");
  // The memo field holds block number 1 right-aligned in its 10 bytes, just before the end byte.
  EXPECT_EQ(dbf.substr(dbf.size() - 11, 10), "         1");
  t = Open("M");
  EXPECT_EQ(t->GetField(0)->text(), "ABC");
  EXPECT_TRUE(t->GetField(0)->IsMemo());
}

TEST_F(DbfTableTest, SharedCountComesFromTheFileSize) {
  std::string table =
      EncodeHeader(NewHeader(*MakeFields(testing::NameAmountFields(), "T"), 2024, 1, 1));
  // The header claims 10 records, while 12 whole 19-byte records follow (flag, "REC11".."REC22"
  // padded to 10, "    1.00").
  StoreU32(std::span(reinterpret_cast<uint8_t*>(table.data()), 8), 4, 10);  // says 10
  for (int r = 1; r <= 12; ++r) {
    table += " " + std::string("REC") + std::to_string(r + 10) + "     " + "    1.00";
  }
  table += "1234567";  // a partial record
  ASSERT_TRUE(fs_.PutFile("C.DBF", table).ok());
  // The count comes from the size: (size − 98) / 19 = 12, with the 7-byte tail dropped.
  EXPECT_EQ(*Open("C.DBF", /*shared=*/true)->RecCount(), 12u);
  // Exclusive use believes the size as well (the reference driver does); the header count
  // is corrected at the next header write.
  auto t = Open("C.DBF", /*shared=*/false);
  EXPECT_EQ(*t->RecCount(), 12u);
  // Record 13 is written over the partial tail. The close stamps 13 into the header and truncates
  // after the end mark, giving 98 + 13×19 + 1 bytes.
  ASSERT_TRUE(t->Append().ok());
  ASSERT_TRUE(t->Close().ok());
  std::string after = File("C.DBF");
  EXPECT_EQ(LoadU32(AsBytes(after), 4), 13u);
  EXPECT_EQ(after.size(), 98u + 13 * 19 + 1);
}

// Data start at the header length, whatever lies between the descriptors and it: only the
// 0x0D (dBase, Perl XBase), or the 263-byte backlink of Visual FoxPro.
TEST_F(DbfTableTest, ReadsHeadersWithOnlyTheTerminatorOrABacklink) {
  std::string base =
      EncodeHeader(NewHeader(*MakeFields(testing::NameAmountFields(), "T"), 2024, 1, 1));
  const std::string record = " ROSSI       123.45";
  struct Case {
    const char* name;
    uint8_t version;
    size_t extra;  // bytes after the 0x0D
  };
  for (const Case& c : {Case{"ONE.DBF", 0x03, 0}, Case{"VFP.DBF", 0x30, 263}}) {
    // Keeps the header through the 0x0D at byte 96 and pads it with c.extra zero bytes, so the
    // header length becomes 97 or 360. That length is stored at offset 8, and the record is read
    // from there.
    std::string bytes = base.substr(0, 97) + std::string(c.extra, '\0');
    bytes[0] = static_cast<char>(c.version);
    StoreU16(std::span(reinterpret_cast<uint8_t*>(bytes.data()), 32), 8,
             static_cast<uint16_t>(bytes.size()));
    // Offset 4 holds the record count, here 1.
    StoreU32(std::span(reinterpret_cast<uint8_t*>(bytes.data()), 32), 4, 1);
    ASSERT_TRUE(fs_.PutFile(c.name, bytes + record).ok());
    auto t = Open(c.name, /*shared=*/true);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(*t->RecCount(), 1u) << c.name;
    EXPECT_EQ(Name(*t), "ROSSI") << c.name;
    EXPECT_EQ(t->GetField(1)->number().AsDouble(), 123.45) << c.name;
  }
}

TEST_F(DbfTableTest, SharedAppendRewritesTheHeaderAndLeavesNoEndMark) {
  ASSERT_TRUE(DbfTable::Create(fs_, "T", testing::NameAmountFields()).ok());
  auto t = Open("T", /*shared=*/true);
  ASSERT_TRUE(t->Append().ok());
  // In shared use an append locks the record it adds.
  EXPECT_EQ(t->locked_records(), std::vector<uint32_t>{1});
  ASSERT_TRUE(t->PutField(0, Value("A")).ok());
  ASSERT_TRUE(t->Append().ok());  // commits record 1, releases its lock, locks 2
  EXPECT_EQ(t->locked_records(), std::vector<uint32_t>{2});
  std::string bytes = File("T.dbf");
  EXPECT_EQ(LoadU32(AsBytes(bytes), 4), 2u);
  // 98 + 2×19 = 136: the first record overwrote the created file's end byte, and shared appends
  // write the header without adding a new one.
  EXPECT_EQ(bytes.size(), 98u + 2 * 19);  // the 0x1A of the new file was overwritten
  EXPECT_EQ(bytes.substr(98, 19), " A" + std::string(17, ' '));
  // The second record is already on disk as blanks, before any store to it.
  EXPECT_EQ(bytes.substr(117, 19), std::string(19, ' '));
  ASSERT_TRUE(t->Close().ok());
  EXPECT_EQ(File("T.dbf").size(), 98u + 2 * 19);  // closing writes nothing more
}

TEST_F(DbfTableTest, StoresCheckTypesWidthsLocksAndReadOnly) {
  // Filled unlocks at its end, so record 1 is unlocked here and stores and deletes are refused.
  auto t = Filled({"A"}, /*shared=*/true);
  ASSERT_TRUE(t->GoTo(1).ok());
  auto unlocked = t->PutField(0, Value("B"));
  ASSERT_FALSE(unlocked.ok());
  EXPECT_EQ(unlocked.status().kind(), ErrorKind::kLockRefused);
  EXPECT_EQ(t->Delete().kind(), ErrorKind::kLockRefused);
  ASSERT_TRUE(*t->LockRecord(0, true));
  EXPECT_EQ(*t->PutField(0, Value::Int(1)), StoreOutcome::kWrongType);
  // 123456 with 2 decimals needs 9 characters in an 8-wide field. The field is filled with
  // asterisks, which read back as 0.
  EXPECT_EQ(*t->PutField(1, Value::Int(123456)), StoreOutcome::kTooWide);
  EXPECT_EQ(t->GetField(1)->number().AsDouble(), 0);  // "********" reads 0
  ASSERT_TRUE(t->Unlock().ok());
  // 98 header bytes + 1 flag byte + 10 NAME bytes put AMOUNT at byte 109.
  EXPECT_EQ(File("T.dbf").substr(98 + 11, 8), "********");
  t.reset();
  auto ro = DbfTable::Open(fs_, "T", {.shared = true, .read_only = true});
  ASSERT_TRUE(ro.ok());
  EXPECT_EQ((*ro)->PutField(0, Value("B")).status().kind(), ErrorKind::kAccessDenied);
  EXPECT_EQ((*ro)->Append().kind(), ErrorKind::kAccessDenied);
}

TEST_F(DbfTableTest, PhantomRecordAndTheEdgesOfTheTable) {
  ASSERT_TRUE(DbfTable::Create(fs_, "P",
                               std::vector<FieldSpec>{{"C", 'C', 3, 0},
                                                      {"N", 'N', 6, 2},
                                                      {"D", 'D', 8, 0},
                                                      {"L", 'L', 1, 0},
                                                      {"M", 'M', 10, 0}})
                  .ok());
  auto t = Open("P");
  // An empty table sits on the phantom record, number count + 1 = 1, with eof and bof both set;
  // its fields read as blanks of their types.
  EXPECT_TRUE(t->eof() && t->bof());  // empty table
  EXPECT_EQ(t->recno(), 1u);
  EXPECT_EQ(t->GetField(0)->text(), "   ");
  EXPECT_EQ(t->GetField(1)->number().width, 3);
  EXPECT_TRUE(t->GetField(2)->date().empty());
  EXPECT_FALSE(t->GetField(3)->logical());
  EXPECT_EQ(t->GetField(4)->text(), "");
  // Stores on the phantom record change nothing, yet still report kStored.
  EXPECT_EQ(*t->PutField(0, Value("X")), StoreOutcome::kStored);  // nothing happens
  ASSERT_TRUE(t->Skip(-1).ok());
  EXPECT_TRUE(t->eof() && t->bof());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t->Append().ok());
  }
  ASSERT_TRUE(t->GoBottom().ok());
  ASSERT_TRUE(t->Skip(1).ok());
  EXPECT_TRUE(t->eof());
  EXPECT_FALSE(t->bof());
  // Past the last of 3 records the phantom is number 4, and bof stays false.
  EXPECT_EQ(t->recno(), 4u);
  ASSERT_TRUE(t->Skip(1).ok());  // stays
  EXPECT_EQ(t->recno(), 4u);
  ASSERT_TRUE(t->Skip(-1).ok());  // back from the phantom to the last record
  EXPECT_EQ(t->recno(), 3u);
  // Skipping back before record 1 stops on record 1 with bof set.
  ASSERT_TRUE(t->Skip(-5).ok());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1u);
  // A number past the end lands on the phantom and sets both flags.
  ASSERT_TRUE(t->GoTo(9).ok());
  EXPECT_TRUE(t->eof() && t->bof());
  EXPECT_EQ(t->recno(), 4u);
}

TEST_F(DbfTableTest, DeletedSettingHidesRecordsFromMovementOnly) {
  auto t = Filled({"A", "B", "C", "D", "E"});
  // Records 1, 3 and 5 are deleted, leaving B and D visible once the setting is on.
  for (uint32_t r : {1u, 3u, 5u}) {
    ASSERT_TRUE(t->GoTo(r).ok());
    ASSERT_TRUE(t->Delete().ok());
  }
  ASSERT_TRUE(t->GoTop().ok());
  EXPECT_EQ(t->recno(), 1u);  // visible while the setting is off
  base::settings().deleted = true;
  EXPECT_EQ(Walk(*t), "BD");
  // Record 5 is hidden, so the bottom is 4. One step back passes hidden 3 and reaches 2. A further
  // step back sets bof and leaves record 2 current.
  ASSERT_TRUE(t->GoBottom().ok());
  EXPECT_EQ(t->recno(), 4u);
  ASSERT_TRUE(t->Skip(-1).ok());
  EXPECT_EQ(t->recno(), 2u);
  ASSERT_TRUE(t->Skip(-1).ok());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 2u);
  ASSERT_TRUE(t->GoTo(3).ok());  // going by number reaches a hidden record
  EXPECT_TRUE(t->deleted());
  ASSERT_TRUE(t->GoTo(2).ok());
  ASSERT_TRUE(t->Delete().ok());
  ASSERT_TRUE(t->GoTo(4).ok());
  ASSERT_TRUE(t->Delete().ok());
  // With every record deleted and hidden, GoTop finds none and the table goes to the phantom with
  // both flags set.
  ASSERT_TRUE(t->GoTop().ok());
  EXPECT_TRUE(t->eof() && t->bof());
}

TEST_F(DbfTableTest, SharedReadersSeeCommittedChangesOfAnotherStation) {
  auto a = Filled({"A", "B"}, /*shared=*/true);
  // A second station on the same in-memory files, with a table handle of its own.
  auto other = fs_.NewStation();
  auto b = DbfTable::Open(*other, "T", {.shared = true});
  ASSERT_TRUE(b.ok());
  ASSERT_TRUE((*b)->GoTo(1).ok());
  ASSERT_TRUE(*(*b)->LockRecord(0, true));
  ASSERT_TRUE((*b)->PutField(0, Value("CHANGED")).ok());
  // Committing record 1 and appending 3 are both done by this Append. NEW reaches the file at the
  // explicit Commit below.
  ASSERT_TRUE((*b)->Append().ok());  // commits record 1, appends 3
  ASSERT_TRUE((*b)->PutField(0, Value("NEW")).ok());
  ASSERT_TRUE((*b)->Commit().ok());
  // In shared use the count follows the file size, so station a sees b's append without reopening.
  EXPECT_EQ(*a->RecCount(), 3u);
  ASSERT_TRUE(a->GoTo(1).ok());
  EXPECT_EQ(Name(*a), "CHANGED");
  ASSERT_TRUE(a->GoBottom().ok());
  EXPECT_EQ(Name(*a), "NEW");
}

TEST_F(DbfTableTest, SharedRecordsAreReadOnTheirFirstNeedAfterEachMove) {
  auto a = Filled({"A", "B"}, /*shared=*/true);
  auto other = fs_.NewStation();
  auto b = DbfTable::Open(*other, "T", {.shared = true});
  ASSERT_TRUE(b.ok());
  // Each change locks, stores, sets or clears the flag, and unlocks; the unlock writes the record
  // to the file.
  auto change = [&](uint32_t recno, const char* name, bool remove) {
    ASSERT_TRUE((*b)->GoTo(recno).ok());
    ASSERT_TRUE(*(*b)->LockRecord(0, true));
    ASSERT_TRUE((*b)->PutField(0, Value(name)).ok());
    ASSERT_TRUE(remove ? (*b)->Delete().ok() : (*b)->Recall().ok());
    ASSERT_TRUE((*b)->Unlock().ok());
  };
  ASSERT_TRUE(a->GoTo(1).ok());
  // Station a has moved to record 1 but not read it yet, so its first read sees X.
  change(1, "X", false);  // after the move, before the first read
  EXPECT_EQ(Name(*a), "X");
  change(1, "Y", false);
  // Once read, a's buffer is kept until the table moves. Skip(0) counts as a move, so the next
  // read sees Y.
  EXPECT_EQ(Name(*a), "X");  // the buffer stands until the table moves
  ASSERT_TRUE(a->Skip(0).ok());
  EXPECT_EQ(Name(*a), "Y");
  ASSERT_TRUE(a->GoTo(2).ok());
  change(2, "Z", true);
  // Station a had not read record 2 since moving to it, so the new deleted flag shows.
  EXPECT_TRUE(a->deleted());
  base::settings().deleted = true;
  ASSERT_TRUE(a->GoTop().ok());
  ASSERT_TRUE(a->Skip(1).ok());
  // While skipping with the setting on, the table reads record 2's flag afresh, passes it, and
  // ends at eof.
  EXPECT_TRUE(a->eof());  // record 2 is hidden: its flag was read while skipping
  ASSERT_TRUE(a->GoTo(1).ok());
  change(1, "W", true);
  // Locking record 1 brings b's later change into a's buffer without a move.
  ASSERT_TRUE(a->LockRecord(1, true).ok());
  EXPECT_EQ(Name(*a), "W");
  EXPECT_TRUE(a->deleted());
}

// An order that walks the records backwards and logs what the table tells it.
class ReverseOrder : public Order {
 public:
  // Holds a reference to the caller's pointer, so each call asks whatever table that pointer holds
  // at the time.
  explicit ReverseOrder(DbfTable*& table) : table_(table) {}
  // Walks from the last record down to 1. A Next from 1, or a Prev from the last record, gives 0,
  // which ends the walk (Walk yields "CBA").
  base::Result<uint32_t> First() override { return *table_->RecCount(); }
  base::Result<uint32_t> Last() override { return uint32_t{1}; }
  base::Result<uint32_t> Next(uint32_t r) override { return r - 1; }
  base::Result<uint32_t> Prev(uint32_t r) override { return r >= *table_->RecCount() ? 0 : r + 1; }
  base::Status BeforeChange(uint32_t r) override {
    // Logs the first letter of the current NAME, so the log shows whether the buffer holds old or
    // new values at each call.
    log += "before " + std::to_string(r) + " (" + table_->GetField(0)->text().substr(0, 1) + "); ";
    return {};
  }
  base::Status AfterWrite(const RecordWrite& w) override {
    log += "after " + std::to_string(w.recno) + (w.appended ? " appended" : "") +
           (w.flag_only ? " flag" : "") + " (" + table_->GetField(0)->text().substr(0, 1) + "); ";
    return {};
  }
  // Offers no file of its own, so nothing is added to the files the rewrite commits together.
  base::Result<os::FileRewrite*> StageRebuild() override {
    log += "rebuild (" + std::to_string(*table_->RecCount()) + "); ";
    return nullptr;
  }
  base::Status EndRebuild(bool committed) override {
    log += committed ? "committed; " : "kept; ";
    return {};
  }
  std::string log;

 private:
  DbfTable*& table_;
};

TEST_F(DbfTableTest, OrdersSteerMovementAndHearEveryWrite) {
  auto t = Filled({"A", "B", "C"});
  DbfTable* raw = t.get();
  ReverseOrder order(raw);
  t->SetOrders({&order}, &order);
  EXPECT_EQ(Walk(*t), "CBA");
  ASSERT_TRUE(t->GoTo(2).ok());
  ASSERT_TRUE(t->PutField(0, Value("X")).ok());
  // The second store on the same record raises no second BeforeChange, because the change is
  // already pending.
  ASSERT_TRUE(t->PutField(0, Value("Y")).ok());
  // Under this order record 2's next is record 1. Leaving record 2 gives "after 2 (Y)".
  ASSERT_TRUE(t->Skip(1).ok());  // moving commits
  ASSERT_TRUE(t->Delete().ok());
  // Appending commits record 1's delete, which is reported as flag-only because no field was
  // stored. The new record 4 gets no BeforeChange.
  ASSERT_TRUE(t->Append().ok());
  ASSERT_TRUE(t->PutField(0, Value("D")).ok());
  ASSERT_TRUE(t->Commit().ok());
  ASSERT_TRUE(t->Commit().ok());  // nothing left to write
  // Pack rebuilds with 3 records: 4 minus the deleted record 1.
  ASSERT_TRUE(t->Pack().ok());
  EXPECT_EQ(order.log,
            "before 2 (B); after 2 (Y); before 1 (A); after 1 flag (A); after 4 appended (D); "
            "rebuild (3); committed; ");
  order.log.clear();
  ASSERT_TRUE(t->Zap().ok());
  // After the zap the rebuild sees 0 records.
  EXPECT_EQ(order.log, "rebuild (0); committed; ");
}

// A table larger than one read block is scanned whole and in order, each record current
// when asked; a file cut inside a record is scanned up to the last whole one.
TEST_F(DbfTableTest, ScanVisitsEveryRecordAcrossReadBlocks) {
  // Records are 1 + 3000 + 6 = 3007 bytes, with N at offset 3001.
  const std::vector<FieldSpec> fields = {{"TEXT", 'C', 3000, 0}, {"N", 'N', 6, 0}};
  ASSERT_TRUE(DbfTable::Create(fs_, "BIG", fields).ok());
  const uint32_t kCount = 800;  // 800 records of 3,007 bytes: more than one block
  {
    auto t = Open("BIG");
    for (uint32_t i = 1; i <= kCount; ++i) {
      ASSERT_TRUE(t->Append().ok());
      ASSERT_TRUE(t->PutField(1, Value::Int(i)).ok());
    }
    ASSERT_TRUE(t->Close().ok());
  }
  auto t = Open("BIG");
  uint32_t expected = 1;
  ASSERT_TRUE(t->ScanRecords(true, [&](uint32_t recno, std::span<const uint8_t> rec) {
                 EXPECT_EQ(recno, expected++);
                 EXPECT_EQ(AsText(rec.subspan(3001, 6)), base::FormatField(recno, 6, 0));
                 // The table is positioned on each record as the callback sees it, so GetField
                 // reads the scanned record.
                 EXPECT_EQ(t->recno(), recno);
                 EXPECT_EQ(t->GetField(1)->number().AsDouble(), recno);
                 return base::Status::Ok();
               }).ok());
  EXPECT_EQ(expected, kCount + 1);
  ASSERT_TRUE(t->Close().ok());

  // Cut into record 700: the table holds the 699 whole records before it.
  std::string bytes = File("BIG.DBF");
  // The file is the header + 800×3007 + 1 end byte. Removing 300,700 + 1,500 bytes leaves 699
  // whole records and 1,508 bytes of record 700.
  ASSERT_TRUE(fs_.PutFile("BIG.DBF", bytes.substr(0, bytes.size() - 3007 * 100 - 1500)).ok());
  auto cut = Open("BIG");
  uint32_t seen = 0;
  ASSERT_TRUE(cut->ScanRecords(false,
                               [&](uint32_t recno, std::span<const uint8_t> rec) {
                                 EXPECT_EQ(AsText(rec.subspan(3001, 6)),
                                           base::FormatField(recno, 6, 0));
                                 ++seen;
                                 return base::Status::Ok();
                               })
                  .ok());
  EXPECT_EQ(seen, 699u);
}

}  // namespace
}  // namespace tavix::rt::rdd
