// tavix-db backup, run as a separate process: a lock this test process holds is another
// station's.
#include "tools/backup_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rt/os/file.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/lock.h"
#include "tools/tool_run_testutil.h"

namespace tavix::tools {
namespace {

struct Outcome {
  std::vector<std::string> lines;  // standard output and error
  int exit_code = -1;
};

// Runs tavix-db backup as a separate process and splits its output into lines. A trailing newline
// adds no empty line: "a\nb\n" and "a\nb" both give {"a", "b"}, because in the second case npos
// ends the last substr at the string's end.
Outcome RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "backup");
  const testing::ToolOutcome run = testing::RunTavixDb(args);
  Outcome r;
  for (size_t at = 0; at < run.out.size();) {
    size_t end = run.out.find('\n', at);
    r.lines.push_back(run.out.substr(at, end - at));
    at = end == std::string::npos ? run.out.size() : end + 1;
  }
  r.exit_code = run.exit_code;
  return r;
}

// Rebuilds the whole output, used only to explain a failed expectation.
std::string Joined(const Outcome& o) {
  std::string s;
  for (const std::string& l : o.lines) {
    s += l + "\n";
  }
  return s;
}

TEST(BackupCommandTest, PrintsTheLogAndExitsOneWhenATableWasNotCopied) {
  rt::os::ScopedTempDir data, bak;
  data.WriteFile("CLIENTI.DBF", "table");
  data.WriteFile("CLIENTI.DBT", "memo");
  data.WriteFile("_BLKTEST.DBF", "scratch");
  const std::vector<std::string> args = {data.path(), "--to", bak.Child("copie")};
  struct Step {
    std::string what;
    bool touch;  // the table changes before this run
    bool held;   // this process holds a record lock of the table meanwhile
    int exit_code;
    std::vector<std::string> lines;  // after the two header lines
  };
  // The steps share one data and one backup directory, so each step depends on what the earlier
  // ones copied.
  const std::vector<Step> steps = {
      {"first", false, false, 0, {"OK Copiato:.\\CLIENTI.DBF", "OK Copiato:.\\CLIENTI.DBT"}},
      {"again",
       false,
       false,
       0,
       {"Non \xC3\xA8 servito copiare il file:CLIENTI.DBF",
        "Non \xC3\xA8 servito copiare il file:CLIENTI.DBT"}},
      {"changed, but locked elsewhere",
       true,
       true,
       1,
       {"NON copiato, in uso su un'altra stazione:.\\CLIENTI.DBF",
        "tavix-db backup: CLIENTI.DBF not copied: "}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.touch) {
      // 4,000,000,000 seconds times 1,000,000,000 gives 4e18 nanoseconds, which fits in int64 (max
      // about 9.22e18). This far-future time makes the table differ from its copy.
      ASSERT_TRUE(rt::os::DefaultFileSystem()
                      .SetModifiedTime(data.Child("CLIENTI.DBF"), 4'000'000'000LL * 1'000'000'000)
                      .ok());
    }
    std::unique_ptr<rt::os::File> table;
    if (s.held) {
      auto opened = rt::os::DefaultFileSystem().Open(
          data.Child("CLIENTI.DBF"),
          {rt::os::Access::kReadWrite, rt::os::Share::kShared, rt::os::Disposition::kMustExist});
      ASSERT_TRUE(opened.ok());
      table = std::move(*opened);
      // Locks record 1's range under the Clipper layout exclusively without waiting. The child
      // process sees the lock as another station's.
      auto r = rt::rdd::RecordLockRange(rt::rdd::LayoutOf(rt::rdd::LockScheme::kClipper), 1);
      ASSERT_TRUE(
          table->Lock(r.offset, r.length, rt::os::LockMode::kExclusive, rt::os::Wait::kNo).ok());
    }
    // The table is still open and locked during the run; it goes out of scope at the end of this
    // iteration.
    Outcome o = RunTool(args);
    EXPECT_EQ(o.exit_code, s.exit_code) << Joined(o);
    // This is an ASSERT so that the indexed reads below stay in range.
    ASSERT_GE(o.lines.size(), 2 + s.lines.size()) << Joined(o);
    // rfind with position 0 only matches at the start, so comparing to 0 is a starts-with test.
    EXPECT_EQ(o.lines[0].rfind("Backup del giorno:", 0), 0u) << o.lines[0];
    EXPECT_EQ(o.lines[1].rfind("Backup sulla stazione:tavix-db di:", 0), 0u) << o.lines[1];
    for (size_t i = 0; i < s.lines.size(); ++i) {
      // Only prefixes are compared, because lines continue with paths or reasons the test does not
      // fix.
      EXPECT_EQ(o.lines[2 + i].substr(0, s.lines[i].size()), s.lines[i]) << Joined(o);
    }
  }
  EXPECT_EQ(bak.ReadFile("copie/CLIENTI.DBF"), "table");
  // The scratch table's contents must not show up in the backup.
  EXPECT_EQ(bak.ReadFile("copie/_BLKTEST.DBF"), "");
}

TEST(BackupCommandTest, UsageErrors) {
  rt::os::ScopedTempDir dir;
  dir.WriteFile("plain", "x");
  // The cases are: no DIR at all, a plain file as DIR, --to without a value, and an unknown
  // option. Each must exit 2.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {dir.Child("plain")},
                                               {dir.path(), "--to"},
                                               {dir.path(), "--bogus"}}) {
    EXPECT_EQ(RunTool(args).exit_code, 2) << (args.empty() ? "" : args.back());
  }
}

}  // namespace
}  // namespace tavix::tools
