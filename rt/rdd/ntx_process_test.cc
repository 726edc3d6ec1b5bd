// Several stations on one table with two indexes: the test binary again as child processes
// (rt/os child_testutil.h), each appending records and changing keys in shared mode at the
// same time. Afterwards both indexes hold every record exactly once under its key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/os/child_testutil.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/ntx_testutil.h"
#include "rt/rdd/table_functions.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd {
namespace {

using base::Value;

struct ChildFailure {
  base::ErrorRef error;
};

// ntx_work TABLE INDEX1 INDEX2 COUNT SEED: opens TABLE shared with both indexes and does
// COUNT operations: appends (NAME and NUM from the seed) and key changes of random records
// under their record locks. Answers "ok" or "err <what went wrong>".
std::string WorkCommand(os::ChildSession&, const std::vector<std::string>& args) {
  if (args.size() != 5) {
    return "err usage";
  }
  InstallTableFunctions();
  base::SetErrorBlock(Value(base::MakeBlock([](std::span<const Value> a) -> Value {
    throw ChildFailure{std::static_pointer_cast<base::ErrorObject>(a[0].object())};
  })));
  uint32_t seed = static_cast<uint32_t>(std::stoul(args[4]));
  auto next = [&](uint32_t n) {
    seed = static_cast<uint32_t>(uint64_t{seed} * 16807 % 2147483647);
    return seed % n;
  };
  auto name = [&] {
    std::string s;
    for (uint32_t i = 0, n = 1 + next(6); i < n; ++i) {
      s.push_back(static_cast<char>('A' + next(6)));
    }
    return s;
  };
  try {
    DBUSEAREA(false, "DBFNTX", args[0], "", /*shared=*/true);
    ORDLISTADD(args[1]);
    ORDLISTADD(args[2]);
    for (int i = 0, count = std::stoi(args[3]); i < count; ++i) {
      if (next(10) < 6 || LASTREC() == 0) {
        DBAPPEND();
      } else {
        DBGOTO(1 + next(static_cast<uint32_t>(LASTREC())));
        if (!RLOCK()) {
          continue;
        }
      }
      FIELDPUT(1, Value(name()));
      FIELDPUT(2, Value::Int(next(1000)));
      DBUNLOCK();
    }
    DBCLOSEALL();
  } catch (const ChildFailure& f) {
    return "err " + f.error->description + " " + f.error->filename;
  }
  return "ok";
}

const bool kRegistered = (os::RegisterChildCommand("ntx_work", WorkCommand), true);

class NtxProcessTest : public testing::NtxTest {};

TEST_F(NtxProcessTest, FourStationsAppendingAndChangingKeysLeaveBothIndexesRight) {
  constexpr int kStations = 4;
  os::ScopedTempDir dir;
  WorkAreas::Get().SetFileSystem(nullptr);  // real files, as the children see them
  const std::string table = dir.Child("SHARED.DBF");
  const std::string by_name = dir.Child("S_NAME.NTX");
  const std::string by_num = dir.Child("S_NUM.NTX");
  DBCREATE(table, {{"NAME", 'C', 8, 0}, {"NUM", 'N', 5, 0}});
  ASSERT_TRUE(DBUSEAREA(true, "", table, "", false));
  DBCREATEINDEX(by_name, "NAME");
  DBCREATEINDEX(by_num, "STR(NUM, 5) + NAME");
  DBCLOSEALL();
  std::vector<std::unique_ptr<os::ChildProcess>> children;
  for (int i = 0; i < kStations; ++i) {
    auto child = os::ChildProcess::Start();
    ASSERT_TRUE(child.ok()) << child.status().ToString();
    children.push_back(std::move(*child));
  }
  for (int i = 0; i < kStations; ++i) {
    ASSERT_TRUE(children[i]
                    ->Send("ntx_work " + table + " " + by_name + " " + by_num + " 600 " +
                           std::to_string(1000 + 77 * i))
                    .ok());
  }
  for (auto& c : children) {
    EXPECT_EQ(c->Receive(120000), "ok");
  }
  ASSERT_TRUE(DBUSEAREA(true, "", table, "", true));
  ORDLISTADD(by_name);
  ORDLISTADD(by_num);
  EXPECT_GT(LASTREC(), 4 * 300);
  EXPECT_EQ(CheckOrders(), "");
  for (int n = 1; n <= 2; ++n) {
    DBSETORDER(n);
    EXPECT_EQ(Walk().size(), static_cast<size_t>(LASTREC()));
  }
}

}  // namespace
}  // namespace tavix::rt::rdd
