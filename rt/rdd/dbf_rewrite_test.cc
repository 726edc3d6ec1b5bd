// What reaches the disk, and in which order: pack, zap and reindex replace whole files only
// when the new ones are complete (a failure at any write leaves every file as it was), the
// files of one table are replaced together through a journal, DBCOMMIT writes the header and
// forces the files to the disk, long exclusive appends write the header now and then, records
// reach the file before the index entries pointing to them, and new index pages before the
// pages and the header pointing to them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/expr/registry.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/ntx_index.h"
#include "rt/rdd/ntx_testutil.h"

namespace tavix::rt::rdd {
namespace {

using base::Value;
using testing::Raised;

// The parts of an operation-log line "write /T.DBF@98+15".
struct Write {
  std::string path;
  uint64_t offset = 0;
};
std::vector<Write> WritesIn(const std::vector<std::string>& log) {
  std::vector<Write> out;
  for (const std::string& line : log) {
    if (line.starts_with("write ")) {
      size_t at = line.rfind('@');
      out.push_back({line.substr(6, at - 6), std::stoull(line.substr(at + 1))});
    }
  }
  return out;
}

class DbfRewriteTest : public testing::NtxTest {
 protected:
  // T: K C(8), NUM N(6), NOTE M; indexes T_K on K and T_N on NUM; `n` records, every third
  // one deleted, most with a memo.
  void MakeTable(int n) {
    DBCREATE("T", {{"K", 'C', 8, 0}, {"NUM", 'N', 6, 0}, {"NOTE", 'M', 10, 0}});
    ASSERT_TRUE(DBUSEAREA(false, "", "T", "", false));
    for (int i = 1; i <= n; ++i) {
      DBAPPEND();
      FIELDPUT(1, Value("K" + std::to_string(n - i)));
      FIELDPUT(2, Value::Int(i % 17));
      if (i % 4 != 0) {
        FIELDPUT(3, Value(std::string(static_cast<size_t>(i * 37 % 900), 'a' + i % 26)));
      }
      if (i % 3 == 0) {
        DBDELETE();
      }
    }
    DBCREATEINDEX("T_K", "K");
    DBCREATEINDEX("T_N", "NUM");
    ASSERT_TRUE(DBUSEAREA(false, "", "T", "", false));
    ORDLISTADD("T_K");
    ORDLISTADD("T_N");
  }
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> out;
    base::Result<std::vector<os::HostEntry>> listed = fs_.ListDir("/");
    EXPECT_TRUE(listed.ok());
    for (const os::HostEntry& e : listed.ok() ? *listed : std::vector<os::HostEntry>()) {
      out[e.name] = *fs_.GetFile("/" + e.name);
    }
    return out;
  }
};

// A write that fails anywhere in a pack, a zap or a reindex leaves every file byte for byte
// as it was, and the table and its orders go on; then the same operation goes through.
TEST_F(DbfRewriteTest, AFailedWriteAnywhereLeavesEveryFileAsItWas) {
  struct Case {
    const char* name;
    void (*run)();
    int64_t records_after;
  };
  const Case cases[] = {
      {"pack", [] { DBPACK_(); }, 40},
      {"reindex", [] { DBREINDEX(); }, 40},
      {"zap", [] { DBZAP_(); }, 0},
  };
  MakeTable(60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool done = false;
    for (int n = 1; !done && n < 500; ++n) {
      const std::map<std::string, std::string> before = Files();
      const int64_t records = LASTREC();
      fs_.FailNthWrite(n);
      try {
        c.run();
        done = true;
      } catch (const Raised& r) {
        EXPECT_EQ(r.error->os_code, 29) << "write " << n << ": " << r.error->description;
      }
      fs_.ClearFaults();
      if (!done) {
        ASSERT_EQ(Files(), before) << "write " << n;
        ASSERT_EQ(LASTREC(), records);
        ASSERT_EQ(CheckOrders(), "");
      }
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(LASTREC(), c.records_after);
    EXPECT_EQ(CheckOrders(), "");
    for (const auto& [name, bytes] : Files()) {
      EXPECT_FALSE(name.ends_with(".tvxnew") || name.ends_with(".tvxjnl")) << name;
    }
  }
}

// An error a key expression raises while the indexes rebuild (the error block throws here)
// leaves the old files, no temporary file, and the table and its orders working on them.
TEST_F(DbfRewriteTest, AnErrorRaisedWhileAnIndexRebuildsLeavesEverythingAsItWas) {
  static bool fail = false;
  expr::Register("REWRITEKEY", expr::Capability::kReadOnly, [](std::span<const Value> a) -> Value {
    if (fail) {
      base::RaiseError(base::MakeError(base::gen::kArg, "BASE", 1099, "REWRITEKEY"));
    }
    return a.empty() ? Value() : a[0];
  });
  MakeTable(30);
  DBCREATEINDEX("T_R", "REWRITEKEY(K)");
  ORDLISTADD("T_K");
  const std::map<std::string, std::string> before = Files();
  for (void (*run)() : {+[] { DBPACK_(); }, +[] { DBZAP_(); }, +[] { DBREINDEX(); }}) {
    fail = true;
    EXPECT_THROW(run(), Raised);
    fail = false;
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(LASTREC(), 30);
    EXPECT_EQ(CheckOrders(), "");
  }
  DBPACK_();
  EXPECT_EQ(LASTREC(), 20);
  EXPECT_EQ(CheckOrders(), "");
}

// Pack writes only new files (never the old ones), then replaces the memo file, the table and
// its indexes together through the journal; a journal left behind keeps the table closed.
TEST_F(DbfRewriteTest, PackReplacesTheTableItsMemoFileAndItsIndexesTogether) {
  MakeTable(30);
  fs_.StartOperationLog();
  DBPACK_();
  std::vector<std::string> log = fs_.TakeOperationLog();
  std::vector<std::string> renames;
  for (const std::string& line : log) {
    if (line.starts_with("rename ")) {
      renames.push_back(line.substr(line.rfind(' ') + 1));
    } else if (line.starts_with("write ") && renames.empty()) {
      std::string path = line.substr(6, line.rfind('@') - 6);
      EXPECT_TRUE(path.ends_with(".tvxnew") || path == "/T.dbf.tvxjnl") << line;
    }
  }
  EXPECT_EQ(renames, (std::vector<std::string>{"/T.dbt", "/T.dbf", "/T_K.ntx", "/T_N.ntx"}));
  EXPECT_NE(std::find(log.begin(), log.end(), "create /T.dbf.tvxjnl"), log.end());
  EXPECT_EQ(log.back(), "syncdir /");
  EXPECT_EQ(LASTREC(), 20);
  EXPECT_EQ(CheckOrders(), "");

  DBCLOSEALL();
  ASSERT_TRUE(fs_.PutFile("T.dbf.tvxjnl", "TAVIX rewrite journal\n").ok());
  try {
    DBUSEAREA(false, "", "T", "", false);
    ADD_FAILURE() << "a table with a rewrite journal was opened";
  } catch (const Raised& r) {
    EXPECT_NE(r.error->description.find("interrupted"), std::string::npos) << r.error->description;
  }
}

// DBCOMMIT writes the records, in exclusive use the header counting them and the end mark,
// then forces the table, the memo file and the index files to the disk. The record reaches
// the file before the index entry that points to it.
TEST_F(DbfRewriteTest, DbcommitWritesTheHeaderAndForcesEveryFileToTheDisk) {
  MakeTable(3);
  fs_.StartOperationLog();
  DBAPPEND();
  FIELDPUT(1, Value("NEW"));
  FIELDPUT(3, Value("memo"));
  DBCOMMIT();
  std::vector<std::string> log = fs_.TakeOperationLog();
  std::vector<Write> writes = WritesIn(log);
  auto first_index_write = std::find_if(writes.begin(), writes.end(),
                                        [](const Write& w) { return w.path.ends_with(".ntx"); });
  auto record_write = std::find_if(writes.begin(), writes.end(), [](const Write& w) {
    return w.path == "/T.dbf" && w.offset == 130u + 3 * 25;
  });
  ASSERT_NE(record_write, writes.end());
  EXPECT_LT(record_write, first_index_write);
  std::vector<std::string> tail(log.end() - 4, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"sync /T.dbf", "sync /T.dbt", "sync /T_K.ntx",
                                            "sync /T_N.ntx"}));
  std::string dbf = *fs_.GetFile("T.dbf");
  EXPECT_EQ(LoadU32(AsBytes(dbf), 4), 4u);
  EXPECT_EQ(dbf.size(), 130u + 4 * 25 + 1);
  EXPECT_EQ(dbf.back(), '\x1A');
}

// Exclusive appends without a commit write the header every kCheckpointRecords records: a
// process killed during a long import leaves a header that counts what it wrote.
TEST_F(DbfRewriteTest, LongExclusiveAppendsWriteTheHeaderNowAndThen) {
  DBCREATE("B", {{"N", 'N', 6, 0}});
  ASSERT_TRUE(DBUSEAREA(false, "", "B", "", false));
  const uint32_t n = DbfTable::kCheckpointRecords + 10;
  for (uint32_t i = 1; i <= n; ++i) {
    DBAPPEND();
    FIELDPUT(1, Value::Int(i));
  }
  std::string dbf = *fs_.GetFile("B.dbf");
  EXPECT_EQ(LoadU32(AsBytes(dbf), 4), DbfTable::kCheckpointRecords);
  EXPECT_EQ(dbf.size(), 66u + DbfTable::kCheckpointRecords * 7 + 1);
  EXPECT_EQ(dbf.back(), '\x1A');
  DBCLOSEAREA();
  EXPECT_EQ(LoadU32(AsBytes(*fs_.GetFile("B.dbf")), 4), n);
}

// Index upkeep writes the pages it took for new content first, then the pages it changed,
// then the header: a kill in between never leaves a page or the header pointing to a page
// not yet written.
TEST_F(DbfRewriteTest, NewIndexPagesReachTheFileBeforeWhatPointsToThem) {
  DBCREATE("W", {{"K", 'C', 100, 0}});  // 8 keys a page: splits come soon
  ASSERT_TRUE(DBUSEAREA(false, "", "W", "", false));
  DBCREATEINDEX("W_K", "K");
  bool split = false;
  for (int i = 0; i < 60; ++i) {
    const uint64_t size = fs_.GetFile("W_K.ntx")->size();
    fs_.StartOperationLog();
    DBAPPEND();
    FIELDPUT(1, Value(std::to_string(i * 7919 % 1000)));
    DBCOMMIT();
    std::vector<uint64_t> offsets;
    for (const Write& w : WritesIn(fs_.TakeOperationLog())) {
      if (w.path == "/W_K.ntx") {
        offsets.push_back(w.offset);
      }
    }
    SCOPED_TRACE(i);
    ASSERT_FALSE(offsets.empty());
    EXPECT_EQ(offsets.back(), 0u);  // the header last
    bool seen_old = false;
    for (size_t k = 0; k + 1 < offsets.size(); ++k) {
      bool fresh = offsets[k] >= size;
      EXPECT_FALSE(fresh && seen_old) << "new page " << offsets[k] << " after a changed one";
      seen_old = seen_old || !fresh;
      split = split || fresh;
    }
  }
  EXPECT_TRUE(split);
  EXPECT_EQ(CheckOrders(), "");
}

TEST_F(DbfRewriteTest, TheIndexFileRuleFindsTheAliasAndUpToTwoCharacters) {
  ASSERT_TRUE(fs_.MakeDir("/d").ok());
  for (const char* name : {"CLI.DBF", "CLI.NTX", "cli1.ntx", "CLI12.NTX", "CLI123.NTX", "CLIX.IDX",
                           "OTHER.NTX", "CLI.NTX.tvxnew"}) {
    ASSERT_TRUE(fs_.PutFile(std::string("/d/") + name, "").ok());
  }
  auto found = FindTableIndexes(fs_, "/d/CLI.DBF");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, (std::vector<std::string>{"/d/CLI.NTX", "/d/CLI12.NTX", "/d/cli1.ntx"}));
  EXPECT_EQ(IndexFileMask("CLIENTI"), "CLIENTI??.ntx");
}

}  // namespace
}  // namespace tavix::rt::rdd
