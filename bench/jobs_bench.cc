// The table jobs as an operator meets them: each one a whole `tavix-db` process on a realistic
// table, timed from start to end, with the process's peak memory. The table (a fixed seed, so
// every run sees the same data) has NAME C(20) = two random letters (either case), eight random
// digits and a suffix, NUM N(8) random, AMOUNT N(12,2) random, DT D random; a second table
// adds a 100-byte memo to every record and marks every fifth one deleted, for the pack.
//
//   jobs_bench [RECORDS] [--dir DIR] [--tavix-db PATH]
//
// RECORDS defaults to 1,000,000. The files go to DIR (kept) or to a temporary directory
// removed at the end. The child processes inherit the environment (TAVIX_MEMORY_BUDGET ...).
// Each job's line: wall time, processor time (user and system; the processes of a job
// together) and peak memory (the largest of its processes). On a shared machine the
// processor time is the steadier figure.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_dir.h"
#include "rt/base/date.h"
#include "rt/os/subprocess.h"

namespace {

namespace fs = std::filesystem;
namespace os = tavix::rt::os;

struct Options {
  uint64_t records = 1'000'000;
  fs::path dir;
  std::string tavix_db;
};

// The random parts of the realistic records, from one generator with a fixed seed.
class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  std::string Name() {
    static const char* const kSuffixes[] = {" SRL", " SPA", " SNC", " & C.", " sas", ""};
    std::string s;
    for (int i = 0; i < 2; ++i) {
      uint64_t r = Below(52);
      s += static_cast<char>(r < 26 ? 'A' + r : 'a' + (r - 26));
    }
    for (int i = 0; i < 8; ++i) {
      s += static_cast<char>('0' + Below(10));
    }
    return s + kSuffixes[Below(std::size(kSuffixes))];
  }
  std::string Num() { return std::to_string(Below(100'000'000)); }
  std::string Amount() {
    uint64_t cents = Below(100'000'000'000);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu.%02llu", static_cast<unsigned long long>(cents / 100),
                  static_cast<unsigned long long>(cents % 100));
    return buf;
  }
  std::string Date() {
    static const int32_t first = tavix::rt::base::MakeDate(1950, 1, 1).jdn;
    static const int32_t last = tavix::rt::base::MakeDate(2029, 12, 31).jdn;
    return tavix::rt::base::DTOS(
        tavix::rt::base::Date{first + static_cast<int32_t>(Below(last - first + 1))});
  }
  std::string Text(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      s += static_cast<char>('a' + Below(26));
    }
    return s;
  }

 private:
  uint64_t Below(uint64_t n) { return rng_() % n; }
  std::mt19937_64 rng_;
};

// The CSV of `rows` realistic records; with `memo`, a NOTE column of 100 letters and every
// fifth row deleted.
void WriteCsv(const fs::path& path, uint64_t rows, uint64_t seed, bool memo) {
  std::ofstream out(path, std::ios::binary);
  Generator g(seed);
  out << (memo ? "NAME,NOTE,_deleted\r\n" : "NAME,NUM,AMOUNT,DT\r\n");
  std::string line;
  for (uint64_t i = 0; i < rows; ++i) {
    line = g.Name();
    if (memo) {
      line += "," + g.Text(100) + (i % 5 == 4 ? ",*" : ",");
    } else {
      line += "," + g.Num() + "," + g.Amount() + "," + g.Date();
    }
    line += "\r\n";
    out << line;
  }
  if (!out.flush()) {
    std::fprintf(stderr, "jobs_bench: cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

class Bench {
 public:
  explicit Bench(const Options& o) : o_(o) {}

  // Runs tavix-db once for each argument list, all at once; reports the run as `job` when
  // one is given, else only checks that it worked.
  void Run(const std::string& job, const std::vector<std::vector<std::string>>& arg_lists) {
    std::vector<os::MeasuredCommand> commands;
    for (const auto& args : arg_lists) {
      commands.push_back(
          {.program = o_.tavix_db, .args = args, .extra_env = {}, .output_path = ""});
    }
    auto runs = os::RunMeasured(commands);
    if (!runs.ok()) {
      std::fprintf(stderr, "jobs_bench: %s\n", runs.status().ToString().c_str());
      std::exit(2);
    }
    double wall = 0;
    double cpu = 0;
    int64_t peak = 0;
    for (size_t i = 0; i < runs->size(); ++i) {
      if ((*runs)[i].exit_code != 0) {
        std::fprintf(stderr, "jobs_bench: tavix-db %s ... ended with %d\n", arg_lists[i][0].c_str(),
                     (*runs)[i].exit_code);
        std::exit(2);
      }
      wall = std::max(wall, (*runs)[i].wall_seconds);
      cpu += (*runs)[i].cpu_seconds;
      peak = std::max(peak, (*runs)[i].peak_kb);
    }
    if (!job.empty()) {
      std::printf("%-40s %10llu %9.2f %9.2f %10.1f\n", job.c_str(),
                  static_cast<unsigned long long>(o_.records), wall, cpu, peak / 1024.0);
      std::fflush(stdout);
    }
  }
  std::string File(const std::string& name) const { return (o_.dir / name).string(); }

 private:
  const Options& o_;
};

int Main(const Options& o) {
  Bench b(o);
  const uint64_t n = o.records;
  const uint64_t per_station = std::max<uint64_t>(1, n / 40);
  WriteCsv(o.dir / "people.csv", n, 20261214, /*memo=*/false);
  WriteCsv(o.dir / "notes.csv", n, 7, /*memo=*/true);
  for (int s = 0; s < 4; ++s) {
    WriteCsv(o.dir / ("part" + std::to_string(s) + ".csv"), per_station, 100 + s, false);
  }
  const std::string t = b.File("t.dbf");
  const std::string m = b.File("m.dbf");
  const std::string s = b.File("s.dbf");
  const std::vector<std::string> fields = {"NAME:C:20", "NUM:N:8", "AMOUNT:N:12:2", "DT:D:8"};
  auto create = [&](const std::string& table, std::vector<std::string> f) {
    f.insert(f.begin(), {"create", table});
    f.push_back("--force");
    b.Run("", {f});
  };
  create(t, fields);
  create(m, {"NAME:C:20", "NOTE:M:10"});
  create(s, fields);
  b.Run("", {{"index", s, b.File("sn.ntx"), "NAME"}});

  std::printf("%-40s %10s %9s %9s %10s\n", "job (whole tavix-db process)", "records", "wall s",
              "cpu s", "peak MiB");
  b.Run("import CSV", {{"import", t, b.File("people.csv")}});
  b.Run("index UPPER(NAME)+DTOS(DT)", {{"index", t, b.File("tu.ntx"), "UPPER(NAME)+DTOS(DT)"}});
  b.Run("index NAME", {{"index", t, b.File("tn.ntx"), "NAME"}});
  b.Run("reindex UPPER(NAME)+DTOS(DT)", {{"reindex", t, b.File("tu.ntx")}});
  b.Run("check (table and both indexes)", {{"check", t, b.File("tu.ntx"), b.File("tn.ntx")}});
  b.Run("walk in index order (keys --table)", {{"keys", b.File("tu.ntx"), "--table", t}});
  b.Run("export", {{"export", t}});
  b.Run("import CSV with 100-byte memos", {{"import", m, b.File("notes.csv")}});
  b.Run("pack (1 in 5 deleted, memos)", {{"pack", m}});
  std::vector<std::vector<std::string>> stations;
  for (int i = 0; i < 4; ++i) {
    stations.push_back({"import", s, b.File("part" + std::to_string(i) + ".csv"), "--shared"});
  }
  b.Run("4 x " + std::to_string(per_station) + " shared appends", stations);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.tavix_db = TAVIX_DB_PATH;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      o.dir = argv[++i];
    } else if (std::strcmp(argv[i], "--tavix-db") == 0 && i + 1 < argc) {
      o.tavix_db = argv[++i];
    } else if (argv[i][0] >= '1' && argv[i][0] <= '9') {
      o.records = std::stoull(argv[i]);
    } else {
      std::fprintf(stderr, "usage: jobs_bench [RECORDS] [--dir DIR] [--tavix-db PATH]\n");
      return 2;
    }
  }
  if (o.dir.empty()) {
    o.dir = tavix::bench::RunDir("tavix_jobs_bench_");
  } else {
    fs::create_directories(o.dir);
  }
  return Main(o);
}
