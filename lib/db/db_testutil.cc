/*
 * Backs the table and browse fixture and its recording terminal. SetUp makes the temporary
 * directory current, closes every table, clears the error block, net-error flag, clipboard
 * commands and mouse state, then installs a ToneRecorder as the terminal driver, kept as both
 * `tones_` and `term_`. TearDown closes the tables, resets the settings and returns to the saved
 * directory. CreateTable fills a table through the ordinary table calls in a new area and then
 * reselects the previous area. The recorder's snapshots give each operator turn its row texts and
 * cell attributes.
 */
#include "lib/db/db_testutil.h"

#include <algorithm>
#include <filesystem>

#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/table_functions.h"
#include "rt/rdd/work_area.h"
#include "rt/term/input.h"
#include "rt/term/mouse.h"
#include "rt/term/terminal.h"
#include "rt/ui/clipboard.h"

namespace tavix::lib::testutil {

namespace base = rt::base;
namespace rdd = rt::rdd;
using base::Value;

// Matches frequencies by exact double comparison, so the caller must pass the very value that was
// sounded.
int ToneRecorder::Count(double frequency) const {
  return static_cast<int>(std::count(frequencies.begin(), frequencies.end(), frequency));
}

// Attributes are stored row-major: the cell at row r, column c is at index r * cols + c.
WaitRecorder::Frame ToneRecorder::Snapshot() const {
  WaitRecorder::Frame f;
  f.cols = Size().cols;
  f.cursor_shape = cursor().shape;
  for (int r = 0; r < Size().rows; ++r) {
    f.rows.push_back(RowText(r));
    for (int c = 0; c < f.cols; ++c) {
      f.attrs.push_back(AttrAt(r, c));
    }
  }
  return f;
}

std::string RecordLockCommand(std::string_view id, int64_t recno) {
  // The locked byte is 1,000,000,000 plus the record number, one byte long: record 5 gives "lock
  // <id> 1000000005 1".
  return "lock " + std::string(id) + " " + std::to_string(1'000'000'000 + recno) + " 1";
}

void TableTest::SetUp() {
  ScreenTest::SetUp();
  saved_cwd_ = std::filesystem::current_path().string();
  // Relative table and index names now resolve inside the temporary directory; TearDown restores
  // the saved directory.
  std::filesystem::current_path(dir_.path());
  rdd::DBCLOSEALL();
  rdd::InstallTableFunctions();
  base::SetErrorBlock(Value());
  base::SetNetErr(false);
  rt::ui::UseClipboardCommands(std::nullopt);
  rt::term::ResetMouse();
  // The terminal takes ownership of the driver; the raw pointer stays valid until another driver
  // replaces it.
  auto driver = std::make_unique<ToneRecorder>();
  tones_ = driver.get();
  rt::term::SetDriver(std::move(driver));
  term_ = tones_;
}

void TableTest::TearDown() {
  rdd::DBCLOSEALL();
  base::SetErrorBlock(Value());
  base::ResetSettings();
  std::filesystem::current_path(saved_cwd_);
  ScreenTest::TearDown();
}

std::string TableTest::CreateTable(std::string_view name, const std::vector<rdd::FieldSpec>& fields,
                                   const std::vector<std::vector<Value>>& records) {
  const std::string path = dir_.Child(name);
  EXPECT_TRUE(rdd::DbfTable::Create(rt::os::DefaultFileSystem(), path, fields).ok());
  // The selected area is saved and the table is filled in a new area under the alias FILLING. The
  // area is closed again and the saved one reselected, so the caller's selection is unchanged.
  const int area = rdd::SELECT();
  EXPECT_TRUE(rdd::DBUSEAREA(true, "DBFNTX", path, "FILLING", false));
  for (const std::vector<Value>& record : records) {
    rdd::DBAPPEND();
    for (size_t i = 0; i < record.size(); ++i) {
      // NIL entries are skipped, leaving the field blank.
      if (!record[i].IsNil()) {
        rdd::FIELDPUT(static_cast<int>(i) + 1, record[i]);
      }
    }
  }
  rdd::DBCLOSEAREA();
  rdd::DBSELECTAREA(area);
  return path;
}

std::string TableTest::NumberedTable(std::string_view name, int n) {
  std::vector<std::vector<Value>> records;
  for (int i = 1; i <= n; ++i) {
    records.push_back({Value("R" + std::to_string(i)), Value::Int(i)});
  }
  return CreateTable(name, {{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}}, records);
}

void TableTest::Open(const std::string& path, std::string_view alias) {
  // Opens in the current area (first argument false), shared (last argument true).
  ASSERT_TRUE(rdd::DBUSEAREA(false, "DBFNTX", path, alias, true)) << path;
}

std::unique_ptr<rt::os::ChildProcess> TableTest::StartChild() {
  auto child = rt::os::ChildProcess::Start();
  EXPECT_TRUE(child.ok()) << child.status().ToString();
  return child.ok() ? std::move(*child) : nullptr;
}

int64_t TableTest::Now() const { return tones_->NowMs(); }

}  // namespace tavix::lib::testutil
