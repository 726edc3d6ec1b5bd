// NTX indexes on the 1,000,000-record table of dbf_bench.cc (NAME C(20), NUM N(8),
// AMOUNT N(12,2), DT D) in a temporary directory: building an index on NAME, one on NUM and
// one on NAME+STR(NUM,8),
// 100,000 soft seeks of pseudo-random two-letter prefixes, and a walk of the whole NAME
// order; an in-memory sort of the same NAME keys is the floor the builds are measured
// against.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_dir.h"
#include "rt/base/date.h"
#include "rt/base/value.h"
#include "rt/os/file.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/table_functions.h"
#include "rt/rdd/work_area.h"

namespace {

namespace fs = std::filesystem;
namespace rdd = tavix::rt::rdd;
using tavix::rt::base::Value;

constexpr uint32_t kRecords = 1'000'000;
constexpr int kSeeks = 100'000;

const fs::path& Dir() { return tavix::bench::RunDir("tavix_ntx_bench_"); }

std::string PathOf(const char* name) { return (Dir() / name).string(); }

// The table of dbf_bench.cc, made once per run.
const std::string& Table() {
  static const std::string path = [] {
    std::string p = PathOf("big.dbf");
    const std::vector<rdd::FieldSpec> fields = {
        {"NAME", 'C', 20, 0}, {"NUM", 'N', 8, 0}, {"AMOUNT", 'N', 12, 2}, {"DT", 'D', 8, 0}};
    if (!rdd::DbfTable::Create(tavix::rt::os::DefaultFileSystem(), p, fields).ok()) {
      std::abort();
    }
    auto t = rdd::DbfTable::Open(tavix::rt::os::DefaultFileSystem(), p, {.shared = false});
    if (!t.ok()) {
      std::abort();
    }
    const tavix::rt::base::Date first = tavix::rt::base::MakeDate(2000, 1, 1);
    Value name(std::string("NAME"));
    for (uint32_t i = 1; i <= kRecords; ++i) {
      name.text().resize(4);
      name.text() += std::to_string(i % 9973);
      (void)(*t)->Append();
      (void)(*t)->PutField(0, name);
      (void)(*t)->PutField(1, Value::Int(i));
      (void)(*t)->PutField(2, Value::Dbl((i % 100000) / 100.0, 2));
      (void)(*t)->PutField(3, tavix::rt::base::Date{first.jdn + static_cast<int32_t>(i % 9000)});
    }
    if (!(*t)->Close().ok()) {
      std::abort();
    }
    return p;
  }();
  return path;
}

void OpenTable() {
  rdd::InstallTableFunctions();
  rdd::DBCLOSEALL();
  if (!rdd::DBUSEAREA(false, "DBFNTX", Table(), "BIG", /*shared=*/false)) {
    std::abort();
  }
}

void Build(benchmark::State& state, const char* file, const char* key) {
  OpenTable();
  for (auto _ : state) {
    rdd::DBCREATEINDEX(PathOf(file), key);
  }
  if (rdd::ORDCOUNT() != 1) {
    state.SkipWithError("no index");
  }
  rdd::DBCLOSEALL();
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_BuildName(benchmark::State& state) { Build(state, "name.ntx", "NAME"); }
BENCHMARK(BM_BuildName)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildNum(benchmark::State& state) { Build(state, "num.ntx", "NUM"); }
BENCHMARK(BM_BuildNum)->Unit(benchmark::kMillisecond)->Iterations(5);

// A key whose varying positions take too many values for a compact code: the general sort.
void BM_BuildNameNum(benchmark::State& state) { Build(state, "namenum.ntx", "NAME+STR(NUM,8)"); }
BENCHMARK(BM_BuildNameNum)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the same 1,000,000 NAME keys with their record numbers sorted in memory.
void BM_SortFloor(benchmark::State& state) {
  struct Entry {
    std::array<char, 20> key;
    uint32_t recno;
  };
  std::vector<Entry> keys;
  keys.reserve(kRecords);
  for (uint32_t i = 1; i <= kRecords; ++i) {
    Entry e{};
    std::string name = "NAME" + std::to_string(i % 9973);
    name.resize(20, ' ');
    std::memcpy(e.key.data(), name.data(), 20);
    e.recno = i;
    keys.push_back(e);
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Entry> work = keys;
    state.ResumeTiming();
    std::sort(work.begin(), work.end(), [](const Entry& a, const Entry& b) {
      int c = std::memcmp(a.key.data(), b.key.data(), 20);
      return c != 0 ? c < 0 : a.recno < b.recno;
    });
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SortFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

void AttachName() {
  OpenTable();
  if (!fs::exists(PathOf("name.ntx"))) {
    rdd::DBCREATEINDEX(PathOf("name.ntx"), "NAME");
  } else {
    rdd::ORDLISTADD(PathOf("name.ntx"));
  }
}

void BM_SoftSeekTwoLetters(benchmark::State& state) {
  AttachName();
  uint32_t seed = 12345;
  std::vector<Value> prefixes;
  for (int i = 0; i < kSeeks; ++i) {
    std::string p(2, ' ');
    for (char& c : p) {
      seed = static_cast<uint32_t>(uint64_t{seed} * 16807 % 2147483647);
      c = static_cast<char>('A' + seed % 26);
    }
    prefixes.emplace_back(p);
  }
  int64_t found = 0;
  for (auto _ : state) {
    for (const Value& p : prefixes) {
      found += rdd::DBSEEK(p, true) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(found);
  rdd::DBCLOSEALL();
  state.SetItemsProcessed(state.iterations() * kSeeks);
}
BENCHMARK(BM_SoftSeekTwoLetters)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WalkNameOrder(benchmark::State& state) {
  AttachName();
  for (auto _ : state) {
    uint32_t seen = 0;
    for (rdd::DBGOTOP(); !rdd::EOF_(); rdd::DBSKIP(1)) {
      ++seen;
    }
    if (seen != kRecords) {
      state.SkipWithError("the walk did not see every record");
    }
  }
  rdd::DBCLOSEALL();
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WalkNameOrder)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
