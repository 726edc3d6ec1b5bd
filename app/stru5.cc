/*
 * Rebuilds FILE.DBF from the current structure of the tables. STRU5 asks for confirmation, gets
 * the list of tables from TablesTaken and opens the dictionary files through TESTCREA. It then
 * opens each table shared, reads its shape and closes it again. Commit runs only once every shape
 * has been read, with all of them and the current time. Any failure before that alerts the
 * operator and returns false.
 */
#include "app/stru5.h"

#include <string>
#include <vector>

#include "lib/db/net.h"
#include "lib/win/alert.h"
#include "rt/base/callstack.h"
#include "rt/base/error.h"
#include "rt/dict/table_shape.h"
#include "rt/os/clock.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/work_area.h"

namespace tavix::app {

namespace base = rt::base;
namespace dict = rt::dict;
namespace rdd = rt::rdd;
namespace win = lib::win;
using base::Value;

namespace {

// Seconds a table held exclusively by another station is waited for, as USENET waits.
constexpr double kOpenTimeout = 5;

void Alert(const std::string& text) { win::ALERT(Value(text)); }

// The reason a file could not be taken, for the operator.
std::string Why(const base::Status& s) {
  // Sharing violations and corrupt files get their own wording. Any other error shows its OS code
  // and message.
  switch (s.kind()) {
    case base::ErrorKind::kSharingViolation:
      return "in uso su un'altra stazione";
    case base::ErrorKind::kCorrupt:
      return "danneggiato: " + s.message();
    default:
      return "errore " + std::to_string(s.os_code()) + ": " + s.message();
  }
}

std::string Unchanged() { return ";FILE.DBF e FILE.PRG non sono stati modificati"; }

// Reads one table, opened shared in a free work area and closed again.
std::optional<dict::TableShape> ReadTable(const std::string& name) {
  // Opens the table shared under an alias taken from its file name, waiting up to kOpenTimeout
  // seconds for another station.
  if (!lib::db::NET_USE(name, false, kOpenTimeout, rdd::AliasFromFileName(name), true)) {
    // NetErr separates a lock held elsewhere from a file that cannot be read.
    Alert("Impossibile aprire " + name + ";" +
          (base::NetErr() ? "in uso esclusivo su un'altra stazione" : "file non leggibile") +
          Unchanged());
    return std::nullopt;
  }
  dict::TableShape shape = dict::DescribeCurrentTable(name);
  // The area is closed before returning, so the next table opens into a free area.
  rdd::DBCLOSEAREA();
  return shape;
}

}  // namespace

std::unique_ptr<dict::DictionaryFiles> TESTCREA(std::string_view name) {
  base::CallFrame frame("TESTCREA", __LINE__);
  auto files = dict::DictionaryFiles::Begin();
  if (!files.ok()) {
    // Uses the file named in the error when there is one, else `name`.
    const std::string file =
        files.status().file().empty() ? std::string(name) : files.status().file();
    Alert("INTERRUZIONE: " + file + " " + Why(files.status()) + Unchanged());
    return nullptr;
  }
  // A dictionary with another structure stops the rebuild. If none exists, the operator is told it
  // will be created.
  switch ((*files)->found()) {
    case dict::DictionaryFiles::Found::kOtherStructure:
      Alert("INTERRUZIONE: esiste FILE.DBF con altra struttura");
      return nullptr;
    case dict::DictionaryFiles::Found::kNothing:
      Alert("Create: " + std::string(name));
      break;
    case dict::DictionaryFiles::Found::kDictionary:
      break;
  }
  // Ownership of the open dictionary files passes to the caller.
  return std::move(files).value();
}

bool STRU5() {
  base::CallFrame frame("STRU5", __LINE__);
  // Any answer other than the second choice ("Si") cancels.
  if (win::ALERT(Value("Sei sicuro di volere ricostruire FILE.DBF;in base alla struttura "
                       "attuale dei DBF"),
                 {Value("No"), Value("Si")}) != 2) {
    return false;
  }
  auto names = dict::TablesTaken();
  // An error or an empty list both end here, before anything is opened.
  if (!names.ok() || names->empty()) {
    Alert("no file. By!");
    return false;
  }
  std::unique_ptr<dict::DictionaryFiles> files = TESTCREA("FILE.DBF");
  if (!files) {
    return false;
  }
  std::vector<dict::TableShape> tables;
  for (const std::string& name : *names) {
    std::optional<dict::TableShape> shape = ReadTable(name);
    // One unreadable table stops the whole rebuild before Commit.
    if (!shape) {
      return false;
    }
    tables.push_back(std::move(*shape));
  }
  // A single Commit receives every shape at once.
  const base::Status s = files->Commit(tables, rt::os::Now());
  if (!s.ok()) {
    Alert("Impossibile Aggiornare file.dbf;" + s.ToString());
    return false;
  }
  return true;
}

}  // namespace tavix::app
