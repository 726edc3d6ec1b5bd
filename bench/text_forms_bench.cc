// The text forms an index build or a table scan produces once per record: numeric field
// text (FormatField, the same digits as NTX numeric keys) and DTOS.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "rt/base/date.h"
#include "rt/base/number_format.h"

namespace {

using tavix::rt::base::Date;
using tavix::rt::base::DTOS;
using tavix::rt::base::FormatField;
using tavix::rt::base::MakeDate;

std::vector<double> Amounts() {
  std::mt19937_64 rng(7);
  std::vector<double> v(4096);
  for (double& x : v) {
    x = static_cast<double>(static_cast<int64_t>(rng() % 200000000) - 100000000) / 100.0;
  }
  return v;
}

void BM_FormatFieldN12_2(benchmark::State& state) {
  const std::vector<double> v = Amounts();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatField(v[i++ & 4095], 12, 2));
  }
}
BENCHMARK(BM_FormatFieldN12_2);

void BM_FormatFieldN10_0(benchmark::State& state) {
  const std::vector<double> v = Amounts();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatField(v[i++ & 4095] * 100, 10, 0));
  }
}
BENCHMARK(BM_FormatFieldN10_0);

void BM_Dtos(benchmark::State& state) {
  const Date first = MakeDate(1990, 1, 1);
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DTOS(Date{first.jdn + (i++ & 16383)}));
  }
}
BENCHMARK(BM_Dtos);

}  // namespace

BENCHMARK_MAIN();
