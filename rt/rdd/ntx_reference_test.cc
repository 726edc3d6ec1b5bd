// The NTX files the applications' driver wrote: each walks (both ways) as its listing says,
// every seek case lands where the listing says, and an index built here with the same key
// on the same table walks the same way and has the same bytes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rt/base/settings.h"
#include "rt/expr/compiler.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/ntx_index.h"
#include "rt/rdd/ntx_testutil.h"
#include "rt/rdd/rdd_testutil.h"

namespace tavix::rt::rdd {
namespace {

using testing::Entry;
using testing::PutReference;
using testing::ReadOrderListing;
using testing::ReadReference;

struct RefIndex {
  const char* ntx;
  const char* table;
  const char* key;  // as the header keeps it
  bool unique;
  bool bulk;  // built in one go (grown.ntx grew by single inserts)
};

constexpr RefIndex kIndexes[] = {
    {"typ_c", "types", "Upper( C10 )", false, true},
    {"typ_n", "types", "N12", false, true},
    {"typ_d", "types", "D", false, true},
    {"typ_l", "types", "L", false, true},
    {"typ_cmp", "types", "Str( N5, 5 ) + DToS( D )", false, true},
    {"typ_u", "types", "C1", true, true},
    {"big_name", "big", "NAME", false, true},
    {"big_num", "big", "NUM", false, true},
    {"grown", "grown", "K", false, false},
};

class NtxReferenceTest : public testing::NtxTest {
 protected:
  void Use(const RefIndex& r) {
    PutReference(fs_, std::string(r.table) + ".dbf");
    if (std::string(r.table) == "types") {
      PutReference(fs_, "types.dbt");
    }
    PutReference(fs_, std::string(r.ntx) + ".ntx");
    ASSERT_TRUE(DBUSEAREA(true, "", std::string(r.table) + ".dbf", "", false));
  }
};

TEST_F(NtxReferenceTest, EveryIndexWalksAsItsListingBothWaysAndChecksClean) {
  for (const RefIndex& r : kIndexes) {
    SCOPED_TRACE(r.ntx);
    Use(r);
    ORDLISTADD(r.ntx);
    ASSERT_EQ(ORDCOUNT(), 1);
    EXPECT_EQ(ORDKEY(), r.key);
    EXPECT_EQ(ORDNAME(), NtxOrderName(std::string(r.ntx) + ".ntx"));
    std::vector<Entry> want = ReadOrderListing(std::string(r.ntx) + ".order.txt");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Walk(), want);
    EXPECT_EQ(WalkBack(), want);
    EXPECT_EQ(CheckOrders(), "");
    DBCLOSEALL();
  }
}

TEST_F(NtxReferenceTest, OurBuildWalksTheSameAndHasTheSameBytes) {
  for (const RefIndex& r : kIndexes) {
    SCOPED_TRACE(r.ntx);
    Use(r);
    DBCREATEINDEX("OURS.ntx", r.key, nullptr, r.unique);
    std::vector<Entry> want = ReadOrderListing(std::string(r.ntx) + ".order.txt");
    if (r.bulk) {
      EXPECT_EQ(Walk(), want);
      EXPECT_TRUE(*fs_.GetFile("OURS.ntx") == ReadReference(std::string(r.ntx) + ".ntx"))
          << "the built file's bytes differ from the driver's";
    } else {
      // Equal keys of a grown index stay in insertion order; a build puts them in record
      // order. The keys themselves come in the same order.
      std::vector<Entry> got = Walk();
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].key, want[i].key) << i;
      }
    }
    EXPECT_EQ(CheckOrders(), "");
    DBCLOSEALL();
  }
}

// A budget so small that a build sorts its keys through many runs in a scratch file: the
// same bytes as the driver's, and no scratch file left.
TEST_F(NtxReferenceTest, ABuildThroughSortedRunsHasTheSameBytes) {
  const uint64_t budget = std::exchange(base::settings().memory_budget, 512);
  for (const RefIndex& r : kIndexes) {
    if (!r.bulk) {
      continue;
    }
    SCOPED_TRACE(r.ntx);
    Use(r);
    DBCREATEINDEX("OURS.ntx", r.key, nullptr, r.unique);
    EXPECT_TRUE(*fs_.GetFile("OURS.ntx") == ReadReference(std::string(r.ntx) + ".ntx"))
        << "the built file's bytes differ from the driver's";
    EXPECT_FALSE(fs_.GetFile("OURS.ntx.tvxrun").ok());
    DBCLOSEALL();
  }
  base::settings().memory_budget = budget;
}

// seek.txt: index, key literal, SOFTSEEK, EXACT, DELETED, LAST, then FOUND(), RECNO(), EOF().
// Cases of the same form that the listing lacks: an empty text sought softly is not found
// and leaves the table on the phantom record.
constexpr const char* kMoreSeekCases =
    "big_name.ntx\t\"\"\tON\tOFF\tOFF\tOFF\t.F.\t8001\t.T.\n"
    "big_name.ntx\t\"\"\tON\tOFF\tOFF\tON\t.F.\t8001\t.T.\n"
    "big_name.ntx\t\"\"\tON\tON\tON\tOFF\t.F.\t8001\t.T.\n";

TEST_F(NtxReferenceTest, SeekCasesLandWhereTheListingSays) {
  std::istringstream in(ReadReference("seek.txt") + kMoreSeekCases);
  std::string line;
  std::string open;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::vector<std::string> f;
    std::istringstream cols(line);
    for (std::string c; std::getline(cols, c, '\t');) {
      f.push_back(c);
    }
    ASSERT_EQ(f.size(), 9u) << line;
    SCOPED_TRACE(line);
    std::string ntx = f[0].substr(0, f[0].size() - 4);
    if (ntx != open) {
      DBCLOSEALL();
      for (const RefIndex& r : kIndexes) {
        if (ntx == r.ntx) {
          Use(r);
        }
      }
      ORDLISTADD(ntx);
      open = ntx;
    }
    auto key = expr::Compile(f[1]);
    ASSERT_TRUE(key.ok());
    base::settings().softseek = f[2] == "ON";
    base::settings().exact = f[3] == "ON";
    base::settings().deleted = f[4] == "ON";
    bool found = DBSEEK((*key)->Evaluate(), {}, f[5] == "ON");
    EXPECT_EQ(found ? ".T." : ".F.", f[6]);
    EXPECT_EQ(FOUND(), found);
    EXPECT_EQ(std::to_string(RECNO()), f[7]);
    EXPECT_EQ(EOF_() ? ".T." : ".F.", f[8]);
    ++cases;
  }
  EXPECT_GT(cases, 50);
}

}  // namespace
}  // namespace tavix::rt::rdd
