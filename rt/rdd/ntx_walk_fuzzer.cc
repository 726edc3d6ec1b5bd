// Fuzz target: arbitrary bytes as an NTX index of a small table. Attaching it, walking it to
// the end both ways, seeking and checking it must end in an answer or a raised error, never
// a crash, a hang or a walk that lists more keys than its pages could hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/expr/eval_limits.h"
#include "rt/os/memory_fs.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/ntx_check.h"
#include "rt/rdd/ntx_format.h"
#include "rt/rdd/table_functions.h"
#include "rt/rdd/work_area.h"

namespace {

using tavix::rt::base::Value;
namespace rdd = tavix::rt::rdd;

struct Raised {};

// The table every input's index is attached to: six records, keys "A" to "P", built once.
std::string table_bytes;

void Setup() {
  using namespace tavix::rt;
  base::settings().SetDateFormat("dd-mm-yyyy");
  base::settings().deleted = false;
  rdd::InstallTableFunctions();
  base::SetErrorBlock(base::MakeBlock([](std::span<const Value>) -> Value { throw Raised{}; }));
  os::MemoryFileSystem fs;
  os::FileSystem* previous = rdd::WorkAreas::Get().SetFileSystem(&fs);
  const std::vector<rdd::FieldSpec> fields = {{"NAME", 'C', 8, 0}, {"N", 'N', 5, 0}};
  if (!rdd::DbfTable::Create(fs, "T", fields).ok()) {
    std::abort();
  }
  rdd::DBUSEAREA(true, "", "T", "", /*shared=*/false);
  for (int i = 0; i < 6; ++i) {
    rdd::DBAPPEND();
    rdd::FIELDPUT(1, Value(std::string(1, static_cast<char>('A' + i * 3))));
    rdd::FIELDPUT(2, Value::Int(i));
  }
  rdd::DBCLOSEALL();
  rdd::WorkAreas::Get().SetFileSystem(previous);
  table_bytes = fs.GetFile("T.DBF").value();
}

// Walks the controlling order from one end; aborts when it lists more keys than `most`.
void Walk(bool forward, uint64_t most) {
  uint64_t steps = 0;
  for (forward ? rdd::DBGOTOP() : rdd::DBGOBOTTOM(); !rdd::EOF_() && !rdd::BOF_();
       rdd::DBSKIP(forward ? 1 : -1)) {
    if (++steps > most) {
      std::abort();  // a walk that does not end: pages reached again
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  using namespace tavix::rt;
  os::MemoryFileSystem fs;
  os::FileSystem* previous = rdd::WorkAreas::Get().SetFileSystem(&fs);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)fs.PutFile("I.NTX", bytes);
  {
    auto file = fs.Open("I.NTX", {});
    if (file.ok()) {
      (void)rdd::CheckNtxStructure(**file, "I.NTX", nullptr);
    }
  }
  // Every key a page can hold, with the smallest keys: no walk may list more.
  const uint64_t most = (size / rdd::ntx::kPageSize + 1) * rdd::ntx::kPageSize;
  if (fs.PutFile("T.DBF", table_bytes).ok()) {
    try {
      // Shared and read-only, as a table is opened to be looked at: nothing is written.
      rdd::DBUSEAREA(true, "", "T", "", /*shared=*/true, /*read_only=*/true);
      rdd::ORDLISTADD("I");
      expr::SetEvaluationBudget(10000);
      Walk(true, most);
      Walk(false, most);
      rdd::DBSEEK(Value("G"));
      rdd::DBSEEK(Value("A"), std::nullopt, /*last=*/true);
      if (!rdd::EOF_()) {
        rdd::DBSKIP(1);
      }
    } catch (const Raised&) {
    } catch (const base::BreakSignal&) {
    }
    expr::SetEvaluationBudget(-1);
  }
  try {
    rdd::DBCLOSEALL();
  } catch (const Raised&) {
  }
  rdd::WorkAreas::Get().SetFileSystem(previous);
  return 0;
}
