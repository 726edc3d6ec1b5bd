// The disk stress test and the file of a chosen size.
#include "app/stress.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "app/scratch_tables.h"
#include "lib/str/text.h"
#include "lib/win/alert.h"
#include "lib/win/entry.h"
#include "lib/win/output.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/number_format.h"
#include "rt/base/text.h"
#include "rt/base/transform.h"
#include "rt/base/value.h"
#include "rt/os/dir.h"
#include "rt/os/file.h"
#include "rt/os/fileops.h"
#include "rt/os/path.h"
#include "rt/os/scratch_files.h"
#include "rt/term/terminal.h"

namespace tavix::app {

namespace base = rt::base;
namespace os = rt::os;
namespace win = lib::win;
using base::Number;
using base::Value;

namespace {

constexpr uint64_t kMinimumReserve = 100ull * 1000 * 1000;
constexpr size_t kChunk = 1 << 20;
constexpr std::string_view kTmpFile = "TmpFile.TEST";

// A variable of an entry form and its get/set evaluator.
struct Field {
  explicit Field(Value init) : value(std::make_shared<Value>(std::move(init))) {
    auto v = value;
    block = Value(base::MakeBlock([v](std::span<const Value> args) {
      if (!args.empty()) {
        *v = args[0];
      }
      return *v;
    }));
  }
  int64_t AsInt() const {
    return value->IsNumber() ? static_cast<int64_t>(value->number().AsDouble()) : 0;
  }
  std::shared_ptr<Value> value;
  Value block;
};

std::string Picture(int64_t n, std::string_view picture) {
  return base::TRANSFORM(Value::Int(n), picture).value_or("");
}

uint64_t FreeBytes(std::string_view dir) {
  base::Result<os::DiskSpace> disk = os::QueryDiskSpace(dir);
  return disk.ok() ? disk->free : 0;
}

enum class Outcome { kDone, kForeign, kFailed, kStopped };

// Writes `unit` `count` times and CR LF from `offset`, a chunk at a time; `go_on` is asked
// between chunks and may stop the write.
Outcome WriteFiller(os::File& file, uint64_t offset, std::string_view unit, uint64_t count,
                    const std::function<bool()>& go_on) {
  const size_t per_chunk = std::max<size_t>(kChunk / unit.size(), 1);
  std::string chunk =
      base::REPLICATE(unit, static_cast<int64_t>(std::min<uint64_t>(count, per_chunk)));
  for (uint64_t left = count; left > 0;) {
    const uint64_t now = std::min<uint64_t>(left, per_chunk);
    const std::string_view bytes = std::string_view(chunk).substr(0, now * unit.size());
    if (!file.WriteAt(offset, std::as_bytes(std::span(bytes.data(), bytes.size()))).ok()) {
      return Outcome::kFailed;
    }
    offset += bytes.size();
    left -= now;
    if (left > 0 && !go_on()) {
      return Outcome::kStopped;
    }
  }
  static constexpr char kCrLf[] = {'\r', '\n'};
  return file.WriteAt(offset, std::as_bytes(std::span(kCrLf))).ok() ? Outcome::kDone
                                                                    : Outcome::kFailed;
}

// Appends the filler line to file `n` of `files`: to the file the set made earlier, or to a
// new one; a file of that name that the set did not make is not touched (kForeign). What a
// failed or stopped write added is taken away again.
Outcome AppendFiller(os::ScratchFiles& files, int n, std::string_view unit, uint64_t count,
                     const std::function<bool()>& go_on) {
  const bool ours = files.Claimed(n);
  base::Result<std::unique_ptr<os::File>> file = os::DefaultFileSystem().Open(
      files.Name(n),
      {.disposition = ours ? os::Disposition::kOpenOrCreate : os::Disposition::kCreateNew});
  if (!file.ok()) {
    return file.status().kind() == base::ErrorKind::kExists ? Outcome::kForeign : Outcome::kFailed;
  }
  base::Result<uint64_t> size = (*file)->Size();
  const uint64_t start = size.ok() ? *size : 0;
  if (ours && files.size() == 1) {
    files.ClaimAppend(n, start);
  } else {
    files.Claim(n);
  }
  const Outcome outcome = WriteFiller(**file, start, unit, count, go_on);
  if (outcome == Outcome::kDone) {
    return outcome;
  }
  if (ours) {
    (void)(*file)->Truncate(start);  // back to what it held before
    if (files.size() == 1) {
      files.Release(n);
    }
  } else {
    file->reset();
    (void)os::DeleteFile(files.Name(n));
    files.Release(n);
  }
  return outcome;
}

// --- The stress test ---

struct StressRun {
  std::string dir;         // the test directory as entered, trimmed
  uint64_t threshold = 0;  // free bytes that stay free
  int64_t allocaz = 0;
  int counter = 1;
  int64_t created = 0;
  int64_t deleted = 0;
  int64_t full = 0;
  bool creating = true;
  bool stopped = false;  // Esc during the write of a file
};

std::string ShownName(const StressRun& run, const os::ScratchFiles& files, int n) {
  return run.dir + "\\" + files.FileName(n);
}

// One pass: returns the word of the pushed line.
std::string Pass(StressRun& run, os::ScratchFiles& files) {
  const uint64_t bytes = 4 * static_cast<uint64_t>(run.allocaz) + 2;
  const uint64_t free = FreeBytes(run.dir);
  const int n = run.counter;
  if (free < run.threshold + bytes || n >= files.size()) {
    run.creating = false;
  }
  if (run.creating) {
    ++run.counter;
    switch (AppendFiller(files, n, "ciao", static_cast<uint64_t>(run.allocaz),
                         [] { return !win::INTERRUZIONE(); })) {
      case Outcome::kForeign:
        return "Salta: ";
      case Outcome::kDone:
        ++run.created;
        break;
      case Outcome::kStopped:
        run.stopped = true;
        break;
      case Outcome::kFailed:
        ++run.created;
        ++run.full;
        run.creating = false;
        break;
    }
  } else if (n > 0) {
    if (files.Claimed(n) && os::Exists(files.Name(n)) && os::DeleteFile(files.Name(n)).ok()) {
      ++run.deleted;
      files.Release(n);
    }
    --run.counter;
  } else {
    run.creating = true;
  }
  return run.creating ? "Crea: " : "Cancella: ";
}

void ShowCounters(const win::WindowRecord& params, const StressRun& run) {
  win::WINSAY(params, 2, 40, Value(" Creati:        " + Picture(run.created, "999,999")));
  win::WINSAY(params, 3, 40, Value(" Cancellati:    " + Picture(run.deleted, "999,999")));
  win::WINSAY(params, 5, 40, Value(" Full dir table:" + Picture(run.full, "999,999")));
  win::WINSAY(params, 5, 22,
              Value(Picture(static_cast<int64_t>(FreeBytes(run.dir)), "9,999,999,999")));
}

// The $$??????.CHK files already in the directory: they are not the test's.
void ReportExistingFiles(const std::string& dir) {
  int found = 0;
  base::Result<std::vector<os::HostEntry>> entries = os::DefaultFileSystem().ListDir(dir);
  if (entries.ok()) {
    for (const os::HostEntry& e : *entries) {
      found += !e.info.directory && os::MatchMask("$$??????.CHK", e.name) ? 1 : 0;
    }
  }
  if (found > 0) {
    win::ALERT("In " + dir + " ci sono gia' " + std::to_string(found) +
               " file $$??????.CHK;non vengono toccati");
  }
}

void RunStress(win::WindowRecord& params, win::WindowRecord& work, StressRun& run) {
  base::Result<os::DiskSpace> disk = os::QueryDiskSpace(run.dir);
  if (disk.ok()) {
    run.threshold = std::max(run.threshold, StressReserve(*disk));
  }
  win::WINSAY(params, 3, 25, Value(Picture(static_cast<int64_t>(run.threshold), "9999999999")));
  ReportExistingFiles(run.dir);
  os::ScratchFiles files(run.dir, "$$", 6, ".CHK");
  for (bool stop = false; !stop;) {
    const int n = run.counter;
    const std::string word = Pass(run, files);
    rt::term::DISPBEGIN();  // the figures and the line show in one screen update
    ShowCounters(params, run);
    win::WINPUSH(work,
                 base::STR(Number::Int(run.counter), 5) + " " + word + ShownName(run, files, n));
    rt::term::DISPEND();
    stop = run.stopped || win::INTERRUZIONE();
  }
}  // the files still there are removed as `files` goes

// Shows which file system the current directory is on, in the INFO window; an alert when it is
// not a network one.
void ShowFileSystem(const win::WindowRecord& info) {
  base::Result<os::MountEntry> fs = os::FileSystemOf("");
  const std::string where =
      fs.ok() ? fs->mount_point + " (" + fs->type + ")" : std::string("non identificato");
  win::WINSAY(info, 2, 2, Value("Disco: " + where));
  win::WINSAY(info, 3, 2, Value(fs.ok() && fs->network ? "disco di rete" : "disco locale"));
  if (!fs.ok() || !fs->network) {
    win::ALERT("disco fisso locale;" + where);
  }
}

// --- The file of a chosen size ---

// The TmpFile.TEST this program wrote last: where, and how it was left. A file found there
// that still looks so is ours to append to; anything else of that name is someone else's.
struct MadeFile {
  std::string host_path;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
};
MadeFile g_tmpfile;

bool MadeByUs(const std::string& host_path) {
  base::Result<os::FileInfo> info = os::DefaultFileSystem().Stat(host_path);
  return info.ok() && host_path == g_tmpfile.host_path && info->size == g_tmpfile.size &&
         info->mtime_ns == g_tmpfile.mtime_ns;
}

void WriteTmpFile(int64_t allocaz) {
  os::ScratchFiles file("", "TmpFile", 0, ".TEST");
  const std::string path = file.Name(0);
  if (MadeByUs(path)) {
    file.Claim(0);
  }
  const Outcome outcome = AppendFiller(file, 0, "1234567890", static_cast<uint64_t>(allocaz / 10),
                                       [] { return !win::INTERRUZIONE(); });
  switch (outcome) {
    case Outcome::kDone: {
      file.Release(0);
      base::Result<os::FileInfo> info = os::DefaultFileSystem().Stat(path);
      g_tmpfile = info.ok() ? MadeFile{path, info->size, info->mtime_ns} : MadeFile{};
      win::ALERT("Creato file:" + std::string(kTmpFile));
      break;
    }
    case Outcome::kForeign:
      ReportForeignFile(kTmpFile);
      break;
    case Outcome::kFailed:
      win::ALERT("Impossibile scrivere il file:" + std::string(kTmpFile));
      break;
    case Outcome::kStopped:
      break;
  }
}

}  // namespace

uint64_t StressReserve(const os::DiskSpace& disk) {
  return std::max(disk.total / 10, kMinimumReserve);
}

void STRESS() {
  base::CallFrame frame("STRESS", __LINE__);
  if (win::ALERT(Value("ATTENZIONE: esegue un test di scritture ripetute;creando e rimuovendo "
                       "tanti file;con nome $$xxxx;Confermi ?"),
                 {Value("No"), Value("Si")}) == 1) {
    return;
  }
  win::WindowRecord info = win::WINOPEN(10, 42, 24, 79, {.title = "INFO"});
  ShowFileSystem(info);
  base::Result<os::DiskSpace> disk = os::QueryDiskSpace("");
  Field allocaz(Value::Int(4800));
  Field maxfree(Value::Int(disk.ok() ? static_cast<int64_t>(StressReserve(*disk)) : 0));
  Field path(Value(std::string(50, ' ')));
  win::WindowRecord params =
      win::WINOPEN(2, 1, 8, 67, {.title = "Parametri riempimento", .footer = ""});
  win::WINSAY(params, 2, 2, Value("File Size"));
  win::WINSAY(params, 3, 2, Value("Min HD Free Space Size:"));
  win::WINSAY(params, 4, 2, Value("Path temporanea:"));
  win::WINSAY(params, 5, 2, Value("HD free size:"));
  rt::ui::GetList list;
  win::WINGET(params, 2, 25, list, allocaz.block, "ALLOCAZ", "9999999999");
  win::WINGET(params, 3, 25, list, maxfree.block, "MAXFREE", "9999999999");
  win::WINGET(params, 4, 25, list, path.block, "PATH", "@S40");  // scrolls inside the window
  const bool esc = win::WINREAD(list);
  win::WindowRecord work =
      win::WINOPEN(10, 5, 24, 40, {.title = "Stressa il file system", .footer = "Esc=Interrompe"});
  const std::string dir = path.value->IsText() ? base::ALLTRIM(path.value->text()) : "";
  if (!esc && !dir.empty()) {
    StressRun run{.dir = dir,
                  .threshold = static_cast<uint64_t>(std::max<int64_t>(maxfree.AsInt(), 0)),
                  .allocaz = std::max<int64_t>(allocaz.AsInt(), 0)};
    RunStress(params, work, run);
  }
  win::WINCLOSE(work);
  win::WINCLOSE(params);
  win::WINCLOSE(info);
}

void CREAFILE() {
  base::CallFrame frame("CREAFILE", __LINE__);
  Field allocaz(Value::Int(4800));
  win::WindowRecord params =
      win::WINOPEN(2, 1, 8, 67, {.title = "Parametri riempimento", .footer = ""});
  rt::ui::GetList list;
  win::WINGET(params, 2, 25, list, allocaz.block, "ALLOCAZ", "9999999999");
  win::WINSAY(params, 2, 2, Value("File Size"));
  win::WINSAY(params, 4, 2,
              Value("HD free size:" + base::STR(Number::Int(static_cast<int64_t>(FreeBytes(""))))));
  if (!win::WINREAD(list)) {
    const int64_t size = std::max<int64_t>(allocaz.AsInt(), 0);
    if (FreeBytes("") > static_cast<uint64_t>(size)) {
      WriteTmpFile(size);
    }
  }
  win::WINCLOSE(params);
}

}  // namespace tavix::app
