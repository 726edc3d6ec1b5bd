/*
 * Runs a soak test of shared table access across several processes. The parent creates SOAK.DBF
 * with a KEY index and a WID+SEQ index. It then starts the processes count of copies of its own
 * executable with --worker. Each writer opens the table shared and appends, changes, deletes and
 * seeks only its own records, under record locks. Each writer then writes a journal of every
 * record's last version and deleted flag. The parent reads all journals and checks the table, both
 * indexes and every record against them. It then packs the table exclusively and checks again,
 * this time expecting no deleted records. Any writer failure or any problem found gives
 * kExitDamage.
 */
#include "tools/soak.h"

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "rt/base/settings.h"
#include "rt/os/clock.h"
#include "rt/os/file.h"
#include "rt/os/subprocess.h"
#include "rt/rdd/dbf_table.h"
#include "tools/index_commands.h"
#include "tools/runtime_guard.h"
#include "tools/table_scan.h"

namespace tavix::tools {

using rt::base::Value;

namespace {

constexpr const char* kTable = "SOAK.DBF";
constexpr const char* kByKey = "SOAK1.NTX";
constexpr const char* kById = "SOAK2.NTX";
// Field numbers start at 1, as FIELDGET and FIELDPUT take them; Verify subtracts 1 for
// DbfTable::GetField.
enum Field { kWid = 1, kSeq, kVer, kKey, kMemo };  // FIELDGET / FIELDPUT positions

struct Options {
  std::string dir;
  int processes = 8;
  int seconds = 300;
  // Set only in the child processes that RunWriters starts; 0 makes the process the parent.
  int worker = 0;  // > 0: run as this writer
};

std::string Path(const Options& o, const std::string& name) { return o.dir + "/" + name; }

// The key is fixed by (wid, seq, ver), so a writer and Verify can both recompute it. The three
// numbers are mixed into one 64-bit value, and each step then takes a letter A to Z from its top
// bits, twelve times.
std::string KeyText(int wid, uint32_t seq, uint32_t ver) {
  uint64_t h = (uint64_t(wid) * 1000003u + seq) * 0x9E3779B97F4A7C15ull ^
               (uint64_t(ver) + 1) * 0xBF58476D1CE4E5B9ull;
  std::string key;
  for (int i = 0; i < 12; ++i, h = h * 6364136223846793005ull + 1442695040888963407ull) {
    key += static_cast<char>('A' + (h >> 59) % 26);
  }
  return key;
}

// From 20 bytes to a few blocks.
std::string MemoText(int wid, uint32_t seq, uint32_t ver) {
  const std::string unit =
      "w" + std::to_string(wid) + " s" + std::to_string(seq) + " v" + std::to_string(ver) + "; ";
  // Length ranges from 20 to 1319 bytes; for example, seq 1 and ver 0 give 20 + 131 = 151 bytes,
  // which is "w1 s1 v0; " repeated and cut to size.
  const size_t length = 20 + (seq * 131u + ver * 17u) % 1300;
  std::string text;
  while (text.size() < length) {
    text += unit;
  }
  text.resize(length);
  return text;
}

// A value that is not a number reads as 0, so a damaged field gives a mismatch instead of a throw.
uint32_t Int(const Value& v) { return v.IsNumber() ? uint32_t(v.number().AsDouble()) : 0; }

std::string IdKey(int wid, uint32_t seq) {
  char id[16];
  // Matches the kById expression STR(WID,2)+STR(SEQ,8); for example, wid 3 and seq 45 give " 3
  // 45", so DBSEEK on that order can find the record.
  std::snprintf(id, sizeof id, "%2d%8u", wid, seq);
  return id;
}

// --- One writer ---

struct Own {
  uint32_t recno = 0;
  uint32_t ver = 0;
  bool deleted = false;
};

class Writer {
 public:
  // The seed comes from the worker number, so writers make different choices and a rerun of one
  // writer repeats its choices.
  Writer(const Options& o, std::ostream& out) : o_(o), out_(out), rng_(o.worker * 7919u + 17u) {}

  int Run() {
    rt::rdd::DBUSEAREA(false, "DBFNTX", Path(o_, kTable), "SOAK", /*shared=*/true);
    rt::rdd::ORDLISTADD(Path(o_, kByKey));
    rt::rdd::ORDLISTADD(Path(o_, kById));
    const int64_t end = rt::os::MonotonicMs() + int64_t{o_.seconds} * 1000;
    // The loop stops at the first problem as well as at the deadline.
    while (rt::os::MonotonicMs() < end && problems_.empty()) {
      int r = static_cast<int>(rng_() % 100);
      // An append is forced while nothing is live; otherwise the split is 40% append, 35% change,
      // 10% delete and 15% seek.
      if (live_.empty() || r < 40) {
        Append();
      } else if (r < 75) {
        Change(Pick());
      } else if (r < 85) {
        Delete(Pick());
      } else {
        Seek(Pick());
      }
    }
    // Each journal line holds "SEQ VER DELETED", in SEQ order; ReadJournals parses it back.
    std::ofstream journal(Path(o_, "JOURNAL." + std::to_string(o_.worker)));
    for (size_t seq = 1; seq < own_.size(); ++seq) {
      journal << seq << " " << own_[seq].ver << " " << (own_[seq].deleted ? 1 : 0) << "\n";
    }
    for (const std::string& p : problems_) {
      out_ << "writer " << o_.worker << ": " << p << "\n";
    }
    out_ << "writer " << o_.worker << ": " << own_.size() - 1 << " appended, " << changes_
         << " changed, " << deletes_ << " deleted, " << seeks_ << " seeks\n";
    journal.close();
    // The stream state is tested after close, so a failed journal write also counts as damage.
    return problems_.empty() && journal ? kExitOk : kExitDamage;
  }

 private:
  // Needs live_ to be non-empty, which Run's choice of Append guarantees.
  uint32_t Pick() { return live_[rng_() % live_.size()]; }

  void Put(uint32_t seq, uint32_t ver) {
    rt::rdd::FIELDPUT(kVer, Value::Int(ver));
    rt::rdd::FIELDPUT(kKey, Value(KeyText(o_.worker, seq, ver)));
    rt::rdd::FIELDPUT(kMemo, Value(MemoText(o_.worker, seq, ver)));
  }

  void Append() {
    const uint32_t seq = static_cast<uint32_t>(own_.size());
    // DBUNLOCK runs only after all fields are written, so no other process sees a half-filled
    // record unlocked.
    rt::rdd::DBAPPEND();
    rt::rdd::FIELDPUT(kWid, Value::Int(o_.worker));
    rt::rdd::FIELDPUT(kSeq, Value::Int(seq));
    Put(seq, 0);
    // The record number is kept so that Take can go straight to the record without an index.
    own_.push_back({static_cast<uint32_t>(rt::rdd::RECNO()), 0, false});
    live_.push_back(seq);
    rt::rdd::DBUNLOCK();
  }

  // Goes to the record of `seq` and locks it; false (a problem noted) when it is not ours.
  bool Take(uint32_t seq) {
    rt::rdd::DBGOTO(own_[seq].recno);
    if (!rt::rdd::RLOCK()) {
      problems_.push_back("record " + std::to_string(own_[seq].recno) + " cannot be locked");
      return false;
    }
    return Is(seq, "locked");
  }

  bool Is(uint32_t seq, const char* how) {
    const uint32_t wid = Int(rt::rdd::FIELDGET(kWid)), got = Int(rt::rdd::FIELDGET(kSeq));
    const uint32_t ver = Int(rt::rdd::FIELDGET(kVer));
    // Checks the whole record against this writer's own last version, including a memo recomputed
    // from it, so a lost write or a mixed-up memo block shows here.
    if (wid == uint32_t(o_.worker) && got == seq && ver == own_[seq].ver &&
        rt::rdd::FIELDGET(kMemo).text() == MemoText(o_.worker, seq, ver)) {
      return true;
    }
    problems_.push_back(std::string(how) + " record " + std::to_string(rt::rdd::RECNO()) + " for " +
                        IdKey(o_.worker, seq) + " v" + std::to_string(own_[seq].ver) +
                        ", it holds " + IdKey(int(wid), got) + " v" + std::to_string(ver));
    return false;
  }

  void Change(uint32_t seq) {
    if (Take(seq)) {
      // The version goes up before Put writes it, so own_ and the journal hold what the record now
      // holds.
      Put(seq, ++own_[seq].ver);
      ++changes_;
    }
    // Unlocks even when Take failed, so a failed check does not leave the record locked.
    rt::rdd::DBUNLOCK();
  }

  void Delete(uint32_t seq) {
    if (Take(seq)) {
      rt::rdd::DBDELETE();
      own_[seq].deleted = true;
      // The SEQ leaves live_ so it is never picked again; own_ keeps it so that the journal
      // records the deletion.
      std::erase(live_, seq);
      ++deletes_;
    }
    rt::rdd::DBUNLOCK();
  }

  void Seek(uint32_t seq) {
    // Order 2 is kById, the second index added in Run; order 1 is restored afterwards so appends
    // and changes run under the KEY order.
    rt::rdd::ORDSETFOCUS(Value::Int(2));
    if (!rt::rdd::DBSEEK(Value(IdKey(o_.worker, seq))) ||
        uint32_t(rt::rdd::RECNO()) != own_[seq].recno) {
      problems_.push_back("the seek of " + IdKey(o_.worker, seq) + " found record " +
                          std::to_string(rt::rdd::RECNO()) + ", not " +
                          std::to_string(own_[seq].recno));
    } else {
      Is(seq, "sought");
    }
    rt::rdd::ORDSETFOCUS(Value::Int(1));
    ++seeks_;
  }

  const Options& o_;
  std::ostream& out_;
  std::mt19937 rng_;
  // Slot 0 is a placeholder, so own_[seq] is the record of SEQ seq and own_.size() - 1 is the
  // count of appends.
  std::vector<Own> own_{Own{}};  // by SEQ (from 1)
  std::vector<uint32_t> live_;   // SEQs not deleted
  std::vector<std::string> problems_;
  uint64_t changes_ = 0, deletes_ = 0, seeks_ = 0;
};

// --- The parent ---

bool MakeTable(const Options& o, std::ostream& err) {
  std::vector<rt::rdd::FieldSpec> fields = {{"WID", 'N', 2, 0},
                                            {"SEQ", 'N', 8, 0},
                                            {"VER", 'N', 6, 0},
                                            {"KEY", 'C', 12, 0},
                                            {"MEMO", 'M', 10, 0}};
  rt::base::Status s =
      rt::rdd::DbfTable::Create(rt::os::DefaultFileSystem(), Path(o, kTable), fields);
  if (!s.ok()) {
    err << "tavix-soak: " << s.ToString() << "\n";
    return false;
  }
  return Guarded("soak", err, [&] {
           // Opened exclusively, because the indexes are built before any writer starts.
           rt::rdd::DBUSEAREA(false, "DBFNTX", Path(o, kTable), {}, /*shared=*/false);
           rt::rdd::DBCREATEINDEX(Path(o, kByKey), "KEY");
           rt::rdd::DBCREATEINDEX(Path(o, kById), "STR(WID,2)+STR(SEQ,8)");
           return kExitOk;
         }) == kExitOk;
}

using Journal = std::map<std::pair<int, uint32_t>, std::pair<uint32_t, bool>>;  // ver, deleted

bool ReadJournals(const Options& o, Journal* j, std::ostream& out) {
  for (int w = 1; w <= o.processes; ++w) {
    std::ifstream in(Path(o, "JOURNAL." + std::to_string(w)));
    if (!in) {
      out << "soak: writer " << w << " left no journal\n";
      return false;
    }
    uint32_t seq, ver, deleted;
    // A pair (writer, SEQ) comes only from that writer's journal, so no entry is overwritten by
    // another writer's.
    while (in >> seq >> ver >> deleted) {
      (*j)[{w, seq}] = {ver, deleted != 0};
    }
  }
  return true;
}

// The whole verification; the number of problems found (each written to `out`).
size_t Verify(const Options& o, const Journal& journal, bool packed, std::ostream& out) {
  std::vector<std::string> problems;
  TableScan scan;
  TableFiles files;
  // Problems come both from a scan that fails and from a scan whose findings are not clean.
  if (!ScanTable(Path(o, kTable), rt::os::Access::kReadOnly, rt::os::Share::kShared, &files, &scan)
           .ok() ||
      !scan.ok()) {
    for (const Finding& f : scan.findings) {
      problems.push_back("check: " + f.text);
    }
    problems.push_back("the table does not check clean");
  }
  files = {};
  std::ostringstream engine;
  // Messages that CheckIndex writes to engine are not printed; only the report's problems count.
  for (const char* index : {kByKey, kById}) {
    IndexCheck c = CheckIndex(Path(o, kTable), Path(o, index), engine);
    for (const std::string& p : c.report.problems) {
      problems.push_back(std::string(index) + ": " + p);
    }
  }
  auto t = rt::rdd::DbfTable::Open(rt::os::DefaultFileSystem(), Path(o, kTable),
                                   {.shared = true, .read_only = true});
  if (!t.ok()) {
    problems.push_back(t.status().ToString());
  } else {
    std::map<std::pair<int, uint32_t>, uint32_t> seen;  // (WID, SEQ) -> record
    for (rt::base::Status s = (*t)->GoTop(); s.ok() && !(*t)->eof(); s = (*t)->Skip(1)) {
      auto get = [&](Field f) { return (*t)->GetField(f - 1); };
      auto wid = get(kWid), seq = get(kSeq), ver = get(kVer), key = get(kKey), memo = get(kMemo);
      if (!wid.ok() || !seq.ok() || !ver.ok() || !key.ok() || !memo.ok()) {
        problems.push_back("record " + std::to_string((*t)->recno()) + " cannot be read");
        continue;
      }
      const int w = int(Int(*wid));
      const uint32_t q = Int(*seq), v = Int(*ver);
      const std::string where = "record " + std::to_string((*t)->recno()) + " (" + IdKey(w, q) +
                                " v" + std::to_string(v) + ")";
      auto j = journal.find({w, q});
      // The checks run in order: a repeated (WID, SEQ), then one missing from every journal, then
      // a version or deleted flag that differs from the journal. After a pack, any deleted record
      // still present counts as a problem. Last comes a key or memo that does not match the one
      // recomputed.
      if (!seen.emplace(std::pair(w, q), (*t)->recno()).second) {
        problems.push_back(where + " is there twice");
      } else if (j == journal.end()) {
        problems.push_back(where + " was never appended");
      } else if (j->second.first != v || j->second.second != (*t)->deleted() ||
                 (packed && (*t)->deleted())) {
        problems.push_back(where + " should be v" + std::to_string(j->second.first) +
                           (j->second.second ? ", deleted" : "") +
                           ((*t)->deleted() ? "; it is deleted" : ""));
      } else if (key->text() != KeyText(w, q, v) || memo->text() != MemoText(w, q, v)) {
        problems.push_back(where + ": its key or memo belongs to another record");
      }
    }
    for (const auto& [id, state] : journal) {
      // After the pack, records the journal marks deleted are expected to be gone, so only live
      // ones count as lost.
      if (!seen.count(id) && !(packed && state.second)) {
        problems.push_back(IdKey(id.first, id.second) + " is lost");
      }
    }
  }
  // At most 30 problems are printed, but the full count is returned.
  for (size_t i = 0; i < problems.size() && i < 30; ++i) {
    out << "soak: " << problems[i] << "\n";
  }
  return problems.size();
}

bool Pack(const Options& o, std::ostream& err) {
  return Guarded("soak", err, [&] {
           rt::rdd::DBUSEAREA(false, "DBFNTX", Path(o, kTable), {}, /*shared=*/false);
           rt::rdd::ORDLISTADD(Path(o, kByKey));
           rt::rdd::ORDLISTADD(Path(o, kById));
           // Runs with both indexes open, so the pack also brings them up to date.
           rt::rdd::DBPACK_();
           return kExitOk;
         }) == kExitOk;
}

int RunWriters(const Options& o, std::ostream& out) {
  std::vector<std::unique_ptr<rt::os::Subprocess>> writers;
  for (int w = 1; w <= o.processes; ++w) {
    auto p = rt::os::Subprocess::Start(
        rt::os::SelfExecutablePath(),
        {"--worker", std::to_string(w), "--dir", o.dir, "--seconds", std::to_string(o.seconds)},
        {});
    if (!p.ok()) {
      out << "soak: writer " << w << " cannot start: " << p.status().ToString() << "\n";
      return kExitDamage;
    }
    writers.push_back(std::move(*p));
  }
  int worst = kExitOk;
  // Each writer gets its run time plus two minutes; for example, 300 s gives 420000 ms.
  const int wait_ms = o.seconds * 1000 + 120000;
  for (size_t i = 0; i < writers.size(); ++i) {
    auto text = writers[i]->ReadToEnd(wait_ms);
    // Output is read to the end in start order, so each writer's report is printed whole.
    out << (text.ok() ? *text : "soak: writer " + std::to_string(i + 1) + " did not end\n");
    auto code = writers[i]->Wait(1000);
    if (!code.ok() || *code != 0) {
      out << "soak: writer " << i + 1 << " ended with "
          << (code.ok() ? std::to_string(*code) : code.status().ToString()) << "\n";
      worst = kExitDamage;
    }
  }
  return worst;
}

bool ParseOptions(const Args& args, Options* o) {
  // Options come in pairs; a trailing unpaired argument is rejected by the final size check.
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::string& v = args[i + 1];
    try {
      if (args[i] == "--dir") {
        o->dir = v;
      } else if (args[i] == "--processes") {
        o->processes = std::stoi(v);
      } else if (args[i] == "--seconds") {
        o->seconds = std::stoi(v);
      } else if (args[i] == "--worker") {
        o->worker = std::stoi(v);
      } else {
        return false;
      }
    } catch (...) {
      return false;
    }
  }
  // Process counts above 99 are refused, because WID is a 2-digit field.
  return args.size() % 2 == 0 && !o->dir.empty() && o->processes >= 1 && o->processes <= 99 &&
         o->seconds >= 1;
}

}  // namespace

int RunSoak(const Args& args, std::ostream& out, std::ostream& err) {
  Options o;
  if (!ParseOptions(args, &o)) {
    err << "usage: tavix-soak --dir DIR [--processes N] [--seconds S]\n";
    return kExitUsage;
  }
  rt::base::settings().deleted = false;
  if (o.worker > 0) {
    // In a child process, the writer runs inside Guarded, so an engine error becomes a message and
    // an exit code.
    return Guarded("soak writer", err, [&] { return Writer(o, out).Run(); });
  }
  (void)rt::os::DefaultFileSystem().MakeDir(o.dir);
  if (!MakeTable(o, err)) {
    return kExitDamage;
  }
  out << "soak: " << o.processes << " writers for " << o.seconds << " s in " << o.dir << "\n"
      << std::flush;
  int code = RunWriters(o, out);
  Journal journal;
  if (code != kExitOk || !ReadJournals(o, &journal, out)) {
    return kExitDamage;
  }
  // First check, with deleted records still expected in place.
  size_t before = Verify(o, journal, false, out);
  if (!Pack(o, err)) {
    return kExitDamage;
  }
  size_t after = Verify(o, journal, true, out);
  size_t live = 0;
  for (const auto& [id, state] : journal) {
    live += state.second ? 0 : 1;
  }
  out << "soak: " << journal.size() << " records appended, " << live << " kept after the pack; "
      << before << " problems before the pack, " << after << " after\n";
  return before == 0 && after == 0 ? kExitOk : kExitDamage;
}

}  // namespace tavix::tools
