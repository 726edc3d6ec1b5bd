/*
 * Brings every table the dictionary FILE.DBF lists into line with the structure it records there.
 * AlignDirectory reads the table names, renames any leftover temporary copy aside, then runs
 * AlignTable on each name. AlignTable first finishes an interrupted rewrite journal. It then
 * compares the table's current structure with the recorded one: a match is left alone, a missing
 * table is created empty, and a differing table goes through Rebuild. Rebuild copies the records
 * to $$tavix.dbf, writes the .BAK/.TBK backups, refills the table through EQUIVALE and RIMPIAZZA,
 * and commits it together with its indexes. The global deleted setting and error block are swapped
 * for a scope by the RAII guards and restored on exit.
 */
#include "rt/dict/alignment.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "rt/base/date.h"
#include "rt/base/error.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/dict/columns.h"
#include "rt/dict/structure_dictionary.h"
#include "rt/dict/table_shape.h"
#include "rt/os/dir.h"
#include "rt/os/file_rewrite.h"
#include "rt/rdd/dbf_header.h"
#include "rt/rdd/dbt_memo.h"
#include "rt/rdd/ntx_index.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::dict {

namespace {

using base::ErrorKind;
using base::Result;
using base::Status;
using base::Value;
using Outcome = TableAlignment::Outcome;

// Buffer size for CopyWhole. Each read is written back at the same offset whatever its length, so
// this only bounds memory.
constexpr size_t kCopyChunk = size_t{1} << 20;

std::string Trimmed(std::string_view s) { return base::TRIM(s); }

// The same failure, naming the file as the operator knows it.
Status Named(const Status& s, std::string_view name) {
  // An ok status passes through unchanged. An error keeps its kind, message, OS code and offset,
  // and only the file name is replaced.
  return s.ok() ? s
                : Status::Error(s.kind(), s.message(), std::string(name), s.os_code(), s.offset());
}

// Why a file could not be taken, for the operator.
std::string Why(const Status& s) {
  // Sharing violations and damage get their own wording; every other kind passes its message on
  // unchanged.
  switch (s.kind()) {
    case ErrorKind::kSharingViolation:
      return "in uso su un'altra stazione";
    case ErrorKind::kCorrupt:
      return "danneggiato: " + s.message();
    default:
      return s.message();
  }
}

// A name from the dictionary that is a plain file name of this directory.
bool PlainName(std::string_view name) {
  // Rejects any separator or drive colon and the names "." and "..", so a dictionary entry can
  // only name a file of the current directory; "..\X.DBF" is refused.
  return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos && name != "." &&
         name != "..";
}

// The dictionary, open shared and read only, with the positions of its fields.
struct Dictionary {
  std::unique_ptr<rdd::DbfTable> table;
  // Field positions, -1 until Open fills them; Open looks them up only after IsDictionary has
  // accepted the field list.
  int dbf_name = -1, field_name = -1, field_type = -1, field_len = -1, field_dec = -1;

  static Result<Dictionary> Open(os::FileSystem& fs) {
    auto t = rdd::DbfTable::Open(fs, "FILE.DBF", {.shared = true, .read_only = true});
    if (!t.ok()) {
      return Named(t.status(), "FILE.DBF");
    }
    Dictionary d{.table = std::move(*t)};
    if (!IsDictionary(d.table->fields())) {
      return Status::Error(ErrorKind::kInvalidArgument, "FILE.DBF con altra struttura", "FILE.DBF");
    }
    d.dbf_name = d.table->FieldIndex("DBF_NAME");
    d.field_name = d.table->FieldIndex("FIELD_NAME");
    d.field_type = d.table->FieldIndex("FIELD_TYPE");
    d.field_len = d.table->FieldIndex("FIELD_LEN");
    d.field_dec = d.table->FieldIndex("FIELD_DEC");
    return d;
  }

  // Visits every record in record order (deleted ones as the deleted setting says).
  template <typename F>
  Status Each(F visit) {
    // The count is read once, before the loop, so records appended during the visits are not seen;
    // visit takes no arguments and reads the current record through Text and Number.
    TAVIX_ASSIGN_OR_RETURN(uint32_t count, table->RecCount());
    for (uint32_t r = 1; r <= count; ++r) {
      TAVIX_RETURN_IF_ERROR(table->GoTo(r));
      TAVIX_RETURN_IF_ERROR(Named(table->LoadRecord(), "FILE.DBF"));
      // Deleted records are skipped only while the deleted setting is on.
      if (base::settings().deleted && table->deleted()) {
        continue;
      }
      visit();
    }
    return Status::Ok();
  }

  std::string Text(int index) {
    auto v = table->GetField(index);
    // A failed read or a non-text value gives "", so a bad field reads as a blank name rather than
    // an error.
    return v.ok() && v->IsText() ? v->text() : "";
  }
  int Number(int index) {
    auto v = table->GetField(index);
    // ToInt is bounded to 0..9999 and value_or(0) turns any failed conversion into 0, as is a
    // non-number.
    return v.ok() && v->IsNumber() ? static_cast<int>(v->number().ToInt(0, 9999).value_or(0)) : 0;
  }
};

Structure StructureOf(const std::vector<rdd::DbfField>& fields) {
  Structure s;
  // The header's one-character type becomes a one-letter string, so it compares directly with the
  // dictionary's FIELD_TYPE text.
  for (const rdd::DbfField& f : fields) {
    s.push_back({.name = f.name,
                 .type = std::string(1, f.type),
                 .length = static_cast<int>(f.length),
                 .decimals = f.decimals});
  }
  return s;
}

std::vector<rdd::FieldSpec> SpecsOf(const Structure& s) {
  std::vector<rdd::FieldSpec> specs;
  for (const StructureEntry& e : s) {
    // Names are trimmed and upper-cased ("codice    " becomes "CODICE"); an empty type becomes '
    // ', which MakeFields then judges.
    specs.push_back({.name = base::UPPER(Trimmed(e.name)),
                     .type = e.type.empty() ? ' ' : e.type[0],
                     .length = e.length,
                     .decimals = e.decimals});
  }
  return specs;
}

// The file `to` written whole as a copy of the open file `from` (with the modification time
// `mtime_ns`): a temporary file, synced, renamed over an older `to`.
Status CopyWhole(os::FileSystem& fs, os::File& from, std::string_view to, int64_t mtime_ns) {
  auto rw = os::FileRewrite::Begin(fs, to, nullptr);
  if (!rw.ok()) {
    return Named(rw.status(), to);
  }
  std::vector<std::byte> buffer(kCopyChunk);
  // Reads from offset 0 until a read returns 0 bytes; each chunk is written at the offset it came
  // from.
  for (uint64_t at = 0;;) {
    TAVIX_ASSIGN_OR_RETURN(size_t n, from.ReadAt(at, buffer));
    if (n == 0) {
      break;
    }
    TAVIX_RETURN_IF_ERROR(Named((*rw)->file().WriteAt(at, std::span(buffer).first(n)), to));
    at += n;
  }
  TAVIX_RETURN_IF_ERROR(Named((*rw)->Commit(), to));
  // 0 means the source time was unknown. A failure to set the time is ignored, since the copy is
  // already committed.
  if (mtime_ns != 0) {
    (void)fs.SetModifiedTime(to, mtime_ns);  // the copy keeps the file's time, as a copy does
  }
  return Status::Ok();
}

// A new empty table `name` with `specs` (and its empty memo file), both written whole and put
// in place together: no table without its memo file, whatever instant a kill comes.
Status CreateTable(os::FileSystem& fs, std::string_view name,
                   const std::vector<rdd::FieldSpec>& specs) {
  TAVIX_ASSIGN_OR_RETURN(std::vector<rdd::DbfField> fields,
                         rdd::MakeFields(specs, std::string(name)));
  const os::CivilDate today = os::Today();
  // The header carries today's date as the table's last-update date.
  const rdd::DbfHeader h = rdd::NewHeader(std::move(fields), today.year, today.month, today.day);
  std::string bytes = rdd::EncodeHeader(h);
  // The end-of-file mark after the last record, here directly after the header because the table
  // has no records.
  bytes += '\x1a';
  std::unique_ptr<os::FileRewrite> memo;
  // The memo rewrite is begun only when a field needs one, so a table without memo fields gets no
  // memo file.
  if (h.HasMemoFields()) {
    const std::string memo_name = rdd::MemoFileName(name);
    auto m = os::FileRewrite::Begin(fs, memo_name, nullptr);
    if (!m.ok()) {
      return Named(m.status(), memo_name);
    }
    memo = std::move(*m);
    TAVIX_RETURN_IF_ERROR(Named(rdd::DbtFile::WriteEmptyHeader(memo->file()), memo_name));
  }
  auto table = os::FileRewrite::Begin(fs, name, nullptr);
  if (!table.ok()) {
    return Named(table.status(), name);
  }
  TAVIX_RETURN_IF_ERROR(Named((*table)->file().WriteAt(0, std::as_bytes(std::span(bytes))), name));
  std::vector<os::FileRewrite*> files;
  if (memo) {
    files.push_back(memo.get());
  }
  files.push_back(table->get());
  // Both files go in under the table's journal name, so a commit cut short is finished by
  // FinishInterrupted on the next run.
  return Named(os::FileRewrite::CommitTogether(fs, rdd::RewriteJournalName(name), files), name);
}

// Errors raised while an index key is tried or an index is rebuilt come back here as this.
struct RaisedError {
  std::string text;
};

// For its lifetime, every error raised goes up as RaisedError instead of to the handler.
class RaisedErrorsThrow {
 public:
  // The installed block receives the raised error's arguments. It builds the text from the error
  // object's description and operation ("errore" when there is none) and throws it. The caller
  // must therefore be inside a try that catches RaisedError. The destructor puts the previous
  // block back, also while the exception unwinds.
  RaisedErrorsThrow()
      : previous_(base::SetErrorBlock(base::MakeBlock([](std::span<const Value> a) -> Value {
          std::string text = "errore";
          if (!a.empty() && a[0].IsObject()) {
            const auto e = std::static_pointer_cast<base::ErrorObject>(a[0].object());
            text = e->description + (e->operation.empty() ? "" : " " + e->operation);
          }
          throw RaisedError{text};
        }))) {}
  ~RaisedErrorsThrow() { base::SetErrorBlock(previous_); }
  RaisedErrorsThrow(const RaisedErrorsThrow&) = delete;
  RaisedErrorsThrow& operator=(const RaisedErrorsThrow&) = delete;

 private:
  Value previous_;
};

// The deleted setting off (deleted records visible) for its lifetime: the copy carries them.
class DeletedVisible {
 public:
  // std::exchange turns the setting off and keeps the old value, which the destructor restores
  // even on early return.
  DeletedVisible() : previous_(std::exchange(base::settings().deleted, false)) {}
  ~DeletedVisible() { base::settings().deleted = previous_; }
  DeletedVisible(const DeletedVisible&) = delete;
  DeletedVisible& operator=(const DeletedVisible&) = delete;

 private:
  bool previous_;
};

void DeleteIfThere(os::FileSystem& fs, std::string_view name) {
  // The file is checked first; a failed delete is ignored.
  if (fs.Stat(name).ok()) {
    (void)fs.Delete(name);
  }
}

// Record number right-aligned in 10 columns for the progress lines.
std::string Rec(uint32_t recno) { return Right(recno, 10); }

// The rebuild of one table that exists and differs; `t` is filled in.
class Rebuild {
 public:
  Rebuild(os::FileSystem& fs, AlignmentObserver& observer, TableAlignment& t, std::string base)
      : fs_(fs), observer_(observer), t_(t), base_(std::move(base)) {}

  // The temporary copy is closed before it is deleted. The work area is closed only if Run
  // installed one. The temporary files are removed only once copying has begun.
  ~Rebuild() {
    source_.reset();
    if (area_ != 0) {
      (void)rdd::WorkAreas::Get().Close(area_);
    }
    if (copied_) {
      DeleteIfThere(fs_, kTemporaryMemo);
      DeleteIfThere(fs_, kTemporaryCopy);
    }
  }

  Status Run(const Structure& recorded) {
    rdd::WorkAreas& areas = rdd::WorkAreas::Get();
    // Exclusive open: the table stays held for the whole rebuild.
    auto opened = rdd::DbfTable::Open(fs_, t_.file, {.shared = false});
    if (!opened.ok()) {
      return Named(opened.status(), t_.file);
    }
    const int area = areas.LowestFree();
    if (area == 0) {
      return Status::Error(ErrorKind::kInvalidArgument, "nessuna area di lavoro libera", t_.file);
    }
    // Uses the alias "DBF" when no area holds it, otherwise appends the area number, e.g. "DBF3"
    // for area 3.
    const std::string alias = areas.AreaOfAlias("DBF") == 0 ? "DBF" : "DBF" + std::to_string(area);
    rdd::DbfTable& table = areas.Install(area, alias, std::move(*opened)).table();
    area_ = area;
    TAVIX_ASSIGN_OR_RETURN(uint32_t count, table.RecCount());
    observer_.Title("AGGIORNA:" + base_ + ".DBF reccount():" + Rec(count));
    observer_.Pause();

    // The temporary copy of every record, deleted ones with their mark.
    {
      DeletedVisible visible;
      // Set before CopyTo, so that a copy failing halfway is still deleted by the destructor.
      copied_ = true;
      TAVIX_RETURN_IF_ERROR(Named(table.CopyTo(fs_, kTemporaryCopy), kTemporaryCopy));
    }
    // The backups, each written whole before the table is touched.
    const auto dbf_info = fs_.Stat(t_.file);
    // 0 when the stat fails, which makes CopyWhole leave the backup's time as written.
    const int64_t dbf_time = dbf_info.ok() ? dbf_info->mtime_ns : 0;
    // The memo backup B.TBK is written before B.BAK, and both are written before BeginRewrite
    // changes anything.
    if (rdd::DbtFile* memo = table.memo_file()) {
      auto info = fs_.Stat(rdd::MemoFileName(t_.file));
      TAVIX_RETURN_IF_ERROR(
          CopyWhole(fs_, memo->file(), base_ + ".TBK", info.ok() ? info->mtime_ns : 0));
    }
    TAVIX_RETURN_IF_ERROR(CopyWhole(fs_, table.file(), base_ + ".BAK", dbf_time));

    auto source = rdd::DbfTable::Open(fs_, kTemporaryCopy, {.shared = false, .read_only = true});
    if (!source.ok()) {
      return Named(source.status(), kTemporaryCopy);
    }
    source_ = std::move(*source);
    // Maps each recorded field to the copy's field of the same trimmed name, so moved fields keep
    // their values and new ones stay blank.
    const FieldMap map = EQUIVALE(recorded, StructureOf(source_->fields()));

    TAVIX_RETURN_IF_ERROR(Named(table.BeginRewrite(SpecsOf(recorded)), t_.file));
    // Indexes are attached after BeginRewrite and before any Append, so the appended records reach
    // each attached order.
    TAVIX_RETURN_IF_ERROR(AttachIndexes(areas.Area(area_)));
    TAVIX_ASSIGN_OR_RETURN(uint32_t old_count, source_->RecCount());
    // Deleted records of the copy are counted and dropped. A copy of 5 records with 2 deleted
    // gives added 3 and skipped 2.
    for (uint32_t r = 1; r <= old_count; ++r) {
      TAVIX_RETURN_IF_ERROR(source_->GoTo(r));
      TAVIX_RETURN_IF_ERROR(Named(source_->LoadRecord(), kTemporaryCopy));
      if (source_->deleted()) {
        observer_.Line("Skip:" + base_ + "->" + Rec(r));
        ++t_.skipped;
        continue;
      }
      TAVIX_RETURN_IF_ERROR(Named(table.Append(), t_.file));
      // The error names the copy's record number, which the observer reports with the field.
      Status s = RIMPIAZZA(map, *source_, table);
      if (!s.ok()) {
        return Status::Error(s.kind(), s.message() + " (record " + std::to_string(r) + ")",
                             t_.file);
      }
      observer_.Line("add: " + base_ + "->" + Rec(r));
      ++t_.added;
    }
    // Indexes that cannot follow the new structure go aside before the new files take the
    // old ones' place, and come back when that fails before any rename.
    std::vector<std::pair<std::string, std::string>> aside;
    // Any .NBK already there is deleted first. If a rename fails, the indexes already moved are
    // renamed back before returning.
    for (const std::string& name : t_.indexes_set_aside) {
      const std::string to = BaseName(name) + ".NBK";
      DeleteIfThere(fs_, to);
      Status s = fs_.Rename(name, to);
      if (!s.ok()) {
        PutBack(aside);
        return Named(s, name);
      }
      aside.emplace_back(name, to);
    }
    // Errors raised while the commit evaluates index keys arrive as RaisedError and are turned
    // into a status.
    try {
      RaisedErrorsThrow raised;
      Status s = table.CommitRewrite();
      if (!s.ok()) {
        // A journal still present means the renames had begun. The .NBK files then stay aside for
        // FinishInterrupted; without a journal nothing was replaced, so they go back.
        if (!fs_.Stat(rdd::RewriteJournalName(t_.file)).ok()) {
          PutBack(aside);
        }
        return Named(s, t_.file);
      }
    } catch (const RaisedError& e) {
      PutBack(aside);
      return Status::Error(ErrorKind::kInvalidArgument, "indice: " + e.text, t_.file);
    }
    (void)fs_.SyncDirectory("");
    return Status::Ok();
  }

 private:
  void PutBack(const std::vector<std::pair<std::string, std::string>>& aside) {
    // Each rename back is tried; failures are ignored so that the others still run.
    for (const auto& [name, to] : aside) {
      (void)fs_.Rename(to, name);
    }
  }

  // Each index file of the table whose key gives a key value on the new structure is
  // attached, to be rebuilt with the table; the others are noted to be set aside.
  Status AttachIndexes(rdd::WorkArea* area) {
    auto files = os::ListDirectory(IndexMask(t_.file), {}, fs_);
    // An unreadable listing counts as no index files.
    if (!files.ok()) {
      return Status::Ok();
    }
    for (const os::DirectoryEntry& e : *files) {
      // CLIX.NTX matches the mask of CLI.DBF, but beside a table CLIX.DBF it is that table's.
      if (base::UPPER(BaseName(e.name)) != base::UPPER(base_) &&
          fs_.Stat(BaseName(e.name) + ".DBF").ok()) {
        continue;
      }
      // Opening an index evaluates its key on the table. An error raised there becomes
      // kInvalidArgument, and the file is set aside rather than the whole rebuild stopping.
      Result<std::unique_ptr<rdd::NtxIndex>> index = Status::Ok();
      try {
        RaisedErrorsThrow raised;
        index = rdd::NtxIndex::Open(fs_, area->table(), area_, e.name);
      } catch (const RaisedError&) {
        index = Status::Error(ErrorKind::kInvalidArgument, "key", e.name);
      }
      if (index.ok()) {
        area->AddOrder(std::move(*index));
        t_.indexes_rebuilt.push_back(e.name);
      } else if (index.status().kind() == ErrorKind::kSharingViolation) {
        return Named(index.status(), e.name);
      } else {
        t_.indexes_set_aside.push_back(e.name);
      }
    }
    return Status::Ok();
  }

  os::FileSystem& fs_;
  AlignmentObserver& observer_;
  TableAlignment& t_;
  std::string base_;
  // 0 while no work area is installed.
  int area_ = 0;
  bool copied_ = false;
  // The temporary copy, open read only as the source of the refill.
  std::unique_ptr<rdd::DbfTable> source_;
};

// What the rebuild of an existing table would carry: live and deleted records.
Status CountRecords(os::FileSystem& fs, TableAlignment& t) {
  auto table = rdd::DbfTable::Open(fs, t.file, {.shared = true, .read_only = true});
  if (!table.ok()) {
    return Named(table.status(), t.file);
  }
  return (*table)->ScanRecords(false, [&](uint32_t, std::span<const uint8_t> record) {
    (record[0] == '*' ? t.skipped : t.added)++;
    return Status::Ok();
  });
}

// Renames a leftover temporary copy aside under the first free pair of names.
Result<std::string> KeepLeftover(os::FileSystem& fs) {
  // Tries suffixes 01 to 99, e.g. n=7 gives "$$tavix.B07" and "$$tavix.T07". A number is skipped
  // when either name of its pair exists, so no earlier kept copy is overwritten.
  for (int n = 1; n <= 99; ++n) {
    const std::string two = (n < 10 ? "0" : "") + std::to_string(n);
    const std::string dbf = "$$tavix.B" + two;
    const std::string dbt = "$$tavix.T" + two;
    if (fs.Stat(dbf).ok() || fs.Stat(dbt).ok()) {
      continue;
    }
    if (fs.Stat(kTemporaryMemo).ok()) {
      TAVIX_RETURN_IF_ERROR(Named(fs.Rename(kTemporaryMemo, dbt), kTemporaryMemo));
    }
    if (fs.Stat(kTemporaryCopy).ok()) {
      TAVIX_RETURN_IF_ERROR(Named(fs.Rename(kTemporaryCopy, dbf), kTemporaryCopy));
    }
    (void)fs.SyncDirectory("");
    // The .B name is returned even when only the memo copy existed.
    return dbf;
  }
  return Status::Error(ErrorKind::kInvalidArgument, "troppe copie temporanee conservate",
                       std::string(kTemporaryCopy));
}

}  // namespace

Result<std::vector<std::string>> GUIDA(os::FileSystem& fs) {
  TAVIX_ASSIGN_OR_RETURN(Dictionary d, Dictionary::Open(fs));
  std::vector<std::string> names;
  std::optional<std::string> before;
  TAVIX_RETURN_IF_ERROR(d.Each([&] {
    const std::string name = d.Text(d.dbf_name);
    const std::string trimmed = Trimmed(name);
    // Compares each trimmed name with the trimmed name of the record just before, which is updated
    // even for skipped records. "CLI", "CLI  ", "ART" give "CLI", "ART", while a name that comes
    // back later after another appears again.
    if ((!before || *before != trimmed) && base::UPPER(trimmed) != "FILE.DBF" && !trimmed.empty()) {
      names.push_back(name);
    }
    before = trimmed;
  }));
  return names;
}

Result<std::vector<DictionaryGroup>> DictionaryGroups(os::FileSystem& fs) {
  TAVIX_ASSIGN_OR_RETURN(Dictionary d, Dictionary::Open(fs));
  std::vector<DictionaryGroup> groups;
  TAVIX_RETURN_IF_ERROR(d.Each([&] {
    std::string name = d.Text(d.dbf_name);
    // Unlike GUIDA, names are compared exactly, blanks included, so "CLI" and "CLI  " start
    // separate groups.
    if (groups.empty() || groups.back().dbf_name != name) {
      groups.push_back({.dbf_name = std::move(name)});
    }
    groups.back().recorded.push_back({.name = d.Text(d.field_name),
                                      .type = d.Text(d.field_type),
                                      .length = d.Number(d.field_len),
                                      .decimals = d.Number(d.field_dec)});
  }));
  return groups;
}

Result<Structure> LEGGIGUIDA(os::FileSystem& fs, std::string_view table) {
  TAVIX_ASSIGN_OR_RETURN(Dictionary d, Dictionary::Open(fs));
  const std::string wanted = Trimmed(table);
  Structure s;
  // Every matching record counts, even when the table's records are not consecutive; no match
  // gives an empty structure.
  TAVIX_RETURN_IF_ERROR(d.Each([&] {
    if (Trimmed(d.Text(d.dbf_name)) == wanted) {
      s.push_back({.name = d.Text(d.field_name),
                   .type = d.Text(d.field_type),
                   .length = d.Number(d.field_len),
                   .decimals = d.Number(d.field_dec)});
    }
  }));
  return s;
}

Result<Structure> LEGGIDBF(os::FileSystem& fs, std::string_view table) {
  // A missing file is an empty structure, not an error, so it differs from any non-empty recorded
  // structure.
  if (!fs.Stat(table).ok()) {
    return Structure{};
  }
  auto t = rdd::DbfTable::Open(fs, table, {.shared = true, .read_only = true});
  if (!t.ok()) {
    return Named(t.status(), table);
  }
  return StructureOf((*t)->fields());
}

bool STRU_CHK(const Structure& current, const Structure& recorded) {
  // Types are compared as whole strings and names only with trailing blanks trimmed; two empty
  // structures match.
  if (current.size() != recorded.size()) {
    return false;
  }
  for (size_t i = 0; i < current.size(); ++i) {
    const StructureEntry& c = current[i];
    const StructureEntry& r = recorded[i];
    if (Trimmed(c.name) != Trimmed(r.name) || c.type != r.type || c.length != r.length ||
        c.decimals != r.decimals) {
      return false;
    }
  }
  return true;
}

FieldMap EQUIVALE(const Structure& recorded, const Structure& source) {
  FieldMap map;
  // Positions are 1-based with 0 for no match. With recorded (A, B, C) and copy (C, A), the pairs
  // are 1←2, 2←0, 3←1.
  for (size_t i = 0; i < recorded.size(); ++i) {
    const std::string name = Trimmed(recorded[i].name);
    int from = 0;
    // The scan stops at the first match, so a duplicated source name maps to its earlier field.
    for (size_t j = 0; j < source.size() && from == 0; ++j) {
      if (Trimmed(source[j].name) == name) {
        from = static_cast<int>(j) + 1;
      }
    }
    map.push_back({.target = static_cast<int>(i) + 1, .source = from});
  }
  return map;
}

Value CONVERTI(const Value& value, char target) {
  const char type = value.TypeLetter();
  // A value of the target type is returned as it is.
  if (type == target) {
    return value;
  }
  switch (type) {
    case 'N':
      if (target == 'C') {
        return Value(base::ALLTRIM(base::DefaultNumberText(value.number())));
      }
      if (target == 'L') {
        return Value(!value.number().IsZero());
      }
      break;
    case 'C':
      if (target == 'N') {
        return Value(base::VAL(value.text()));
      }
      if (target == 'L') {
        // A text is true when it has anything but trailing blanks: "  " gives false and "x" gives
        // true.
        return Value(!Trimmed(value.text()).empty());
      }
      if (target == 'M') {
        return Value(base::Memo{value.text()});
      }
      break;
    case 'D':
      if (target == 'C') {
        return Value(base::DTOC(value.date()));
      }
      break;
    case 'L':
      if (target == 'C') {
        return Value(std::string(value.logical() ? "T" : "F"));
      }
      break;
    case 'M':
      if (target == 'C') {
        return Value(value.text());
      }
      break;
    default:
      break;
  }
  // Any pair not handled above, such as D to N or L to N, gives the target type's blank value.
  switch (target) {
    case 'C':
      return Value(std::string());
    case 'N':
      return Value::Int(0);
    case 'M':
      return Value(base::Memo{});
    case 'L':
      return Value(false);
    case 'D':
      return Value(base::Date{});
    default:
      return Value();
  }
}

Status RIMPIAZZA(const FieldMap& map, rdd::DbfTable& source, rdd::DbfTable& target) {
  for (const FieldPair& p : map) {
    // An unmapped field keeps the blank value Append gave it.
    if (p.source == 0) {
      continue;
    }
    TAVIX_ASSIGN_OR_RETURN(Value v, source.GetField(p.source - 1));
    const rdd::DbfField& f = target.fields()[static_cast<size_t>(p.target - 1)];
    TAVIX_ASSIGN_OR_RETURN(rdd::StoreOutcome stored,
                           target.PutField(p.target - 1, CONVERTI(v, f.type)));
    // Only kTooWide stops the filling; every other store outcome, such as a cut text, is accepted.
    if (stored == rdd::StoreOutcome::kTooWide) {
      return Status::Error(ErrorKind::kInvalidArgument,
                           "valore troppo largo per il campo " + f.name, target.name());
    }
  }
  return Status::Ok();
}

TableAlignment AlignTable(os::FileSystem& fs, std::string_view stored_name,
                          AlignmentObserver& observer, const AlignOptions& options) {
  TableAlignment t{.file = Trimmed(stored_name)};
  const std::string base = BaseName(t.file);
  observer.Title("AGGIORNA:" + base + ".DBF");
  observer.Line("*** TEST " + base + " ***");
  observer.Pause();
  // Marks the table not aligned, reports the reason, and returns a copy of t for AlignTable to
  // return.
  auto refuse = [&](const std::string& why) {
    t.outcome = Outcome::kNotAligned;
    t.problem = why;
    observer.Problem(t.file + ": " + why);
    return t;
  };
  if (!PlainName(t.file)) {
    return refuse("nome non valido");
  }
  const std::string journal = rdd::RewriteJournalName(t.file);
  // An interrupted replacement is finished before any structure is read; a dry run only reports
  // it, since finishing would change the directory.
  if (fs.Stat(journal).ok()) {
    if (options.dry_run) {
      return refuse("sostituzione interrotta da completare (" + journal + ")");
    }
    Status s = os::FileRewrite::FinishInterrupted(fs, journal);
    if (!s.ok()) {
      return refuse(Why(s));
    }
  }
  // The stored name is passed on, and LEGGIGUIDA trims it before comparing.
  auto recorded = LEGGIGUIDA(fs, stored_name);
  if (!recorded.ok()) {
    return refuse("FILE.DBF " + Why(recorded.status()));
  }
  // Taken apart from LEGGIDBF, which gives the same empty structure for a missing file as for a
  // table with no fields.
  const bool exists = fs.Stat(t.file).ok();
  auto current = LEGGIDBF(fs, t.file);
  if (!current.ok()) {
    return refuse(Why(current.status()));
  }
  if (STRU_CHK(*current, *recorded)) {
    return t;
  }
  const std::vector<rdd::FieldSpec> specs = SpecsOf(*recorded);
  // The recorded structure is checked before anything is created or copied, so an invalid
  // dictionary entry changes nothing.
  if (auto valid = rdd::MakeFields(specs, t.file); !valid.ok()) {
    return refuse("struttura registrata non valida: " + valid.status().message());
  }
  if (!exists) {
    t.outcome = Outcome::kCreated;
    if (!options.dry_run) {
      if (Status s = CreateTable(fs, t.file, specs); !s.ok()) {
        return refuse(Why(s));
      }
    }
    return t;
  }
  t.outcome = Outcome::kRebuilt;
  if (options.dry_run) {
    // A dry run opens the table shared and only counts what the rebuild would carry and skip.
    if (Status s = CountRecords(fs, t); !s.ok()) {
      return refuse(Why(s));
    }
    return t;
  }
  Status s;
  {
    // The scope ends the Rebuild, closing its area and deleting the temporary copy, before the
    // status is examined.
    Rebuild rebuild(fs, observer, t, base);
    s = rebuild.Run(*recorded);
  }
  if (!s.ok()) {
    // On failure the old table stands, so the counts and index lists of the attempt are cleared.
    t.indexes_rebuilt.clear();
    t.indexes_set_aside.clear();
    t.added = t.skipped = 0;
    return refuse(Why(s));
  }
  for (const std::string& name : t.indexes_set_aside) {
    observer.Line("NTX " + name + " -> .NBK");
  }
  return t;
}

AlignmentRun AlignDirectory(os::FileSystem& fs, AlignmentObserver& observer,
                            const AlignOptions& options) {
  AlignmentRun run;
  auto names = GUIDA(fs);
  // Without the table names nothing is done; the failure goes into run.dictionary.
  if (!names.ok()) {
    run.dictionary = names.status();
    return run;
  }
  // A leftover copy is renamed aside before any table is touched; a dry run only reports it.
  if (fs.Stat(kTemporaryCopy).ok() || fs.Stat(kTemporaryMemo).ok()) {
    if (options.dry_run) {
      observer.Problem("Esiste una copia temporanea " + std::string(kTemporaryCopy) +
                       " di un allineamento interrotto");
    } else {
      auto kept = KeepLeftover(fs);
      if (!kept.ok()) {
        run.dictionary = kept.status();
        observer.Problem(std::string(kTemporaryCopy) + ": " + kept.status().message());
        return run;
      }
      run.kept_copies.push_back(*kept);
      observer.Problem("Copia temporanea di un allineamento interrotto conservata come " + *kept);
    }
  }
  // Tables are aligned in dictionary order, and one table's failure does not stop the next.
  for (const std::string& name : *names) {
    run.tables.push_back(AlignTable(fs, name, observer, options));
  }
  // Each Rebuild already deletes its own copy; this final removal runs only when not a dry run.
  if (!options.dry_run) {
    DeleteIfThere(fs, kTemporaryMemo);
    DeleteIfThere(fs, kTemporaryCopy);
  }
  return run;
}

}  // namespace tavix::rt::dict
