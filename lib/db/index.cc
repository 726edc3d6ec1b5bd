// Index building with its progress window, and the index memory that re-attaches a table's
// indexes after an exclusive rebuild.
#include "lib/db/index.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "lib/db/net.h"
#include "lib/win/alert.h"
#include "lib/win/message_box.h"
#include "lib/win/output.h"
#include "lib/win/window.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/base/transform.h"
#include "rt/expr/compiler.h"
#include "rt/expr/registry.h"
#include "rt/os/fileops.h"
#include "rt/rdd/db_functions.h"

namespace tavix::lib::db {

namespace base = rt::base;
namespace rdd = rt::rdd;
using base::Value;

namespace {

// The progress of the build under way: evaluations so far and the window that shows them.
struct Progress {
  // DOINDEX resets the counter. The window is present only while a ProgressWindow lives, so
  // INDEXBAR called outside a build just counts.
  int64_t counter = 0;
  std::optional<win::WindowRecord> window;
};

// Function-local statics are built on first use and shared by every build in this single-threaded
// program.
ProgressObserver& Observer() {
  static ProgressObserver observer;
  return observer;
}

Progress& State() {
  static Progress progress;
  return progress;
}

// The index memory of BCREANTX.
struct Memory {
  std::string table;
  std::vector<std::string> indexes;
};

// Only one table's index list is kept at a time.
Memory& Remembered() {
  static Memory memory;
  return memory;
}

// A number with the picture "999,999,999" (or `picture`), leading blanks removed.
std::string Figure(double n, std::string_view picture = "999,999,999") {
  // A failed TRANSFORM yields an empty text. For example, 1234567 with the default picture gives
  // "1,234,567".
  return base::LTRIM(base::TRANSFORM(Value::Dbl(n, 2), picture).value_or(""));
}

// The progress window, open for the life of the object (also when the build raises).
class ProgressWindow {
 public:
  // Labels go at column 5 and values at column 28, with the key cut to 32 characters. The 50
  // shaded cells on row 10 are overwritten from the left by INDEXBAR's solid cells. Storing the
  // window in State is what lets INDEXBAR reach it.
  ProgressWindow(std::string_view bag, std::string_view order, std::string_view key) {
    win::WindowRecord w = win::WINOPEN(8, 10, 20, 72);
    const auto line = [&](int row, std::string_view label, const std::string& value) {
      win::WINSAY(w, row, 5, Value(std::string(label)));
      win::WINSAY(w, row, 28, Value(value));
    };
    line(2, "File indice (BAG)   :               ", std::string(bag) + ".ntx");
    line(3, "Nome indice (TAG)   :               ", std::string(order));
    line(4, "Espressione chiave  :               ", std::string(key.substr(0, 32)));
    line(5, "n\xC3\xB8 Records totali   :               ",
         Figure(static_cast<double>(rdd::RECCOUNT())));
    win::WINSAY(w, 6, 5, Value("n\xC3\xB8 Record  corrente :               "));
    win::WINSAY(w, 7, 5, Value("Percentuale complet.:               "));
    win::WINSAY(w, 9, 5, Value("0%---------------------50%--------------------100%"));
    win::WINSAY(w, 10, 5, Value(base::REPLICATE("\xB2", 50)));  // ▓
    State().window = w;
  }
  // Clearing the stored window stops later INDEXBAR calls from writing into a closed window.
  ~ProgressWindow() {
    if (State().window) {
      win::WINCLOSE(*State().window);
      State().window.reset();
    }
  }
  // Copying is barred because each copy's destructor would close the same window again.
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;
};

void RegisterIndexBar() {
  // The static initializer registers INDEXBAR with the expression compiler once per process,
  // before the first key block is compiled.
  static const bool registered = [] {
    rt::expr::Register(
        "INDEXBAR", rt::expr::Capability::kAnyEffect,
        [](std::span<const Value> args) { return INDEXBAR(args.empty() ? Value() : args[0]); });
    return true;
  }();
  (void)registered;
}

bool SameName(std::string_view a, std::string_view b) {
  // Case and surrounding blanks are ignored: " clienti " matches "CLIENTI".
  return base::UPPER(base::ALLTRIM(a)) == base::UPPER(base::ALLTRIM(b));
}

// Packs the current table with the waiting message on screen.
void PackWithMessage(std::string_view name) {
  const win::WindowRecord message =
      win::WINDOW("Attendere compattamento dati:" + std::string(name));
  rdd::DBPACK_();
  win::WINCLOSE(message);
}

}  // namespace

void DOINDEX(std::string_view order, std::string_view key, bool unique,
             std::optional<std::string_view> file) {
  // The parentheses make the whole key a single argument to IndexBar, even when it contains commas
  // or operators.
  const std::string parenthesised = "(" + std::string(key) + ")";
  State().counter = 0;
  RegisterIndexBar();
  // Every key the compiled block evaluates passes through INDEXBAR and comes back unchanged, so
  // the index order is the key's own.
  const std::string text = "{ |wsave| IndexBar( " + parenthesised + " ) }";
  auto block = rt::expr::CompileBlock(text);
  if (!block.ok()) {
    // No window has been opened yet, so nothing needs closing on this path.
    rt::expr::RaiseSyntaxError(text, block.status());
    return;
  }
  // The window opens only after the key compiled, and its destructor closes it when this scope
  // ends, including when the build raises.
  ProgressWindow window(file ? *file : order, order, parenthesised);
  // The key text goes into the index header as given; the evaluator adds the progress.
  if (file) {
    rdd::ORDCREATE(*file, order, key, *block, unique);
  } else {
    rdd::DBCREATEINDEX(order, key, *block, unique);
  }
}

Value INDEXBAR(const Value& key) {
  Progress& p = State();
  ++p.counter;
  const int64_t total = rdd::RECCOUNT();
  // The figures update at every 20th evaluation and at the last record. With 45 records they
  // update at 20, 40 and 45, and at 45 the bar has 100 / 2 = 50 cells. The clamp keeps the bar
  // within 50 cells if evaluations outnumber the records.
  if (p.window && total > 0 && (p.counter % 20 == 0 || p.counter == total)) {
    const double percent = static_cast<double>(p.counter) / static_cast<double>(total) * 100;
    win::WINSAY(*p.window, 6, 28, Value(Figure(static_cast<double>(p.counter))));
    win::WINSAY(*p.window, 7, 28, Value(Figure(percent, "999")));
    const int64_t cells = std::clamp<int64_t>(static_cast<int64_t>(percent / 2), 0, 50);
    win::WINSAY(*p.window, 10, 5, Value(base::REPLICATE("\xDB", cells)));  // █
  }
  // The observer sees every evaluation, not only those that repaint.
  if (Observer()) {
    Observer()(p.counter);
  }
  return key;
}

ProgressObserver SetProgressObserver(ProgressObserver observer) {
  return std::exchange(Observer(), std::move(observer));
}

bool BCREANTX(bool ok, std::string_view table, std::string_view index, std::string_view key,
              const BcreantxOptions& options) {
  Memory& memory = Remembered();
  // Registration runs before the `ok` test, so a failed chain still records the index for its
  // table.
  if (!SameName(memory.table, table)) {
    memory.table = std::string(table);
    memory.indexes.clear();
  }
  memory.indexes.emplace_back(index);
  if (!ok) {
    return false;
  }
  // An existing file is attached to the open table without reopening it.
  if (!options.force && !options.pack && rt::os::Exists(std::string(index) + ".ntx")) {
    rdd::DBSETINDEX(index);
    return true;
  }
  // The alias is read before the reopens so the table keeps its name in both.
  const std::string alias = rdd::ALIAS();
  if (!USENET(true, table, true, alias)) {
    win::ALERT(
        Value("INTERRUZIONE: impossibile ricostruire gli indici;se altri utenti utilizzano la "
              "procedura"));
    win::ALERT(
        Value("Impossibile ricostruire indice;" + std::string(index) + ";" + std::string(key)));
    return false;
  }
  if (options.pack) {
    PackWithMessage(table);
  }
  DOINDEX(index, key, base::settings().unique);
  if (!USENET(true, table, options.exclusive_after, alias)) {
    return false;
  }
  // Every registered index, including the new one, is attached again in registration order, so the
  // first registered one controls.
  for (const std::string& name : memory.indexes) {
    rdd::DBSETINDEX(name);
  }
  return true;
}

std::string BcreantxTable() { return Remembered().table; }
std::vector<std::string> BcreantxIndexes() { return Remembered().indexes; }

bool OPENDBF(bool ok, bool rebuild, bool pack, const TableDescriptor& descriptor) {
  if (!ok) {
    return false;
  }
  const TableRecord& t = descriptor.table;
  // SELECT(alias) gives the area where that alias is open, or 0 when it is not.
  const int area = t.alias.empty() ? 0 : rdd::SELECT(t.alias);
  rdd::DBSELECTAREA(area);  // 0: the lowest free area
  const std::string name = t.path + t.file;
  // When USEDBF fails, CHKINDEX is not run at all.
  const bool opened =
      USEDBF(true, name, t.exclusive, t.alias) && CHKINDEX(true, rebuild, pack, descriptor);
  if (!opened) {
    win::ALERT(Value("Apertura del file non riuscita:" + name));
  }
  return opened;
}

bool CHKINDEX(bool ok, bool rebuild, bool pack, const TableDescriptor& descriptor) {
  if (!ok || descriptor.indexes.empty()) {
    return ok;
  }
  const TableRecord& t = descriptor.table;
  const std::string name = t.path + t.file;
  // A single missing index file makes every listed index rebuild, not just the missing one.
  rebuild =
      rebuild || pack ||
      std::any_of(descriptor.indexes.begin(), descriptor.indexes.end(),
                  [&](const IndexRecord& i) { return !rt::os::Exists(t.path + i.file + ".ntx"); });
  if (rebuild) {
    // The exclusive reopen is needed for packing and building; the table is reopened in the
    // descriptor's mode afterwards.
    if (!USEDBF(true, name, true, t.alias)) {
      return false;
    }
    if (pack) {
      PackWithMessage(t.file);
    }
    for (const IndexRecord& i : descriptor.indexes) {
      DOINDEX(i.order, i.key, i.unique, t.path + i.file);
    }
    if (!USEDBF(true, name, t.exclusive, t.alias)) {
      return false;
    }
  }
  // The list is cleared first so only the described indexes are attached, in list order, the first
  // controlling.
  rdd::ORDLISTCLEAR();
  for (const IndexRecord& i : descriptor.indexes) {
    rdd::ORDLISTADD(t.path + i.file);
  }
  return ok;
}

}  // namespace tavix::lib::db
