// Expression evaluation speed: an index key over in-memory records, and compile
// time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rt/base/error.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/expr/compiler.h"
#include "rt/expr/field_access.h"

namespace {

using tavix::rt::base::Date;
using tavix::rt::base::Number;
using tavix::rt::base::Value;

// The key joins a 20-byte name, an 8-character date and a 12-character amount, so each evaluation
// yields a 40-byte string.
constexpr char kKey[] = "UPPER(NAME)+DTOS(BIRTH)+STR(AMOUNT,12,2)";
constexpr int kRecords = 1000000;

// One table of NAME C(20), BIRTH D, AMOUNT N(12,2) held in memory.
class MemoryTable : public tavix::rt::expr::FieldAccess {
 public:
  // The names sit in one 20,000,000-byte string of spaces, each record's name written at record ×
  // 20 and left padded. For example, record 200 gets "customer 583800" (200 × 7919 = 1,583,800,
  // mod 1,000,000). The product is taken in int64_t because it exceeds the int range for large i.
  MemoryTable() : names_(static_cast<size_t>(kRecords) * kNameWidth, ' ') {
    for (int64_t i = 0; i < kRecords; ++i) {
      std::string name = "customer " + std::to_string(i * 7919 % kRecords);
      names_.replace(static_cast<size_t>(i) * kNameWidth, name.size(), name);
    }
  }
  // Sets the record GetField reads; it must lie in 0..kRecords-1, since nothing checks it.
  void Go(int record) { record_ = record; }

  // Only the alias "CUST" names the one area; any other alias gives 0.
  int AreaOfAlias(std::string_view alias) override { return alias == "CUST" ? 1 : 0; }
  int CurrentArea() override { return 1; }
  int SelectArea(int) override { return 1; }
  // Positions are 1-based in kFields order; an unknown name or area gives 0.
  int FieldPos(int area, std::string_view name) override {
    if (area != 1) {
      return 0;
    }
    for (int i = 0; i < 3; ++i) {
      if (name == kFields[i]) {
        return i + 1;
      }
    }
    return 0;
  }
  std::string_view FieldName(int area, int pos) override {
    return area == 1 && pos >= 1 && pos <= 3 ? kFields[pos - 1] : std::string_view();
  }
  // The area is ignored. Position 1 is the record's 20-byte slice, 2 a date from a day number, and
  // any other position the amount. For record 123456, the amount is (23456 × 1.25) = 29320.
  Value GetField(int, int pos) override {
    switch (pos) {
      case 1:
        return Value(
            std::string_view(names_).substr(static_cast<size_t>(record_) * kNameWidth, kNameWidth));
      case 2:
        return Date{2415021 + record_ % 40000};
      default:
        return Number::Sized((record_ % 100000) * 1.25, 9, 2);
    }
  }
  // Writes are dropped, so the records stay as the constructor made them.
  void PutField(int, int, const Value&) override {}
  // The layout never changes, as with a table that stays open during an index build.
  uint64_t LayoutStamp() override { return 1; }

 private:
  static constexpr std::string_view kFields[3] = {"NAME", "BIRTH", "AMOUNT"};
  static constexpr size_t kNameWidth = 20;
  std::string names_;  // NAME of every record, 20 bytes each
  int record_ = 0;
};

void Settings() {
  auto& s = tavix::rt::base::settings();
  s.SetDateFormat("dd-mm-yyyy");
  s.epoch = 1930;
  s.decimals = 9;
  s.exact = true;
}

// Built once, on the first call, inside Evaluate before its timing loop starts, so the fill of
// 1,000,000 names is never timed.
MemoryTable& Table() {
  static MemoryTable table;
  return table;
}

// Evaluates `text` once per record, going round the records.
void Evaluate(benchmark::State& state, const char* text) {
  Settings();
  MemoryTable& table = Table();
  tavix::rt::expr::SetFieldAccess(&table);
  auto compiled = tavix::rt::expr::Compile(text);
  if (!compiled.ok()) {
    state.SkipWithError(compiled.status().message().c_str());
    return;
  }
  auto& expr = *compiled.value();
  // The record number wraps to 0 after the last one, so runs longer than kRecords iterations keep
  // reading valid records.
  int record = 0;
  for (auto _ : state) {
    table.Go(record);
    benchmark::DoNotOptimize(expr.Evaluate());
    if (++record == kRecords) {
      record = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
  tavix::rt::expr::SetFieldAccess(nullptr);
}
void BM_EvaluateIndexKey(benchmark::State& state) { Evaluate(state, kKey); }
// Exactly one pass, so every record is evaluated once.
BENCHMARK(BM_EvaluateIndexKey)->Iterations(kRecords);

// The key's parts, to see where the time goes.
BENCHMARK_CAPTURE(Evaluate, name, "NAME")->Iterations(kRecords);
BENCHMARK_CAPTURE(Evaluate, upper, "UPPER(NAME)")->Iterations(kRecords);
BENCHMARK_CAPTURE(Evaluate, dtos, "DTOS(BIRTH)")->Iterations(kRecords);
BENCHMARK_CAPTURE(Evaluate, str, "STR(AMOUNT,12,2)")->Iterations(kRecords);

// The runtime's number form alone, without the evaluator, for comparison with "str".
void BM_NumberFormOnly(benchmark::State& state) {
  int record = 0;
  for (auto _ : state) {
    // Builds the same amount as GetField's position 3 and formats it directly, giving the cost the
    // "str" case adds on top.
    benchmark::DoNotOptimize(
        tavix::rt::base::STR(Number::Sized((record % 100000) * 1.25, 9, 2), 12, 2));
    if (++record == kRecords) {
      record = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberFormOnly)->Iterations(kRecords);

void BM_CompileIndexKey(benchmark::State& state) {
  Settings();
  for (auto _ : state) {
    benchmark::DoNotOptimize(tavix::rt::expr::Compile(kKey));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompileIndexKey);

}  // namespace

BENCHMARK_MAIN();
