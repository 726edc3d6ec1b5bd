// The table engine on a table of 1,000,000 records (NAME C(20), NUM N(8), AMOUNT N(12,2),
// DT D) in a temporary directory: exclusive appends, a walk in record order reading every
// field, pack with every second record deleted, and a plain copy of the file (read + write
// of every byte, like cat) as the floor pack is measured against.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_dir.h"
#include "rt/base/date.h"
#include "rt/base/value.h"
#include "rt/expr/compiler.h"
#include "rt/os/file.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/table_functions.h"
#include "rt/rdd/work_area.h"

namespace {

namespace fs = std::filesystem;
using tavix::rt::base::Value;
using tavix::rt::rdd::DbfTable;
using tavix::rt::rdd::FieldSpec;
namespace os = tavix::rt::os;

constexpr uint32_t kRecords = 1'000'000;

const std::vector<FieldSpec>& Fields() {
  static const std::vector<FieldSpec> f = {
      {"NAME", 'C', 20, 0}, {"NUM", 'N', 8, 0}, {"AMOUNT", 'N', 12, 2}, {"DT", 'D', 8, 0}};
  return f;
}

// A directory for the run, removed at exit.
const fs::path& Dir() { return tavix::bench::RunDir("tavix_dbf_bench_"); }

std::string PathOf(const char* name) { return (Dir() / name).string(); }

std::unique_ptr<DbfTable> OpenExclusive(const std::string& path) {
  auto t = DbfTable::Open(os::DefaultFileSystem(), path, {.shared = false});
  if (!t.ok()) {
    std::abort();
  }
  return std::move(*t);
}

// Creates `path` with kRecords records; every second one deleted when `holes`.
void Fill(const std::string& path, bool holes) {
  if (!DbfTable::Create(os::DefaultFileSystem(), path, Fields()).ok()) {
    std::abort();
  }
  auto t = OpenExclusive(path);
  const tavix::rt::base::Date first = tavix::rt::base::MakeDate(2000, 1, 1);
  Value name(std::string("NAME"));
  for (uint32_t i = 1; i <= kRecords; ++i) {
    name.text().resize(4);
    name.text() += std::to_string(i % 9973);
    (void)t->Append();
    (void)t->PutField(0, name);
    (void)t->PutField(1, Value::Int(i));
    (void)t->PutField(2, Value::Dbl((i % 100000) / 100.0, 2));
    (void)t->PutField(3, tavix::rt::base::Date{first.jdn + static_cast<int32_t>(i % 9000)});
    if (holes && i % 2 == 0) {
      (void)t->Delete();
    }
  }
  if (!t->Close().ok()) {
    std::abort();
  }
}

void BM_AppendExclusive(benchmark::State& state) {
  for (auto _ : state) {
    Fill(PathOf("append.dbf"), false);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AppendExclusive)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WalkReadingEveryField(benchmark::State& state) {
  const std::string path = PathOf("walk.dbf");
  if (!fs::exists(path)) {
    Fill(path, false);
  }
  Value v[4];
  for (auto _ : state) {
    auto t = OpenExclusive(path);
    uint64_t seen = 0;
    for (; !t->eof(); (void)t->Skip(1)) {
      for (int i = 0; i < 4; ++i) {
        (void)t->GetField(i, v[i]);
      }
      ++seen;
    }
    benchmark::DoNotOptimize(v);
    if (seen != kRecords) {
      state.SkipWithError("walk did not see every record");
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WalkReadingEveryField)->Unit(benchmark::kMillisecond)->Iterations(3);

// An index key of the kind the NTX work evaluates once per record, through the work area.
void BM_WalkEvaluatingAKey(benchmark::State& state) {
  namespace rdd = tavix::rt::rdd;
  const std::string path = PathOf("walk.dbf");
  if (!fs::exists(path)) {
    Fill(path, false);
  }
  rdd::InstallTableFunctions();
  auto key = tavix::rt::expr::Compile("UPPER(NAME)+DTOS(DT)+STR(AMOUNT,12,2)");
  if (!key.ok()) {
    std::abort();
  }
  for (auto _ : state) {
    rdd::DBUSEAREA(false, "DBFNTX", path, "WALK", /*shared=*/false);
    rdd::DbfTable& t = rdd::WorkAreas::Get().Current()->table();
    size_t bytes = 0;
    for (; !t.eof(); (void)t.Skip(1)) {
      bytes += (*key)->Evaluate().text().size();
    }
    if (bytes != size_t{kRecords} * 40) {
      state.SkipWithError("keys of the wrong length");
    }
    rdd::DBCLOSEAREA();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WalkEvaluatingAKey)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reads and writes the whole file in 1 MB pieces: the least any in-place rewrite costs.
double CopyFileMs(const std::string& from, const std::string& to) {
  auto start = std::chrono::steady_clock::now();
  auto in = os::DefaultFileSystem().Open(
      from, {os::Access::kReadOnly, os::Share::kShared, os::Disposition::kMustExist});
  auto out = os::DefaultFileSystem().Open(
      to, {os::Access::kReadWrite, os::Share::kExclusive, os::Disposition::kCreateOrTruncate});
  if (!in.ok() || !out.ok()) {
    std::abort();
  }
  std::vector<std::byte> buf(1 << 20);
  uint64_t at = 0;
  for (;;) {
    auto n = (*in)->ReadAt(at, buf);
    if (!n.ok() || *n == 0) {
      break;
    }
    (void)(*out)->WriteAt(at, std::span(buf.data(), *n));
    at += *n;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_CopyFloor(benchmark::State& state) {
  const std::string path = PathOf("holes.dbf");
  if (!fs::exists(path)) {
    Fill(path, true);
  }
  for (auto _ : state) {
    double ms = CopyFileMs(path, PathOf("copy.dbf"));
    state.SetIterationTime(ms / 1000.0);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PackHalfDeleted(benchmark::State& state) {
  const std::string master = PathOf("holes.dbf");
  if (!fs::exists(master)) {
    Fill(master, true);
  }
  double pack_ms = 0, copy_ms = 0;
  for (auto _ : state) {
    CopyFileMs(master, PathOf("pack.dbf"));  // a fresh table to pack (not timed)
    copy_ms += CopyFileMs(master, PathOf("copy.dbf"));
    auto start = std::chrono::steady_clock::now();
    auto t = OpenExclusive(PathOf("pack.dbf"));
    if (!t->Pack().ok() || !t->Close().ok()) {
      state.SkipWithError("pack failed");
    }
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    pack_ms += ms;
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["pack_over_copy"] = pack_ms / copy_ms;
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PackHalfDeleted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
