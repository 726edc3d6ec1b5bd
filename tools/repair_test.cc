// tavix-db repair on a table of damage cases: each brings back every record and memo, leaves
// indexes that check clean and keeps a copy of what it changed; and what it must leave alone.
#include "tools/repair_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "rt/os/temp_dir_testutil.h"
#include "tools/index_commands.h"
#include "tools/table_commands.h"

namespace tavix::tools {
namespace {

struct Outcome {
  int code;
  std::string out;
};

// T: K C(6), N N(6), M memo; 300 records (every 7th deleted), memos of several blocks now and
// then; TK.ntx on K, TN.ntx on STR(N,6)+K. Header 130 bytes, records of 23 bytes.
constexpr size_t kFirst = 130;
constexpr size_t kLength = 23;

class RepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ostringstream out, err;
    ASSERT_EQ(CreateTable({P("T"), "K:C:6", "N:N:6", "M:M"}, out, err), 0) << err.str();
    std::string csv = "K,N,_deleted,M\r\n";
    for (int i = 1; i <= 300; ++i) {
      csv += "K" + std::to_string(1000 - i) + "," + std::to_string(i * 37 % 101) + "," +
             (i % 7 == 0 ? "*" : "") + ",memo " + std::to_string(i) +
             std::string(i % 50 == 0 ? 1500 : 0, 'x') + "\r\n";
    }
    dir_.WriteFile("in.csv", csv);
    ASSERT_EQ(ImportTable({P("T"), P("in.csv")}, out, err), 0) << err.str();
    ASSERT_EQ(BuildIndex({P("T"), P("TK"), "K"}, out, err), 0) << err.str();
    ASSERT_EQ(BuildIndex({P("T"), P("TN"), "STR(N,6)+K"}, out, err), 0) << err.str();
    records_ = Export();
  }
  Outcome Run(int (*command)(const Args&, std::ostream&, std::ostream&), Args args) {
    std::ostringstream out, err;
    int code = command(args, out, err);
    return {code, out.str() + err.str()};
  }
  std::string Export() { return Run(ExportTable, {P("T")}).out; }
  std::string P(std::string_view name) { return dir_.Child(name); }
  // The files whose name starts with `prefix` and ends in ".bak".
  std::vector<std::string> Copies(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      std::string n = e.path().filename().string();
      if (n.starts_with(prefix) && n.ends_with(".bak")) {
        out.push_back(n);
      }
    }
    return out;
  }
  void Patch(const std::string& file, const std::function<void(std::string&)>& change) {
    std::string bytes = dir_.ReadFile(file);
    change(bytes);
    dir_.WriteFile(file, bytes);
  }
  static void PutU32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      b[at + i] = static_cast<char>(v >> (8 * i));
    }
  }

  rt::os::ScopedTempDir dir_;
  std::string records_;
};

TEST_F(RepairTest, EachDamageIsRepairedWithEveryRecordAndMemoBack) {
  const size_t end = kFirst + 300 * kLength;  // where the end-of-file mark is
  struct Case {
    const char* what;
    const char* file;
    std::function<void(std::string&)> damage;
    Args extra;           // after the index names
    const char* changed;  // a line repair prints
  };
  const std::vector<Case> cases = {
      {"count too low, no end mark (a killed exclusive append)",
       "T.dbf",
       [](std::string& b) {
         PutU32(b, 4, 120);
         b.pop_back();
       },
       {},
       "record count 120 -> 300"},
      {"count too high",
       "T.dbf",
       [](std::string& b) { PutU32(b, 4, 4000); },
       {},
       "record count 4000 -> 300"},
      {"stray bytes where the end mark was",
       "T.dbf",
       [&](std::string& b) { b.replace(end, 1, "garbage"); },
       {},
       "cut the 7 bytes after record 300"},
      {"next free block 0",
       "T.dbt",
       [](std::string& b) { PutU32(b, 0, 0); },
       {},
       "next free block 0 -> "},
      {"next free block inside the memos",
       "T.dbt",
       [](std::string& b) { PutU32(b, 0, 3); },
       {},
       "next free block 3 -> "},
      {"next free block past the end",
       "T.dbt",
       [](std::string& b) { PutU32(b, 0, 1u << 30); },
       {},
       "next free block 1073741824 -> "},
      {"an index page damaged, its header whole",
       "TN.ntx",
       [](std::string& b) { b.replace(1024 + 2, 8, std::string(8, '\xFF')); },
       {},
       "rebuilt on its own key STR(N,6)+K"},
      {"an index header lost",
       "TN.ntx",
       [](std::string& b) { b.replace(0, 1024, 1024, '\0'); },
       {"--key", "STR(N,6)+K"},
       "built on the key STR(N,6)+K"},
      {"an index whose own key cannot serve",
       "TN.ntx",
       [](std::string& b) { b.replace(22, 11, std::string("NOFIELD\0\0\0\0", 11)); },
       {"--key", "STR(N,6)+K"},
       "built on the key STR(N,6)+K"},
      {"an index file lost",
       "TK.ntx",
       [](std::string& b) { b.clear(); },
       {"--key", "K"},
       "built on the key K"},
  };
  const std::string pristine_dbf = dir_.ReadFile("T.dbf"), pristine_dbt = dir_.ReadFile("T.dbt"),
                    pristine_tn = dir_.ReadFile("TN.ntx"), pristine_tk = dir_.ReadFile("TK.ntx");
  for (const Case& c : cases) {
    for (const std::string& f : Copies("T")) {
      std::filesystem::remove(dir_.Child(f));
    }
    dir_.WriteFile("T.dbf", pristine_dbf);
    dir_.WriteFile("T.dbt", pristine_dbt);
    dir_.WriteFile("TN.ntx", pristine_tn);
    dir_.WriteFile("TK.ntx", pristine_tk);
    Patch(c.file, c.damage);
    if (dir_.ReadFile(c.file).empty()) {
      std::filesystem::remove(dir_.Child(c.file));
    }
    const std::string damaged = dir_.ReadFile(c.file);
    Args args = {P("T"), P("TK")};
    if (std::string(c.file) == "TK.ntx") {
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      args.push_back(P("TN"));
    } else {
      args.push_back(P("TN"));
      args.insert(args.end(), c.extra.begin(), c.extra.end());
    }
    EXPECT_NE(Run(CheckTable, {P("T"), P("TK"), P("TN")}).code, 0) << c.what;
    Outcome r = Run(RepairTable, args);
    EXPECT_EQ(r.code, 0) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.changed), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(Export(), records_) << c.what;
    Outcome check = Run(CheckTable, {P("T"), P("TK"), P("TN")});
    EXPECT_EQ(check.code, 0) << c.what << "\n" << check.out;
    // A copy of the changed file as it was (none for a file that was missing).
    std::vector<std::string> copies = Copies(c.file);
    ASSERT_EQ(copies.size(), damaged.empty() ? 0u : 1u) << c.what;
    if (!damaged.empty()) {
      EXPECT_TRUE(dir_.ReadFile(copies[0]) == damaged) << c.what;
    }
    EXPECT_EQ(Copies("T").size(), copies.size()) << c.what << ": only the damaged file changes";
    // Once repaired, nothing is left to do.
    EXPECT_NE(Run(RepairTable, {P("T"), P("TK"), P("TN")}).out.find("nothing to repair"),
              std::string::npos)
        << c.what;
  }
}

TEST_F(RepairTest, WhatCannotBeFixedWithoutGuessingIsNamedAndLeft) {
  // A table without its end-of-file mark, as shared appends leave it, is whole.
  Patch("T.dbf", [](std::string& b) { b.pop_back(); });
  Outcome shared = Run(RepairTable, {P("T")});
  EXPECT_EQ(shared.code, 0);
  EXPECT_EQ(shared.out, "repair: nothing to repair\n");

  // Two records on one memo block, and a run of records a stopped pack left twice.
  Patch("T.dbf", [](std::string& b) {
    b.replace(kFirst + 9 * kLength + 13, 10, b.substr(kFirst + 8 * kLength + 13, 10));
    b.replace(kFirst + 298 * kLength, 2 * kLength, b.substr(kFirst + 296 * kLength, 2 * kLength));
  });
  const std::string before = dir_.ReadFile("T.dbf");
  Outcome left = Run(RepairTable, {P("T")});
  EXPECT_EQ(left.code, 1) << left.out;
  EXPECT_NE(left.out.find("left as it is: record 9, field M and record 10, field M point to the "
                          "same memo block"),
            std::string::npos)
      << left.out;
  EXPECT_NE(left.out.find("left as it is: warning: records 297 to 298 are repeated in records "
                          "299 to 300"),
            std::string::npos)
      << left.out;
  EXPECT_EQ(dir_.ReadFile("T.dbf"), before);
  EXPECT_TRUE(Copies("T").empty());

  // A header that cannot be read is reported and not rewritten; its indexes are not touched.
  Patch("T.dbf", [](std::string& b) { b[kFirst - 2] = 'X'; });  // the terminator
  const std::string unreadable = dir_.ReadFile("T.dbf");
  Outcome header = Run(RepairTable, {P("T"), P("TK")});
  EXPECT_EQ(header.code, 1) << header.out;
  EXPECT_NE(header.out.find("the header is not rewritten"), std::string::npos) << header.out;
  EXPECT_NE(header.out.find("TK: left as it is: not looked at"), std::string::npos) << header.out;
  EXPECT_EQ(dir_.ReadFile("T.dbf"), unreadable);

  // An index whose header is lost, without --key.
  dir_.WriteFile("T.dbf", before);
  Patch("TK.ntx", [](std::string& b) {
    b[0] = 0;
    b[1] = 0;
  });
  Outcome nokey = Run(RepairTable, {P("T"), P("TK")});
  EXPECT_EQ(nokey.code, 1);
  EXPECT_NE(nokey.out.find("give --key EXPR after its name"), std::string::npos) << nokey.out;

  EXPECT_EQ(Run(RepairTable, {}).code, 2);
  EXPECT_EQ(Run(RepairTable, {P("T"), "--key", "K"}).code, 2);
  EXPECT_EQ(Run(RepairTable, {P("T"), P("TK"), "--bogus"}).code, 2);
  EXPECT_EQ(Run(RepairTable, {P("NONE")}).code, 2);
}

}  // namespace
}  // namespace tavix::tools
