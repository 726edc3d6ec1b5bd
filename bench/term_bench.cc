// Terminal output cost: bytes the ncurses driver sends (terminfo xterm-256color, output into a
// counting sink) for a full 53 x 132 redraw and for a window open + close over a full screen.
// Counters: bytes per operation, cells changed per operation, and bytes per changed cell.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "rt/term/colour.h"
#include "rt/term/driver.h"
#include "rt/term/terminal.h"

namespace term = tavix::rt::term;

namespace {

uint64_t g_bytes = 0;

// Installs the ncurses driver writing into the counter; false when it cannot start.
bool InstallCountingDriver(benchmark::State& state) {
  term::NcursesOptions o;
  o.term = "xterm-256color";
  o.sink = [](std::string_view s) { g_bytes += s.size(); };
  o.handle_signals = false;
  std::string error;
  std::unique_ptr<term::Driver> driver = term::MakeNcursesDriver(o, &error);
  if (!driver) {
    state.SkipWithError(error.c_str());
    return false;
  }
  term::SetDriver(std::move(driver));
  return true;
}

// A screen like the program's background: a banner of text rows in two colours.
void DrawBackground() {
  term::DispBatch batch;
  term::SETCOLOR("W/B");
  term::CLS();
  for (int r = 1; r <= term::MAXROW(); ++r) {
    std::string line;
    for (int c = 0; c <= term::MAXCOL(); ++c) {
      line.push_back(static_cast<char>('a' + (r * 3 + c) % 26));
    }
    term::DISPOUTAT(r, 0, line, r % 4 == 0 ? "GR+/B" : "W/B");
  }
  term::DISPOUTAT(0, 0, std::string(132, ' '), "N/W");
}

int CellsDiffering(const std::string& a, const std::string& b) {
  int n = 0;
  for (size_t i = 0; i + 1 < a.size() && i + 1 < b.size(); i += 2) {
    n += (a[i] != b[i] || a[i + 1] != b[i + 1]) ? 1 : 0;
  }
  return n;
}

void Report(benchmark::State& state, uint64_t bytes, int64_t cells) {
  double ops = static_cast<double>(state.iterations());
  state.counters["bytes_per_op"] = static_cast<double>(bytes) / ops;
  state.counters["cells_per_op"] = static_cast<double>(cells) / ops;
  state.counters["bytes_per_cell"] =
      cells > 0 ? static_cast<double>(bytes) / static_cast<double>(cells) : 0.0;
}

// Everything sent again, as after a window-size change.
void BM_FullRedraw(benchmark::State& state) {
  if (!InstallCountingDriver(state)) {
    return;
  }
  DrawBackground();
  g_bytes = 0;
  for (auto _ : state) {
    term::CurrentDriver().Invalidate();
    term::Refresh();
  }
  Report(state, g_bytes, int64_t{53} * 132 * state.iterations());
}
BENCHMARK(BM_FullRedraw);

// A 20 x 60 framed window with text opened over the background and closed again, each in
// one DISPBEGIN/DISPEND batch as the window library does.
void BM_WindowOpenClose(benchmark::State& state) {
  if (!InstallCountingDriver(state)) {
    return;
  }
  DrawBackground();
  const std::string before = term::SAVESCREEN();
  int64_t cells = 0;
  g_bytes = 0;
  for (auto _ : state) {
    std::string saved;
    {
      term::DispBatch batch;
      saved = term::SAVESCREEN(10, 30, 29, 89);
      term::DISPBOX(10, 30, 29, 89, std::string(term::kBoxSingle) + " ", "W+/BG");
      term::DISPOUTAT(10, 32, " Finestra di prova ", "W+/BG");
      for (int r = 12; r <= 26; r += 2) {
        term::DISPOUTAT(r, 33, "Campo " + std::to_string(r) + ": valore di esempio", "N/BG");
      }
    }
    cells += CellsDiffering(before, term::SAVESCREEN());
    {
      term::DispBatch batch;
      term::RESTSCREEN(10, 30, 29, 89, saved);
    }
    if (term::SAVESCREEN() != before) {
      state.SkipWithError("closing the window did not restore the screen");
      return;
    }
  }
  // Opening changes `cells`/2 per iteration and closing the same cells back.
  Report(state, g_bytes, cells * 2);
}
BENCHMARK(BM_WindowOpenClose);

}  // namespace

BENCHMARK_MAIN();
