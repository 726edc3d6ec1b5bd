// NTX orders kept right while the table changes: random appends, key changes and deletes
// checked by the checker after each batch; free pages reused; SET DELETED in index order;
// another area (station) seeing our changes; pack, zap and reindex; the order list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rt/base/date.h"
#include "rt/base/settings.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/lock.h"
#include "rt/rdd/ntx_file.h"
#include "rt/rdd/ntx_testutil.h"

namespace tavix::rt::rdd {
namespace {

using base::Value;
using testing::Entry;
using testing::Raised;

// Park-Miller, as the reference data was made.
class Random {
 public:
  explicit Random(uint32_t seed) : seed_(seed) {}
  uint32_t Next(uint32_t n) {
    seed_ = static_cast<uint32_t>(uint64_t{seed_} * 16807 % 2147483647);
    return seed_ % n;
  }

 private:
  uint32_t seed_;
};

uint32_t HeaderU32(const std::string& file, size_t at) { return LoadU32(AsBytes(file), at); }
uint16_t HeaderU16(const std::string& file, size_t at) { return LoadU16(AsBytes(file), at); }

class NtxUpkeepTest : public testing::NtxTest {
 protected:
  // T: NAME C(10), NUM N(8,2), D D; indexes on NAME, NUM and DTOS(D) + NAME.
  void MakeTable(bool shared) {
    DBCREATE("T", {{"NAME", 'C', 10, 0}, {"NUM", 'N', 8, 2}, {"D", 'D', 8, 0}});
    ASSERT_TRUE(DBUSEAREA(true, "", "T", "", false));
    DBCREATEINDEX("T_NAME", "NAME");
    DBCREATEINDEX("T_NUM", "NUM");
    DBCREATEINDEX("T_DN", "DTOS(D) + NAME");
    ASSERT_TRUE(DBUSEAREA(false, "", "T", "", shared));
    ORDLISTADD("T_NAME");
    ORDLISTADD("T_NUM");
    ORDLISTADD("T_DN");
  }

  // A short name from few letters, so that keys collide often.
  static std::string Name(Random& r) {
    std::string s;
    for (uint32_t i = 0, n = 1 + r.Next(4); i < n; ++i) {
      s.push_back(static_cast<char>('A' + r.Next(5)));
    }
    return s;
  }

  static void PutRandom(Random& r) {
    FIELDPUT(1, Value(Name(r)));
    FIELDPUT(2, Value::Dbl((static_cast<double>(r.Next(20000)) - 10000) / 4, 2));
    FIELDPUT(3, Value(base::STOD(std::to_string(19900101 + 10000 * r.Next(3) + 100 * r.Next(12)))));
  }

  // Runs `ops` random operations: append (half), change a key, delete or recall.
  static void RandomBatch(Random& r, int ops, bool shared) {
    for (int i = 0; i < ops; ++i) {
      uint32_t op = r.Next(10);
      if (op < 5 || LASTREC() == 0) {
        DBAPPEND();
        PutRandom(r);
      } else {
        DBGOTO(1 + r.Next(static_cast<uint32_t>(LASTREC())));
        if (shared) {
          ASSERT_TRUE(RLOCK());
        }
        if (op < 8) {
          PutRandom(r);
        } else if (op == 8) {
          DBDELETE();
        } else {
          DBRECALL();
        }
      }
      if (shared) {
        DBUNLOCK();
      }
    }
    DBCOMMIT();
  }

  // Whether the walk's keys ascend (numbers by value, text by bytes).
  static bool Sorted(const std::vector<Entry>& walk, bool numeric) {
    return std::is_sorted(walk.begin(), walk.end(), [&](const Entry& a, const Entry& b) {
      return numeric ? std::stod(a.key) < std::stod(b.key) : a.key < b.key;
    });
  }
};

TEST_F(NtxUpkeepTest, RandomChangesKeepEveryOrderRight) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    MakeTable(shared);
    Random r(shared ? 4242 : 777);
    for (int batch = 0; batch < 8; ++batch) {
      RandomBatch(r, 500, shared);
      ASSERT_EQ(CheckOrders(), "") << "after batch " << batch;
    }
    for (int n = 1; n <= 3; ++n) {
      DBSETORDER(n);
      std::vector<Entry> walk = Walk();
      EXPECT_EQ(walk.size(), static_cast<size_t>(LASTREC()));
      EXPECT_TRUE(Sorted(walk, n == 2)) << ORDKEY();
      EXPECT_EQ(WalkBack(), walk);
    }
    DBCLOSEALL();
  }
}

TEST_F(NtxUpkeepTest, FreedPagesAreReusedBeforeTheFileGrows) {
  MakeTable(false);
  for (int i = 0; i < 1200; ++i) {
    DBAPPEND();
    FIELDPUT(1, Value("M" + std::to_string(100000 + i)));
  }
  DBCOMMIT();
  // Moving the first 600 keys to the end empties the pages at the front.
  for (int i = 1; i <= 600; ++i) {
    DBGOTO(i);
    FIELDPUT(1, Value("Z" + std::to_string(100000 + i)));
  }
  DBCOMMIT();
  ASSERT_EQ(CheckOrders(), "");
  std::string file = *fs_.GetFile("T_NAME.ntx");
  ASSERT_NE(HeaderU32(file, 8), 0u) << "no page was freed";
  size_t size = file.size();
  int appended = 0;
  while (HeaderU32(*fs_.GetFile("T_NAME.ntx"), 8) != 0) {
    DBAPPEND();
    FIELDPUT(1, Value("A" + std::to_string(100000 + appended++)));
    DBCOMMIT();
    ASSERT_EQ(fs_.GetFile("T_NAME.ntx")->size(), size) << "grew with free pages left";
    ASSERT_LT(appended, 5000);
  }
  EXPECT_EQ(CheckOrders(), "");
}

TEST_F(NtxUpkeepTest, WritesRaiseTheChangeCounterAndAnotherAreaSeesThem) {
  MakeTable(true);
  for (const char* n : {"DELTA", "ALFA", "CHARLIE"}) {
    DBAPPEND();
    FIELDPUT(1, Value(n));
  }
  DBUNLOCK();
  uint16_t version = HeaderU16(*fs_.GetFile("T_NAME.ntx"), 2);
  ASSERT_TRUE(DBUSEAREA(true, "", "T", "OTHER", true));
  ORDLISTADD("T_NAME");
  EXPECT_EQ(Walk(), (std::vector<Entry>{{2, "ALFA      "}, {3, "CHARLIE   "}, {1, "DELTA     "}}));
  DBSELECTAREA("T");
  DBGOTO(1);
  ASSERT_TRUE(RLOCK());
  FIELDPUT(1, Value("BRAVO"));
  DBUNLOCK();
  EXPECT_EQ(HeaderU16(*fs_.GetFile("T_NAME.ntx"), 2), version + 1);
  DBSELECTAREA("OTHER");
  EXPECT_EQ(Walk(), (std::vector<Entry>{{2, "ALFA      "}, {1, "BRAVO     "}, {3, "CHARLIE   "}}));
  EXPECT_TRUE(DBSEEK(Value("BR")));
  EXPECT_EQ(RECNO(), 1);
}

// Opening a shared index reads its size and header under the read lock: while another
// station holds the write lock (between its new pages and its header) the open waits, which
// the in-memory disk shows as a refused lock; once it is released the open goes through.
TEST_F(NtxUpkeepTest, AnOpenReadsTheHeaderUnderTheReadLock) {
  MakeTable(/*shared=*/true);
  DBCLOSEALL();
  auto other = fs_.NewStation();
  auto writer = other->Open("T_NAME.ntx", {});
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE((*writer)
                  ->Lock(kNtxLockRange.offset, kNtxLockRange.length, os::LockMode::kExclusive,
                         os::Wait::kNo)
                  .ok());
  auto refused = NtxFile::Open(fs_, "T_NAME.ntx", /*shared=*/true, /*read_only=*/false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().kind(), base::ErrorKind::kLockRefused) << refused.status().ToString();
  ASSERT_TRUE((*writer)->Unlock(kNtxLockRange.offset, kNtxLockRange.length).ok());
  auto opened = NtxFile::Open(fs_, "T_NAME.ntx", /*shared=*/true, /*read_only=*/false);
  EXPECT_TRUE(opened.ok()) << opened.status().ToString();
}

TEST_F(NtxUpkeepTest, SkipsAndSeeksPassOverDeletedRecordsWhenAsked) {
  MakeTable(false);
  for (const char* n : {"B", "A", "C", "A", "D"}) {
    DBAPPEND();
    FIELDPUT(1, Value(n));
  }
  for (int rec : {2, 5}) {
    DBGOTO(rec);
    DBDELETE();
  }
  base::settings().deleted = true;
  std::vector<int64_t> seen;
  for (DBGOTOP(); !EOF_(); DBSKIP(1)) {
    seen.push_back(RECNO());
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{4, 1, 3}));
  DBGOBOTTOM();
  EXPECT_EQ(RECNO(), 3);
  EXPECT_TRUE(DBSEEK(Value("A")));  // record 2 is hidden: its equal, record 4
  EXPECT_EQ(RECNO(), 4);
  EXPECT_FALSE(DBSEEK(Value("D")));
  EXPECT_TRUE(EOF_());
  EXPECT_FALSE(DBSEEK(Value("D"), true));  // soft: nothing after it either
  EXPECT_TRUE(EOF_());
  base::settings().deleted = false;
  EXPECT_TRUE(DBSEEK(Value("A")));
  EXPECT_EQ(RECNO(), 2);
  EXPECT_TRUE(DBSEEK(Value("A"), {}, /*last=*/true));
  EXPECT_EQ(RECNO(), 4);
}

TEST_F(NtxUpkeepTest, PackZapAndReindexRebuildEveryOrder) {
  MakeTable(false);
  Random r(99);
  RandomBatch(r, 2000, false);
  for (int rec = 1; rec <= LASTREC(); rec += 3) {
    DBGOTO(rec);
    DBDELETE();
  }
  DBPACK_();
  EXPECT_EQ(CheckOrders(), "");
  EXPECT_EQ(Walk().size(), static_cast<size_t>(LASTREC()));
  // A reindex writes what a fresh build over the same records writes.
  DBREINDEX();
  std::string reindexed = *fs_.GetFile("T_NUM.ntx");
  DBCREATEINDEX("FRESH", "NUM");
  EXPECT_TRUE(*fs_.GetFile("FRESH.ntx") == reindexed);
  DBSETINDEX("T_NAME");
  DBZAP_();
  EXPECT_EQ(ORDCOUNT(), 2);
  EXPECT_EQ(fs_.GetFile("FRESH.ntx")->size(), 2048u);
  EXPECT_EQ(fs_.GetFile("T_NAME.ntx")->size(), 2048u);
  EXPECT_EQ(CheckOrders(), "");
  DBAPPEND();
  FIELDPUT(1, Value("X"));
  DBSETORDER(2);
  EXPECT_EQ(Walk(), (std::vector<Entry>{{1, "X         "}}));
}

// A progress display hangs on the key block: it runs exactly once per record, and an empty
// table gives an empty index.
TEST_F(NtxUpkeepTest, TheKeyBlockRunsOncePerRecord) {
  MakeTable(false);
  int calls = 0;
  base::BlockRef counting = base::MakeBlock([&](std::span<const Value>) -> Value {
    ++calls;
    return FIELDGET(1);
  });
  DBCREATEINDEX("EMPTY", "NAME", counting);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(fs_.GetFile("EMPTY.ntx")->size(), 2048u);
  for (int i = 0; i < 45; ++i) {
    DBAPPEND();
    FIELDPUT(1, Value(std::string(1, static_cast<char>('Z' - i % 26))));
  }
  DBCREATEINDEX("COUNTED", "NAME", counting);
  EXPECT_EQ(calls, 45);
  EXPECT_EQ(ORDCOUNT(), 1);
  EXPECT_EQ(Walk().front().key, "A         ");
}

TEST_F(NtxUpkeepTest, TheOrderList) {
  MakeTable(false);
  for (const char* n : {"B", "A"}) {
    DBAPPEND();
    FIELDPUT(1, Value(n));
    FIELDPUT(2, Value::Int(n[0] == 'A' ? 5 : 1));
  }
  EXPECT_EQ(ORDCOUNT(), 3);
  EXPECT_EQ(INDEXORD(), 1);
  EXPECT_EQ(ORDNAME(Value::Int(2)), "T_NUM");
  EXPECT_EQ(INDEXKEY(3), "DTOS(D) + NAME");
  EXPECT_EQ(ORDSETFOCUS(Value("t_num")), "T_NAME");
  EXPECT_EQ(INDEXORD(), 2);
  DBGOTOP();
  EXPECT_EQ(RECNO(), 1);
  EXPECT_EQ(ORDSETFOCUS(Value("NOSUCH")), "T_NUM");
  EXPECT_EQ(INDEXORD(), 2);
  ORDSETFOCUS(Value::Int(0));
  DBGOTOP();
  EXPECT_EQ(RECNO(), 1);
  EXPECT_EQ(ORDKEY(), "");
  try {
    DBSEEK(Value("A"));
    ADD_FAILURE() << "a seek without an order raised nothing";
  } catch (const Raised& e) {
    EXPECT_EQ(e.error->sub_code, 1201);
  }
  ORDSETFOCUS(Value::Int(1));
  try {
    DBSEEK(Value::Int(1));
    ADD_FAILURE() << "a numeric seek in a character order raised nothing";
  } catch (const Raised& e) {
    EXPECT_EQ(e.error->gen_code, base::gen::kDataType);
  }
  ORDLISTCLEAR();
  EXPECT_EQ(ORDCOUNT(), 0);
  EXPECT_EQ(INDEXORD(), 0);
}

}  // namespace
}  // namespace tavix::rt::rdd
