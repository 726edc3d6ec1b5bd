// The table browse over a table of 1,000,000 records (NAME C(20), NUM N(8), AMOUNT N(12,2),
// DT D) opened shared, on the headless 53 x 132 terminal, driven through its key loop as an
// operator drives it: the first full screen, PgDn, Ctrl-PgDn and Ctrl-PgUp. The browse must
// never read the whole table: the peak memory of a process that browses the 1,000,000-record
// table is measured against one that browses a 10,000-record table (each in a fresh child
// process: `browse_bench --peak PATH INDEX` prints its peak in KiB; INDEX "" browses in record
// order). Each measure runs in record order (second argument 0) and in the order of an NTX
// index on NAME (1), built once before the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_dir.h"
#include "lib/tb/activate.h"
#include "lib/tb/browse.h"
#include "lib/win/window.h"
#include "rt/base/date.h"
#include "rt/base/settings.h"
#include "rt/base/value.h"
#include "rt/os/file.h"
#include "rt/os/subprocess.h"
#include "rt/os/system.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/table_functions.h"
#include "rt/term/driver_headless.h"
#include "rt/term/keys.h"

namespace {

namespace fs = std::filesystem;
namespace os = tavix::rt::os;
namespace rdd = tavix::rt::rdd;
namespace tb = tavix::lib::tb;
namespace win = tavix::lib::win;
namespace key = tavix::rt::term::key;
using tavix::rt::base::Value;

std::string g_self;  // this program, for the child runs

const fs::path& Dir() { return tavix::bench::RunDir("tavix_browse_bench_"); }

// The table of `records` records, made once per run.
std::string Table(uint32_t records) {
  const std::string path = (Dir() / ("b" + std::to_string(records) + ".dbf")).string();
  if (fs::exists(path)) {
    return path;
  }
  const std::vector<rdd::FieldSpec> fields = {
      {"NAME", 'C', 20, 0}, {"NUM", 'N', 8, 0}, {"AMOUNT", 'N', 12, 2}, {"DT", 'D', 8, 0}};
  if (!rdd::DbfTable::Create(os::DefaultFileSystem(), path, fields).ok()) {
    std::abort();
  }
  auto t = rdd::DbfTable::Open(os::DefaultFileSystem(), path, {.shared = false});
  if (!t.ok()) {
    std::abort();
  }
  const tavix::rt::base::Date first = tavix::rt::base::MakeDate(2000, 1, 1);
  for (uint32_t i = 1; i <= records; ++i) {
    (void)(*t)->Append();
    (void)(*t)->PutField(0, Value("NAME" + std::to_string(i % 9973)));
    (void)(*t)->PutField(1, Value::Int(i));
    (void)(*t)->PutField(2, Value::Dbl((i % 100000) / 100.0, 2));
    (void)(*t)->PutField(3, tavix::rt::base::Date{first.jdn + static_cast<int32_t>(i % 9000)});
  }
  if (!(*t)->Close().ok()) {
    std::abort();
  }
  return path;
}

// An NTX index on NAME (an order unrelated to the record order) of the table at `path`,
// built once per run. Returns the index file's path.
std::string NameIndex(const std::string& path) {
  const std::string index = path.substr(0, path.size() - 4) + "n.ntx";
  if (fs::exists(index)) {
    return index;
  }
  rdd::InstallTableFunctions();
  rdd::DBCLOSEALL();
  if (!rdd::DBUSEAREA(false, "DBFNTX", path, "B", /*shared=*/false)) {
    std::abort();
  }
  rdd::DBCREATEINDEX(index, "NAME");
  rdd::DBCLOSEALL();
  return index;
}

// The record browser's set-up: the table open shared (with `index` attached and controlling
// when one is given), a window of the screen's size, every field an editable column.
struct Browser {
  explicit Browser(const std::string& path, const std::string& index = "") {
    term = &tavix::rt::term::UseHeadlessDriver(53, 132);
    rdd::InstallTableFunctions();
    rdd::DBCLOSEALL();
    if (!rdd::DBUSEAREA(false, "DBFNTX", path, "B", /*shared=*/true)) {
      std::abort();
    }
    if (!index.empty()) {
      rdd::DBSETINDEX(index);
    }
    window = win::WINOPEN(3, 0, 50, 131, {.title = "DBF", .two_line_footer = true});
    std::vector<tb::ColumnSpec> columns;
    for (const char* f : {"NAME", "NUM", "AMOUNT", "DT"}) {
      columns.push_back(
          tb::ColumnSpec{.heading = f, .data = Value(f), .alias = "B", .editable = true});
    }
    browse = tb::TBMAKE(columns, window);
  }
  ~Browser() {
    win::WINCLOSE(window);
    rdd::DBCLOSEALL();
  }
  // Runs the key loop over `keys` then Esc; each key comes after the screen is painted.
  void Run(const std::vector<int>& keys) {
    for (int k : keys) {
      term->FeedKey(k, -1, -1, 1);
    }
    term->FeedKey(key::kEsc, -1, -1, 1);
    tb::TBACTIVATE(*browse, {});
  }
  tavix::rt::term::HeadlessDriver* term;
  win::WindowRecord window;
  tavix::rt::ui::TBrowseRef browse;
};

// The index to browse in: state.range(1) = 1 for the NAME index, else none (record order).
std::string IndexFor(const benchmark::State& state, const std::string& path) {
  return state.range(1) == 1 ? NameIndex(path) : std::string();
}

void BM_FirstScreen(benchmark::State& state) {
  const std::string path = Table(static_cast<uint32_t>(state.range(0)));
  const std::string index = IndexFor(state, path);
  for (auto _ : state) {
    Browser b(path, index);
    tb::TBTOP(*b.browse);
    b.Run({});
  }
}
BENCHMARK(BM_FirstScreen)
    ->Args({10'000, 0})
    ->Args({1'000'000, 0})
    ->Args({10'000, 1})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMicrosecond);

// `count` presses of `k` per iteration (the browse starts at the top each time).
void RunKeys(benchmark::State& state, int k, int count) {
  const std::string path = Table(static_cast<uint32_t>(state.range(0)));
  Browser b(path, IndexFor(state, path));
  tb::TBTOP(*b.browse);
  b.Run({});
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int> keys(static_cast<size_t>(count), k);
    b.browse->GoTop();
    b.browse->ForceStable();
    state.ResumeTiming();
    b.Run(keys);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_PgDn(benchmark::State& state) { RunKeys(state, key::kPgDn, 200); }
BENCHMARK(BM_PgDn)->Args({1'000'000, 0})->Args({1'000'000, 1})->Unit(benchmark::kMillisecond);

void BM_CtrlPgDnCtrlPgUp(benchmark::State& state) {
  const std::string path = Table(static_cast<uint32_t>(state.range(0)));
  Browser b(path, IndexFor(state, path));
  tb::TBTOP(*b.browse);
  b.Run({});
  std::vector<int> keys;
  for (int i = 0; i < 20; ++i) {
    keys.push_back(key::kCtrlPgDn);
    keys.push_back(key::kCtrlPgUp);
  }
  for (auto _ : state) {
    b.Run(keys);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_CtrlPgDnCtrlPgUp)
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);

// Ctrl-PgDn alone: each iteration starts on the first page.
void BM_CtrlPgDn(benchmark::State& state) { RunKeys(state, key::kCtrlPgDn, 1); }
BENCHMARK(BM_CtrlPgDn)->Args({1'000'000, 0})->Args({1'000'000, 1})->Unit(benchmark::kMicrosecond);

// Ctrl-PgUp alone: each iteration starts on the last page.
void BM_CtrlPgUp(benchmark::State& state) {
  const std::string path = Table(static_cast<uint32_t>(state.range(0)));
  Browser b(path, IndexFor(state, path));
  tb::TBTOP(*b.browse);
  b.Run({});
  for (auto _ : state) {
    state.PauseTiming();
    b.browse->GoBottom();
    b.browse->ForceStable();
    state.ResumeTiming();
    b.Run({key::kCtrlPgUp});
  }
}
BENCHMARK(BM_CtrlPgUp)->Args({1'000'000, 0})->Args({1'000'000, 1})->Unit(benchmark::kMicrosecond);

// The browse of one table in this process, as the child of BM_PeakMemory runs it: the first
// screen, 200 pages down, then ten times to the last page and back.
void BrowseForPeak(const std::string& path, const std::string& index) {
  Browser b(path, index);
  tb::TBTOP(*b.browse);
  std::vector<int> keys(200, key::kPgDn);
  for (int i = 0; i < 10; ++i) {
    keys.push_back(key::kCtrlPgDn);
    keys.push_back(key::kCtrlPgUp);
  }
  b.Run(keys);
}

// Peak memory (KiB) of a fresh process browsing the table of state.range(0) records.
void BM_PeakMemory(benchmark::State& state) {
  const std::string path = Table(static_cast<uint32_t>(state.range(0)));
  const std::string index = IndexFor(state, path);
  int64_t peak = 0;
  for (auto _ : state) {
    auto child = os::Subprocess::Start(g_self, {"--peak", path, index}, {});
    if (!child.ok()) {
      state.SkipWithError("cannot start the child");
      return;
    }
    auto line = (*child)->ReadLine(60'000);
    if (!line.ok()) {
      state.SkipWithError("the child gave no answer");
      return;
    }
    peak = std::stoll(*line);
  }
  state.counters["peak_kb"] = static_cast<double>(peak);
}
BENCHMARK(BM_PeakMemory)
    ->Args({10'000, 0})
    ->Args({1'000'000, 0})
    ->Args({10'000, 1})
    ->Args({1'000'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  g_self = os::SelfExecutablePath();
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
    BrowseForPeak(argv[2], argv[3]);
    std::printf("%lld\n", static_cast<long long>(os::PeakMemoryKb()));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
