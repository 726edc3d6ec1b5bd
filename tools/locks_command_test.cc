// tavix-db locks against a second process (the test binary run again as a child) that holds
// opens and locks on a table: each is named with the child's process id and program.
#include "tools/locks_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "rt/os/child_testutil.h"
#include "rt/os/file.h"
#include "rt/os/system.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/dbf_table.h"

namespace tavix::tools {
namespace {

namespace os = rt::os;

// The comma expression runs the registration during static initialisation. It gives the child a
// "pid" command that answers with its own process id.
const bool kRegistered =
    (os::RegisterChildCommand("pid",
                              [](os::ChildSession&, const std::vector<std::string>&) {
                                return std::to_string(os::ProcessId());
                              }),
     true);

// `code` stays -1 unless ListLocks returns.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Calls ListLocks in this process and captures both streams, so the exit code and the text can be
// checked separately.
Outcome RunLocks(const Args& args) {
  std::ostringstream out;
  std::ostringstream err;
  Outcome o;
  o.code = ListLocks(args, out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

// The search resumes after the inserted text, so a replacement that contains `what` is never
// replaced again.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.replace(at, what.size(), with);
    at += with.size();
  }
  return text;
}

// Each test gets a one-field table, two 1024-byte index files that differ only in their signature,
// and a running child whose pid is known.
class LocksCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rt::rdd::DbfTable::Create(os::DefaultFileSystem(), table_,
                                          std::vector<rt::rdd::FieldSpec>{{"NAME", 'C', 10, 0}})
                    .ok());
    // Only the signature matters to the command: bit 0x0010 asks for the extended scheme.
    dir_.WriteFile("EXT.NTX", std::string("\x16\x00", 2) + std::string(1022, '\0'));
    // 0x06 lacks bit 0x0010, so this index leaves the Clipper scheme in place.
    dir_.WriteFile("PLAIN.NTX", std::string("\x06\x00", 2) + std::string(1022, '\0'));
    auto child = os::ChildProcess::Start();
    ASSERT_TRUE(child.ok()) << child.status().ToString();
    child_ = std::move(*child);
    // The pid is kept as the child's text reply and spliced directly into the expected output.
    pid_ = child_->Ask("pid");
  }

  os::ScopedTempDir dir_;
  const std::string table_ = dir_.Child("T.DBF");
  std::unique_ptr<os::ChildProcess> child_;
  std::string pid_;
};

TEST_F(LocksCommandTest, NamesTheHolderOfEachLock) {
  struct Case {
    const char* what;
    std::vector<std::string> child;  // commands after "open t TABLE <share>"
    const char* share;
    std::vector<std::string> indexes;
    const char* expected;  // after the table line; "P" is the child's pid and program
  };
  // When a case opens the table, it closes it again before the next case runs. The "record locks"
  // case passes PLAIN.NTX to show that a plain signature keeps scheme 1. In the extended case the
  // lock at 4000000003 is listed as record 3 while the lock at 1000000004 is not listed, which
  // shows the offsets follow the other layout. The lock-byte case locks 2147483647 (0x7FFFFFFF,
  // kShareByte), so the child appears both as a flock open and as a byte open.
  const Case cases[] = {
      {"nothing held", {}, nullptr, {}, "lock scheme 1 (Clipper)\nno locks held\n"},
      {"exclusive open", {}, "exclusive", {}, "lock scheme 1 (Clipper)\nopen exclusive: P\n"},
      {"shared open", {}, "shared", {}, "lock scheme 1 (Clipper)\nopen shared: P\n"},
      {"record locks",
       {"lock t 1000000005 1", "lock t 1000000009 1"},
       "shared",
       {"PLAIN.NTX"},
       "lock scheme 1 (Clipper)\nopen shared: P\nrecord 5: P\nrecord 9: P\n"},
      {"neighbouring records come as a span",
       {"lock t 1000000011 1", "lock t 1000000012 1"},
       "shared",
       {},
       "lock scheme 1 (Clipper)\nopen shared: P\nrecords 11-12: P\n"},
      {"open marked by the lock byte",
       {"lock t 2147483647 1 shared"},
       "shared",
       {},
       "lock scheme 1 (Clipper)\nopen shared: P\nopen shared (lock byte): P\n"},
      {"file lock",
       {"lock t 1000000001 1000000000"},
       "shared",
       {},
       "lock scheme 1 (Clipper)\nopen shared: P\nfile lock: P\n"},
      {"append lock",
       {"lock t 1000000000 1"},
       "shared",
       {},
       "lock scheme 1 (Clipper)\nopen shared: P\nappend lock: P\n"},
      {"extended scheme from the index signature",
       {"lock t 4000000003 1", "lock t 1000000004 1"},
       "shared",
       {"PLAIN.NTX", "EXT.NTX"},
       "lock scheme 6 (extended)\nopen shared: P\nrecord 3: P\n"},
  };
  // The child is this test binary run again, so its program name is tools_tests.
  const std::string holder = "pid " + pid_ + " (tools_tests)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.share != nullptr) {
      // Each share mode opens the table through the child before any lock command, so the output
      // always lists that open first.
      ASSERT_EQ(child_->Ask(std::string("open t ") + table_ + " " + c.share), "ok");
    }
    for (const std::string& line : c.child) {
      ASSERT_EQ(child_->Ask(line), "ok");
    }
    Args args = {table_};
    for (const std::string& index : c.indexes) {
      args.push_back(dir_.Child(index));
    }
    const Outcome o = RunLocks(args);
    EXPECT_EQ(o.code, kExitOk) << o.err;
    // Each "P" in the expected text becomes the child's pid and program name.
    EXPECT_EQ(o.out, "table " + table_ + "\n" + Replace(c.expected, "P", holder));
    if (c.share != nullptr) {
      ASSERT_EQ(child_->Ask("close t"), "ok");
    }
  }
}

// A shared flock open with a lock on record 7 checks the JSON layout member by member, including
// null for the absent file and append locks.
TEST_F(LocksCommandTest, JsonNamesTheHolders) {
  ASSERT_EQ(child_->Ask("open t " + table_ + " shared"), "ok");
  ASSERT_EQ(child_->Ask("lock t 1000000007 1"), "ok");
  const Outcome o = RunLocks({"--json", table_});
  EXPECT_EQ(o.code, kExitOk) << o.err;
  const std::string holder = "\"pid\": " + pid_ + ", \"program\": \"tools_tests\"";
  EXPECT_EQ(o.out, "{\"table\": \"" + table_ + "\", \"scheme\": 1, \"opens\": [{\"mode\": " +
                       "\"shared\", \"via\": \"flock\", " + holder +
                       "}], \"file_lock\": null, \"append_lock\": null, \"records\": " +
                       "[{\"record\": 7, \"last\": 7, " + holder + "}]}\n");
}

TEST_F(LocksCommandTest, UsageAndOpenErrors) {
  // No arguments, a bare flag, an unknown option, a missing table and a missing index all exit
  // with code 2. Each writes an error and nothing to the output stream.
  const std::vector<Args> cases = {
      {},
      {"--json"},
      {table_, "--bogus"},
      {dir_.Child("MISSING.DBF")},
      {table_, dir_.Child("MISSING.NTX")},
  };
  for (const Args& args : cases) {
    const Outcome o = RunLocks(args);
    EXPECT_EQ(o.code, kExitUsage) << (args.empty() ? "" : args.back());
    EXPECT_FALSE(o.err.empty());
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
}  // namespace tavix::tools
