// Building and attaching the NTX indexes of a table: one index built with a progress window
// (DOINDEX, whose key evaluator passes every key through INDEXBAR), an index attached or
// rebuilt on demand with a memory of the indexes of the table (BCREANTX), and a table opened
// together with its listed indexes, rebuilt when one is missing (OPENDBF, CHKINDEX). The
// routines that take an ok flag do nothing and return false when it is false, so a series of
// steps is tested once at its end. All act on the current work area.
#ifndef TAVIX_LIB_DB_INDEX_H_
#define TAVIX_LIB_DB_INDEX_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"

namespace tavix::lib::db {

// One index of a described table.
struct IndexRecord {
  std::string order;  // order (tag) name
  std::string file;   // index file base name, without directory and extension
  std::string key;    // key expression
  bool unique = false;
};

// The table part of a TableDescriptor.
struct TableRecord {
  std::string file;  // file name with extension
  bool exclusive = false;
  std::string alias;
  rt::base::Value spare{};  // not consulted here
  std::string path;         // directory prefix: empty or ending in a backslash
};

// A table and its indexes, as OPENDBF and CHKINDEX take them.
struct TableDescriptor {
  TableRecord table;
  std::vector<IndexRecord> indexes;
};

// Builds one index over the current table while a progress window (rows 8..20, columns
// 10..72) shows the index file, the order name, the key, the record count and, through
// INDEXBAR, the records done and the percentage with a bar of 50 cells. With `file` the index
// goes into that file under the order name; without it into a file named after the order.
// The new index becomes the only attached order and controls (as the driver's create does).
// A key that does not compile raises a syntax error; the window is closed however the build
// ends.
void DOINDEX(std::string_view order, std::string_view key, bool unique,
             std::optional<std::string_view> file = std::nullopt);

// The key evaluator's pass-through: counts one evaluation and, at every 20th and at the
// table's record count, updates the figures of the progress window. Returns `key` unchanged.
// Also callable from compiled expressions as INDEXBAR(key).
rt::base::Value INDEXBAR(const rt::base::Value& key);

// Called by INDEXBAR after it counted (and wrote the figures when it was their turn) with the
// evaluations so far: lets tests and diagnostics follow a build. Returns the previous observer;
// an empty function removes it.
using ProgressObserver = std::function<void(int64_t evaluations)>;
ProgressObserver SetProgressObserver(ProgressObserver observer);

// The flags of BCREANTX.
struct BcreantxOptions {
  bool force = false;            // rebuild even when the index file exists
  bool pack = false;             // pack the table before building
  bool exclusive_after = false;  // reopen the table exclusively afterwards (default shared)
};

// Registers `index` as an index of `table` (a new table name first forgets the list kept for
// the previous one; this happens also when `ok` is false). With `ok`: when `index`.ntx exists
// and neither `force` nor `pack` is set, attaches it and returns true. Otherwise reopens the
// table exclusively under its current alias (on refusal: the alerts "INTERRUZIONE: impossibile
// ricostruire gli indici;se altri utenti utilizzano la procedura" and "Impossibile ricostruire
// indice;" + index + ";" + key, result false), packs it when asked ("Attendere compattamento
// dati:" + table meanwhile), builds the index (DOINDEX, unique as SET UNIQUE), reopens the
// table shared (exclusive with `exclusive_after`) and attaches every index registered for the
// table in the order of registration. False when the final reopen is refused (its alert has
// been shown; no index is attached and the area is empty).
bool BCREANTX(bool ok, std::string_view table, std::string_view index, std::string_view key,
              const BcreantxOptions& options = {});

// The table BCREANTX remembers and its registered indexes (for diagnostics and tests).
std::string BcreantxTable();
std::vector<std::string> BcreantxIndexes();

// With `ok`: selects the area where the descriptor's alias is open (else the lowest free
// one), opens path + file with the descriptor's mode and alias (USEDBF) and checks its
// indexes (CHKINDEX). On any failure shows "Apertura del file non riuscita:" + path + file
// and returns false.
bool OPENDBF(bool ok, bool rebuild, bool pack, const TableDescriptor& descriptor);

// With `ok` and at least one listed index: rebuilds every listed index when asked, when
// `pack` is set (the table is packed first) or when an index file is missing, with the table
// reopened exclusively meanwhile and in the descriptor's mode afterwards; then attaches the
// listed indexes in list order, the first controlling. False when a reopen is refused (the
// USEDBF alert has been shown; nothing is attached). Returns `ok` otherwise.
bool CHKINDEX(bool ok, bool rebuild, bool pack, const TableDescriptor& descriptor);

}  // namespace tavix::lib::db

#endif  // TAVIX_LIB_DB_INDEX_H_
