// Damaged NTX files: each case breaks a good index one way. Attaching or walking it raises a
// runtime error that says what is wrong (never a crash or a wrong walk), the file is left
// as it was, and the checker names the damage.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rt/base/settings.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/ntx_check.h"
#include "rt/rdd/ntx_testutil.h"

namespace tavix::rt::rdd {
namespace {

using base::Value;
using testing::Raised;

void Put16(std::string& f, size_t at, uint16_t v) {
  f[at] = static_cast<char>(v & 0xFF);
  f[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& f, size_t at, uint32_t v) {
  Put16(f, at, static_cast<uint16_t>(v & 0xFFFF));
  Put16(f, at + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t Get32(const std::string& f, size_t at) { return LoadU32(AsBytes(f), at); }

// The good index: NAME C(10) over 300 records "K00001" ..., two levels (root last).
// Page 1024 is the first leaf; the offset table of a page starts at byte 2.
struct Case {
  const char* what;
  std::function<void(std::string&)> damage;
  bool raises;        // attaching or walking raises (else only the checker sees it)
  const char* finds;  // a piece of the checker's report
};

const Case kCases[] = {
    {"unknown signature", [](std::string& f) { Put16(f, 0, 0x1234); }, true, "signature"},
    {"key size 0", [](std::string& f) { Put16(f, 14, 0); }, true, "key size"},
    {"item size not key size + 8", [](std::string& f) { Put16(f, 12, 30); }, true, "item size"},
    {"max items past a page", [](std::string& f) { Put16(f, 18, 200); }, true, "max"},
    {"root not a page offset", [](std::string& f) { Put32(f, 4, 1500); }, true, "root"},
    {"root past the end", [](std::string& f) { Put32(f, 4, 1 << 20); }, true, "root"},
    {"key expression empty", [](std::string& f) { f[22] = 0; }, true, "expression"},
    {"cut in the middle of a page", [](std::string& f) { f.resize(f.size() - 700); }, true, "page"},
    {"leaf with more keys than fit", [](std::string& f) { Put16(f, 1024, 60); }, true, "keys"},
    {"offset table naming one slot twice",
     [](std::string& f) { Put16(f, 1024 + 4, LoadU16(AsBytes(f), 1024 + 2)); }, true,
     "offset table"},
    {"child pointing back to the root",
     [](std::string& f) {
       uint32_t root = Get32(f, 4);
       uint16_t slot = LoadU16(AsBytes(f), root + 2 + 2);  // item 1 of the root
       Put32(f, root + slot, root);
     },
     true, "page"},
    {"keys out of order",
     [](std::string& f) {
       uint16_t slot = LoadU16(AsBytes(f), 1024 + 2);  // item 0 of the first leaf
       f[1024 + slot + 8] = 'Z';
     },
     false, "out of order"},
    {"record number past the table",
     [](std::string& f) {
       uint16_t slot = LoadU16(AsBytes(f), 1024 + 2 + 2);
       Put32(f, 1024 + slot + 4, 9999);
     },
     false, "9999"},
    {"free list in a circle",
     [](std::string& f) {
       uint32_t end = static_cast<uint32_t>(f.size());
       f.resize(end + 1024, '\0');
       Put32(f, 8, end);
       Put16(f, end + 2, 2 * (50 + 2));  // offset table entry 0
       Put32(f, end + 2 * (50 + 2), end);
     },
     false, "circle"},
};

class NtxDamageTest : public testing::NtxTest {};

TEST_F(NtxDamageTest, EachDamageIsReportedAndNothingIsWritten) {
  DBCREATE("T", {{"NAME", 'C', 10, 0}});
  ASSERT_TRUE(DBUSEAREA(true, "", "T", "", false));
  for (int i = 1; i <= 300; ++i) {
    DBAPPEND();
    FIELDPUT(1, Value("K" + std::to_string(100000 + i)));
  }
  DBCREATEINDEX("GOOD", "NAME");
  ORDLISTCLEAR();
  const std::string good = *fs_.GetFile("GOOD.ntx");
  ASSERT_GT(good.size(), 4096u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    c.damage(bad);
    ASSERT_TRUE(fs_.PutFile("BAD.ntx", bad).ok());
    std::string said;
    try {
      ORDLISTADD("BAD");
      for (DBGOTOP(); !EOF_(); DBSKIP(1)) {
      }
      DBGOBOTTOM();
      DBSEEK(Value("K1002"));
    } catch (const Raised& e) {
      said = e.error->description + " " + e.error->filename;
    }
    ORDLISTCLEAR();
    if (c.raises) {
      EXPECT_NE(said, "") << "no error raised";
      EXPECT_NE(said.find("BAD.ntx"), std::string::npos) << said;
    }
    EXPECT_TRUE(*fs_.GetFile("BAD.ntx") == bad) << "the damaged file was written";
    std::string all;
    {
      auto file = fs_.Open("BAD.ntx", {});
      ASSERT_TRUE(file.ok());
      for (const std::string& p : CheckNtxStructure(**file, "BAD.ntx", nullptr).problems) {
        all += p + "\n";
      }
    }
    if (!c.raises) {  // attached, the checker also compares with the records
      ORDLISTADD("BAD");
      all += CheckOrders();
      ORDLISTCLEAR();
    }
    EXPECT_NE(all.find(c.finds), std::string::npos) << all;
  }
}

// Records whose keys changed or that came while the indexes were not attached: the check
// names each, the same in memory as through sorted runs in a scratch file (a tiny budget).
TEST_F(NtxDamageTest, RecordProblemsAreTheSameThroughSortedRuns) {
  DBCREATE("T", {{"NAME", 'C', 10, 0}});
  ASSERT_TRUE(DBUSEAREA(true, "", "T", "", false));
  for (int i = 1; i <= 300; ++i) {
    DBAPPEND();
    FIELDPUT(1, Value("K" + std::to_string(100000 + i)));
  }
  DBCREATEINDEX("ALL", "NAME");
  DBCREATEINDEX("UNIQ", "LEFT(NAME, 5)", nullptr, /*unique=*/true);
  ORDLISTCLEAR();
  DBGOTO(5);
  FIELDPUT(1, Value("X5"));
  DBAPPEND();
  FIELDPUT(1, Value("K100401"));  // a new key for both
  DBAPPEND();
  FIELDPUT(1, Value("K100002"));  // a key UNIQ holds already
  ORDLISTADD("ALL");
  ORDLISTADD("UNIQ");
  const std::string in_memory = CheckOrders();
  const uint64_t budget = std::exchange(base::settings().memory_budget, 256);
  const std::string through_runs = CheckOrders();
  base::settings().memory_budget = budget;
  EXPECT_EQ(through_runs, in_memory);
  EXPECT_FALSE(fs_.GetFile("/CHECK.TMP").ok());
  for (const char* said : {
           "ALL.ntx: record 5 is indexed under \"K100005   \" but its key is \"X5        \"\n",
           "ALL.ntx: record 301 (key \"K100401   \") is missing from the index\n",
           "ALL.ntx: record 302 (key \"K100002   \") is missing from the index\n",
           "UNIQ.ntx: record 5 (key \"X5   \") is missing from the index\n",
           "UNIQ.ntx: record 301 (key \"K1004\") is missing from the index\n",
       }) {
    EXPECT_NE(in_memory.find(said), std::string::npos) << said << "in:\n" << in_memory;
  }
  EXPECT_EQ(in_memory.find("record 302 (key \"K1000\")"), std::string::npos) << in_memory;
}

// Two items of the root pointing to one leaf: walks in either direction stop at the second
// entry into that leaf instead of walking it again (with such pages at every level a walk
// would list 2^depth times the keys).
TEST_F(NtxDamageTest, APageReachedTwiceStopsTheWalkBothWays) {
  DBCREATE("T", {{"NAME", 'C', 10, 0}});
  ASSERT_TRUE(DBUSEAREA(true, "", "T", "", false));
  for (int i = 1; i <= 300; ++i) {
    DBAPPEND();
    FIELDPUT(1, Value("K" + std::to_string(100000 + i)));
  }
  DBCREATEINDEX("DAG", "NAME");
  ORDLISTCLEAR();
  std::string bytes = *fs_.GetFile("DAG.ntx");
  const uint32_t root = Get32(bytes, 4);
  const uint16_t first = LoadU16(AsBytes(bytes), root + 2);
  const uint16_t second = LoadU16(AsBytes(bytes), root + 4);
  Put32(bytes, root + second, Get32(bytes, root + first));
  ASSERT_TRUE(fs_.PutFile("DAG.ntx", bytes).ok());
  ORDLISTADD("DAG");
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    int steps = 0;
    std::string said;
    try {
      for (forward ? DBGOTOP() : DBGOBOTTOM(); !EOF_() && !BOF_() && steps < 1000; ++steps) {
        DBSKIP(forward ? 1 : -1);
      }
    } catch (const Raised& e) {
      said = e.error->description + " " + e.error->filename;
    }
    EXPECT_NE(said.find("is reached twice"), std::string::npos) << said;
    EXPECT_NE(said.find("DAG.ntx"), std::string::npos) << said;
    EXPECT_LT(steps, 300);
  }
  ORDLISTCLEAR();
  EXPECT_TRUE(*fs_.GetFile("DAG.ntx") == bytes);
}

}  // namespace
}  // namespace tavix::rt::rdd
