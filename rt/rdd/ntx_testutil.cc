/*
 * Test helpers for the NTX tests. The fixture points the work areas at an in-memory file system
 * and installs an error block that throws `Raised`, then restores both on teardown. Walks of the
 * current order record each entry's record number and key text, so they can be compared with the
 * reference listings read here. `CheckOrders` runs the structure and record checks on every NTX
 * order.
 */
#include "rt/rdd/ntx_testutil.h"

#include <sstream>

#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/expr/compiler.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/ntx_check.h"
#include "rt/rdd/ntx_index.h"
#include "rt/rdd/rdd_testutil.h"
#include "rt/rdd/table_functions.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd::testing {

using base::Value;

// Turns a key value into the text that listings hold, so that walked entries compare as plain
// strings; any other type gives "?".
std::string KeyText(const Value& v) {
  if (v.IsNumber()) {
    return base::STR(v.number());
  }
  if (v.IsDate()) {
    return base::DTOS(v.date());
  }
  if (v.IsLogical()) {
    return v.logical() ? "T" : "F";
  }
  return v.IsText() ? v.text() : "?";
}

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << e.recno << " \"" << e.key << "\"";
}

// Each line "recno<TAB>key" becomes one entry, for example "12\tABC" gives 12 and "ABC"; lines
// without a tab are skipped.
std::vector<Entry> ReadOrderListing(std::string_view name) {
  std::istringstream in(ReadReference(name));
  std::vector<Entry> out;
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab != std::string::npos) {
      out.push_back({static_cast<uint32_t>(std::stoul(line.substr(0, tab))), line.substr(tab + 1)});
    }
  }
  return out;
}

void NtxTest::SetUp() {
  base::ResetSettings();
  previous_fs_ = WorkAreas::Get().SetFileSystem(&fs_);
  DBCLOSEALL();
  InstallTableFunctions();
  previous_block_ =
      base::SetErrorBlock(Value(base::MakeBlock([](std::span<const Value> a) -> Value {
        throw Raised{std::static_pointer_cast<base::ErrorObject>(a[0].object())};
      })));
}

void NtxTest::TearDown() {
  base::SetErrorBlock(previous_block_);
  DBCLOSEALL();
  WorkAreas::Get().SetFileSystem(previous_fs_);
  base::ResetSettings();
}

namespace {

Entry Here(expr::Expression& key) {
  return {static_cast<uint32_t>(RECNO()), KeyText(key.Evaluate())};
}

}  // namespace

std::vector<Entry> NtxTest::Walk() {
  // Deleted records are shown during the walk so that every index entry appears; the setting is
  // restored before returning.
  bool deleted = std::exchange(base::settings().deleted, false);
  auto key = expr::Compile(ORDKEY());
  EXPECT_TRUE(key.ok());
  std::vector<Entry> out;
  for (DBGOTOP(); !EOF_(); DBSKIP(1)) {
    out.push_back(Here(**key));
  }
  base::settings().deleted = deleted;
  return out;
}

std::vector<Entry> NtxTest::WalkBack() {
  bool deleted = std::exchange(base::settings().deleted, false);
  auto key = expr::Compile(ORDKEY());
  EXPECT_TRUE(key.ok());
  std::vector<Entry> out;
  DBGOBOTTOM();
  // Collected from the bottom up and reversed at the end, so the result compares directly with
  // `Walk`. The loop stops once skipping back before the first record sets BOF.
  while (!EOF_()) {
    out.push_back(Here(**key));
    DBSKIP(-1);
    if (BOF_()) {
      break;
    }
  }
  base::settings().deleted = deleted;
  return {out.rbegin(), out.rend()};
}

// Gives an empty string when every NTX order passes. Otherwise it gives one line per problem,
// prefixed with the file name. The record check is finished only when the structure check passed.
std::string NtxTest::CheckOrders() {
  WorkArea* a = WorkAreas::Get().Current();
  if (a == nullptr) {
    return "no table";
  }
  std::string said;
  for (const auto& order : a->orders()) {
    auto* index = dynamic_cast<NtxIndex*>(order.get());
    if (index == nullptr) {
      continue;
    }
    NtxRecordCheck records(WorkAreas::Get().file_system(), *index, base::settings().memory_budget,
                           "/CHECK.TMP");
    NtxCheckReport r =
        CheckNtxStructure(index->file().file(), index->file().name(), records.Visitor());
    if (r.ok()) {
      records.Finish(&r);
    }
    for (const std::string& p : r.problems) {
      said += index->file().name() + ": " + p + "\n";
    }
  }
  return said;
}

}  // namespace tavix::rt::rdd::testing
