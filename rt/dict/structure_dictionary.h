// The structure dictionary FILE.DBF (one record per field of every table: DBF_NAME, FIELD_NR,
// FIELD_NAME, FIELD_TYPE, FIELD_LEN, FIELD_DEC) and the generated source FILE.PRG, written as
// a pair. Both files are written whole under temporary names beside them and replaced
// together through a journal (os::FileRewrite::CommitTogether): a run that stops anywhere
// leaves the old pair or the new pair, never a new source beside an old or half-filled
// dictionary. From the start of the rewrite to its end the existing dictionary is held
// exclusively, as emptying it would need.
#ifndef TAVIX_RT_DICT_STRUCTURE_DICTIONARY_H_
#define TAVIX_RT_DICT_STRUCTURE_DICTIONARY_H_

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rt/base/status.h"
#include "rt/dict/table_shape.h"
#include "rt/os/clock.h"
#include "rt/os/file.h"
#include "rt/os/file_rewrite.h"
#include "rt/rdd/dbf_header.h"

namespace tavix::rt::dict {

// One record of the dictionary.
struct DictionaryRecord {
  std::string dbf_name;    // the table's file name as listed (cut to 13 by the field)
  int field_nr = 0;        // position of the field in its table, from 1
  std::string field_name;  // as the table header holds it
  char field_type = 'C';
  int field_len = 0;
  int field_dec = 0;
};

// The fields of a new dictionary, in order.
std::vector<rdd::FieldSpec> DictionaryFields();

// The header of a new, empty dictionary with those fields (its date is set when written).
rdd::DbfHeader DBFMAKE();

// Whether a table with `fields` counts as a dictionary: its first six fields are named, in
// order, DBF_NAME, FIELD_NR, FIELD_NAME, FIELD_TYPE, FIELD_LEN, FIELD_DEC (types and lengths
// play no part).
bool IsDictionary(std::span<const rdd::DbfField> fields);

// The records for `tables`: tables in the order given, fields in their order.
std::vector<DictionaryRecord> DictionaryRecords(std::span<const TableShape> tables);

// The bytes of a whole dictionary table with the header `header` (a new one, or the one an
// existing dictionary has, whose extra fields are left blank) holding `records`, dated `date`.
std::string EncodeDictionary(rdd::DbfHeader header, std::span<const DictionaryRecord> records,
                             const os::CivilDate& date);

// The rewrite of the pair FILE.DBF + FILE.PRG in the current directory.
class DictionaryFiles {
 public:
  enum class Found { kNothing, kDictionary, kOtherStructure };

  // Finishes a replacement of the pair that a kill interrupted, then looks at FILE.DBF: when
  // it exists it is opened exclusively (kSharingViolation naming it while another station has
  // it open; kCorrupt for a damaged header) and its structure checked. Unless found() is
  // kOtherStructure, the new files are begun beside FILE.DBF and FILE.PRG (an existing
  // FILE.PRG in use elsewhere: kSharingViolation naming it). Nothing visible changes until
  // Commit.
  static base::Result<std::unique_ptr<DictionaryFiles>> Begin(
      os::FileSystem& fs = os::DefaultFileSystem());
  ~DictionaryFiles();
  DictionaryFiles(const DictionaryFiles&) = delete;
  DictionaryFiles& operator=(const DictionaryFiles&) = delete;

  Found found() const { return found_; }

  // Writes the dictionary of `tables` and its source stamped `made`, forces both to the disk
  // and puts them in place of the old pair together. On failure the old pair stays (or, past
  // the first rename, the journal that the next Begin finishes).
  base::Status Commit(std::span<const TableShape> tables, const os::LocalDateTime& made);

 private:
  explicit DictionaryFiles(os::FileSystem& fs) : fs_(fs) {}

  os::FileSystem& fs_;
  Found found_ = Found::kNothing;
  rdd::DbfHeader header_;
  std::unique_ptr<os::File> held_;  // the existing dictionary, exclusively
  std::unique_ptr<os::FileRewrite> dbf_;
  std::unique_ptr<os::FileRewrite> prg_;
};

}  // namespace tavix::rt::dict

#endif  // TAVIX_RT_DICT_STRUCTURE_DICTIONARY_H_
