// The alignment of the tables of a directory to the structure the dictionary FILE.DBF records
// for them. A table whose structure differs (field by field, by position) is rebuilt with the
// recorded structure and refilled, by field name, from a temporary copy of its records
// ("$$tavix"), converting values where a field's type changed; deleted records are left out.
// A table the dictionary lists but the directory lacks is created empty; a table that matches
// is not touched.
//
// Nothing is ever half done on disk. The table is held exclusively from the start of its
// rebuild to its end; the backups B.BAK and B.TBK are written whole (temporary file, synced,
// renamed); the new table, memo file and index files are written under temporary names while
// the old ones stay in place, synced, and then replace them together through the table's
// rewrite journal (os::FileRewrite::CommitTogether). At every instant the directory holds the
// complete old table or the complete new one; a kill during the renames leaves the journal,
// which the next run (or tavix-db repair) finishes before anything else. Index files whose key
// still fits the new structure are rebuilt in the same step; the others are renamed aside to
// .NBK (an application must not open an index whose record numbers are wrong).
//
// A value that does not fit its new field (a number too wide) stops the rebuild of that table:
// the old table stays as it was and the observer is told the field and the record.
#ifndef TAVIX_RT_DICT_ALIGNMENT_H_
#define TAVIX_RT_DICT_ALIGNMENT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/base/value.h"
#include "rt/dict/structure_compare.h"
#include "rt/os/file.h"
#include "rt/rdd/dbf_table.h"

namespace tavix::rt::dict {

// A structure: one entry per field, in field order.
using Structure = std::vector<StructureEntry>;

// One pair of the FieldMap: the position (from 1) of a field of the new table, and the
// position in the old table of the first field with the same trimmed name (0: none).
struct FieldPair {
  int target = 0;
  int source = 0;
};
using FieldMap = std::vector<FieldPair>;

// The temporary copy of a table's records, beside the tables.
inline constexpr std::string_view kTemporaryCopy = "$$tavix.dbf";
inline constexpr std::string_view kTemporaryMemo = "$$tavix.dbt";

// The table names of the dictionary, each as stored: DBF_NAME whenever it differs from the
// record before (trailing blanks ignored), is not FILE.DBF once trimmed and is not empty.
// FILE.DBF is opened shared; its open failures name it.
base::Result<std::vector<std::string>> GUIDA(os::FileSystem& fs);

// The dictionary's records as the comparison reads them: runs of consecutive records with the
// same DBF_NAME (exactly, blanks included), in record order.
struct DictionaryGroup {
  std::string dbf_name;  // as stored
  Structure recorded;
};
base::Result<std::vector<DictionaryGroup>> DictionaryGroups(os::FileSystem& fs);

// The structure the dictionary records for `table`: the entries of every record whose
// DBF_NAME, trimmed, equals `table`, trimmed, in record order (names blank-padded to 10).
base::Result<Structure> LEGGIGUIDA(os::FileSystem& fs, std::string_view table);

// The structure the table `table` has now (opened shared, read only); empty when the file
// does not exist. Open failures (in use exclusively elsewhere, damaged) name the file.
base::Result<Structure> LEGGIDBF(os::FileSystem& fs, std::string_view table);

// Whether both structures have the same number of entries and the entries at the same
// position agree in name (trailing blanks ignored), type, length and decimals.
bool STRU_CHK(const Structure& current, const Structure& recorded);

// The FieldMap from the recorded structure to the structure of the temporary copy.
FieldMap EQUIVALE(const Structure& recorded, const Structure& source);

// `value` converted for a field of type `target` (C, N, D, L or M).
base::Value CONVERTI(const base::Value& value, char target);

// Fills the current record of `target` from the current record of `source` along `map`:
// each mapped field gets CONVERTI(value, type of the target field); a text longer than its
// field is cut. A number too wide for its field ends the filling with kInvalidArgument naming
// the field (the caller then leaves the old table as it was).
base::Status RIMPIAZZA(const FieldMap& map, rdd::DbfTable& source, rdd::DbfTable& target);

// What the alignment shows while it works (the command's window, tavix-db's output).
class AlignmentObserver {
 public:
  virtual ~AlignmentObserver() = default;
  virtual void Title(std::string_view /*title*/) {}
  // One progress line ("*** TEST B ***", "add: B->   1", "Skip:B->   2" ...).
  virtual void Line(std::string_view /*line*/) {}
  // The pause after the test line and after the record count.
  virtual void Pause() {}
  // Something the operator must hear of (a table in use, an index set aside, a leftover
  // temporary copy): shown and, by the command, asked to be acknowledged.
  virtual void Problem(std::string_view /*text*/) {}
};

struct AlignOptions {
  bool dry_run = false;  // change nothing; say what would be done
};

struct TableAlignment {
  enum class Outcome {
    kUntouched,   // matches its recorded structure
    kCreated,     // did not exist: created empty (or would be, dry run)
    kRebuilt,     // rebuilt (or would be, dry run)
    kNotAligned,  // left as it was: `problem` says why
  };
  std::string file;  // F: the name, trimmed
  Outcome outcome = Outcome::kUntouched;
  uint32_t added = 0;    // records carried into the new table
  uint32_t skipped = 0;  // deleted records left out
  std::vector<std::string> indexes_rebuilt;
  std::vector<std::string> indexes_set_aside;  // renamed to .NBK
  std::string problem;
};

struct AlignmentRun {
  base::Status dictionary;               // FILE.DBF could not be read: nothing was touched
  std::vector<std::string> kept_copies;  // leftover temporary copies renamed aside
  std::vector<TableAlignment> tables;
};

// Aligns one table (the dictionary's name for it, as stored). Needs the table functions
// installed (rdd::InstallTableFunctions) so that index keys reach the fields.
TableAlignment AlignTable(os::FileSystem& fs, std::string_view stored_name,
                          AlignmentObserver& observer, const AlignOptions& options = {});

// Every table of the dictionary, in its order. A leftover temporary copy found at the start
// may be the only copy of some table's records: it is renamed aside ("$$tavix.Bnn" and
// "$$tavix.Tnn") and reported, never overwritten. The copy is deleted at the end.
AlignmentRun AlignDirectory(os::FileSystem& fs, AlignmentObserver& observer,
                            const AlignOptions& options = {});

}  // namespace tavix::rt::dict

#endif  // TAVIX_RT_DICT_ALIGNMENT_H_
