/*
 * Builds the dictionary table's bytes and carries out the paired rewrite of that table and its
 * generated source. DictionaryRecords flattens table shapes into one record per field.
 * EncodeDictionary lays those records out under either a new header from DBFMAKE or the header an
 * existing dictionary already has, and Store fits each value to whatever field type that header
 * gives. DictionaryFiles::Begin finishes any interrupted replacement, holds and checks the
 * existing table, and begins both rewrites. Commit must follow it; it writes both new files and
 * then commits them together through one journal.
 */
#include "rt/dict/structure_dictionary.h"

#include <array>
#include <string_view>

#include "rt/base/settings.h"
#include "rt/base/value.h"
#include "rt/dict/source_text.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/dbf_record.h"
#include "rt/rdd/dbf_table.h"

namespace tavix::rt::dict {

namespace {

using base::Result;
using base::Status;
using base::Value;

// The names IsDictionary requires, in this order, at the front of a table.
constexpr std::array<std::string_view, 6> kFieldNames = {"DBF_NAME",   "FIELD_NR",  "FIELD_NAME",
                                                         "FIELD_TYPE", "FIELD_LEN", "FIELD_DEC"};

// The values of one record, in the order of the six fields.
std::array<Value, 6> Values(const DictionaryRecord& r) {
  // The order must match kFieldNames and DictionaryFields, because EncodeDictionary pairs values
  // with header fields by index.
  return {Value(r.dbf_name),       Value::Int(r.field_nr),
          Value(r.field_name),     Value(std::string(1, r.field_type)),
          Value::Int(r.field_len), Value::Int(r.field_dec)};
}

// Stores `v` into a field of whatever type an existing dictionary gave it: as it is when the
// type takes it, a number as text in a character field; anything else stays blank.
void Store(const rdd::DbfField& f, const Value& v, std::span<uint8_t> out) {
  // Blanking first means a field left unwritten never keeps bytes from the previous record.
  rdd::BlankField(f, out);
  // Memo fields and types the writer cannot encode stay blank.
  if (!rdd::IsWritableType(f.type) || f.type == 'M') {
    return;
  }
  // A number meeting a character field, such as FIELD_LEN typed C in an existing dictionary, goes
  // in as its integer text. A length of 1 is stored as "1  " in a width-3 field.
  if (rdd::AcceptsValue(f.type, v)) {
    (void)rdd::EncodeField(f, v, out);  // a number too wide shows asterisks, as the driver's
  } else if (f.type == 'C' && v.IsNumber()) {
    (void)rdd::EncodeField(f, Value(std::to_string(v.number().i)), out);
  }
}

// The same failure, naming the file as the operator knows it.
Status Named(const Status& s, const std::string& name) {
  // An ok status passes through unchanged. A failure keeps its kind, message, OS code and offset
  // but names `name`.
  return s.ok() ? s : Status::Error(s.kind(), s.message(), name, s.os_code(), s.offset());
}

std::span<const std::byte> Bytes(std::string_view s) { return std::as_bytes(std::span(s)); }

}  // namespace

std::vector<rdd::FieldSpec> DictionaryFields() {
  return {{"DBF_NAME", 'C', 13, 0},  {"FIELD_NR", 'N', 2, 0},  {"FIELD_NAME", 'C', 10, 0},
          {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 3, 0}};
}

rdd::DbfHeader DBFMAKE() {
  const std::vector<rdd::FieldSpec> specs = DictionaryFields();
  // The header date set here is replaced by StampHeader when the table is written.
  auto fields = rdd::MakeFields(specs, "FILE.DBF");  // fixed and valid
  return rdd::NewHeader(std::move(fields).value(), 1980, 1, 1);
}

bool IsDictionary(std::span<const rdd::DbfField> fields) {
  // Fewer than six fields cannot qualify. Extra fields after the six are allowed, and names
  // compare exactly, letter case included.
  if (fields.size() < kFieldNames.size()) {
    return false;
  }
  for (size_t i = 0; i < kFieldNames.size(); ++i) {
    if (fields[i].name != kFieldNames[i]) {
      return false;
    }
  }
  return true;
}

std::vector<DictionaryRecord> DictionaryRecords(std::span<const TableShape> tables) {
  std::vector<DictionaryRecord> records;
  for (const TableShape& t : tables) {
    // Numbering restarts for each table, and the prefix increment makes the first field 1.
    int position = 0;
    for (const rdd::DbfField& f : t.fields) {
      // Names are not cut here; a file name longer than 13 is cut by the field's width when
      // encoded.
      records.push_back({.dbf_name = t.file_name,
                         .field_nr = ++position,
                         .field_name = f.name,
                         .field_type = f.type,
                         .field_len = static_cast<int>(f.length),
                         .field_dec = f.decimals});
    }
  }
  return records;
}

std::string EncodeDictionary(rdd::DbfHeader header, std::span<const DictionaryRecord> records,
                             const os::CivilDate& date) {
  // The header is a copy, so stamping the date and record count leaves the caller's header
  // untouched.
  rdd::StampHeader(header, date.year, date.month, date.day, static_cast<uint32_t>(records.size()));
  std::string out = rdd::EncodeHeader(header);
  // One buffer is reused for every record. Its size never changes, so the byte view over it stays
  // valid.
  std::string record(header.record_length, ' ');
  std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(record.data()), record.size());
  for (const DictionaryRecord& r : records) {
    const std::array<Value, 6> values = Values(r);
    // The first byte is the record's deletion flag; it is kept blank so every record is live.
    record[0] = ' ';
    for (size_t i = 0; i < header.fields.size(); ++i) {
      const rdd::DbfField& f = header.fields[i];
      // Header fields beyond the six get an empty Value, so an existing dictionary's extra fields
      // come out blank.
      Store(f, i < values.size() ? values[i] : Value(), bytes.subspan(f.offset, f.length));
    }
    out += record;
  }
  // Closes the table with the DBF end-of-file marker.
  out += '\x1a';
  return out;
}

Result<std::unique_ptr<DictionaryFiles>> DictionaryFiles::Begin(os::FileSystem& fs) {
  const std::string journal = rdd::RewriteJournalName(kDictionaryFile);
  // Finishing an interrupted replacement first means the FILE.DBF checked below is wholly the old
  // one or wholly the new one.
  TAVIX_RETURN_IF_ERROR(Named(os::FileRewrite::FinishInterrupted(fs, journal), "FILE.DBF"));
  std::unique_ptr<DictionaryFiles> files(new DictionaryFiles(fs));
  if (fs.Stat(kDictionaryFile).ok()) {
    // From here the file is held exclusively until Commit succeeds. If another station already has
    // it open, this open fails.
    auto held = fs.Open(kDictionaryFile, {.share = os::Share::kExclusive});
    if (!held.ok()) {
      return Named(held.status(), "FILE.DBF");
    }
    files->held_ = std::move(held).value();
    TAVIX_ASSIGN_OR_RETURN(std::string bytes, rdd::ReadHeaderBytes(*files->held_, "FILE.DBF"));
    TAVIX_ASSIGN_OR_RETURN(files->header_, rdd::DecodeDbfHeader(rdd::AsBytes(bytes), "FILE.DBF",
                                                                base::settings().epoch));
    // Another structure returns early without beginning either rewrite, so a later Commit refuses.
    // The file stays held until the object is destroyed.
    if (!IsDictionary(files->header_.fields)) {
      files->found_ = Found::kOtherStructure;
      return files;
    }
    files->found_ = Found::kDictionary;
  } else {
    // With no dictionary yet, the new header is used and nothing is held.
    files->header_ = DBFMAKE();
  }
  // The dictionary's rewrite is given the held handle; the source has nothing held.
  auto dbf = os::FileRewrite::Begin(fs, kDictionaryFile, files->held_.get());
  if (!dbf.ok()) {
    return Named(dbf.status(), "FILE.DBF");
  }
  files->dbf_ = std::move(dbf).value();
  auto prg = os::FileRewrite::Begin(fs, kSourceFile, nullptr);
  if (!prg.ok()) {
    return Named(prg.status(), "FILE.PRG");
  }
  files->prg_ = std::move(prg).value();
  return files;
}

DictionaryFiles::~DictionaryFiles() = default;

Status DictionaryFiles::Commit(std::span<const TableShape> tables, const os::LocalDateTime& made) {
  // Null rewrites mean Begin found another structure.
  if (!dbf_ || !prg_) {
    return Status::Error(base::ErrorKind::kInvalidArgument, "not a dictionary", "FILE.DBF");
  }
  const std::vector<DictionaryRecord> records = DictionaryRecords(tables);
  // Both contents are built in memory first, then each is written whole at offset 0 of its new
  // file.
  const std::string table = EncodeDictionary(header_, records, made.date);
  const std::string source = SourceText(tables, made);
  TAVIX_RETURN_IF_ERROR(dbf_->file().WriteAt(0, Bytes(table)));
  TAVIX_RETURN_IF_ERROR(prg_->file().WriteAt(0, Bytes(source)));
  os::FileRewrite* pair[] = {dbf_.get(), prg_.get()};
  // Both replacements go through one journal, the same one Begin finishes when a run stopped
  // partway.
  TAVIX_RETURN_IF_ERROR(
      os::FileRewrite::CommitTogether(fs_, rdd::RewriteJournalName(kDictionaryFile), pair));
  // The old dictionary is released only after the pair is in place. After any earlier failure it
  // stays held until destruction.
  held_.reset();
  return Status::Ok();
}

}  // namespace tavix::rt::dict
