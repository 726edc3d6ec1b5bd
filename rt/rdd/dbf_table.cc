// Opening, creating and closing tables; structure queries and locks.
#include "rt/rdd/dbf_table.h"

#include <algorithm>
#include <utility>

#include "rt/base/settings.h"
#include "rt/os/clock.h"
#include "rt/rdd/bytes.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

namespace {

// The read-ahead / write-behind window of exclusive tables.
constexpr size_t kCacheBytes = 512 * 1024;

// The same failure, naming the file as the program knows it.
Status Named(const Status& s, const std::string& name) {
  // Keeps the kind, message, OS code and offset; only the file name changes.
  return Status::Error(s.kind(), s.message(), name, s.os_code(), s.offset());
}

// Index just past the last '/', '\' or ':', or 0 when there is none: "C:\DATA\T.DBF" gives 8.
size_t LastNameStart(std::string_view name) {
  size_t slash = name.find_last_of("/\\:");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

Result<std::string> ReadHeaderBytes(os::File& f, const std::string& name) {
  Result<uint64_t> size = f.Size();
  if (!size.ok()) {
    return Named(size.status(), name);
  }
  // The first pass reads at most kHeaderSize bytes. HeaderBytesNeeded then says how many the whole
  // header takes, and a second pass reads up to that, capped at the file size. The loop stops
  // early when the bytes are enough or the file has no more, and never runs a third pass.
  std::string bytes(static_cast<size_t>(std::min<uint64_t>(*size, dbf::kHeaderSize)), '\0');
  for (int pass = 0; pass < 2; ++pass) {
    Result<size_t> n = f.ReadAt(0, std::as_writable_bytes(std::span(bytes)));
    if (!n.ok()) {
      return Named(n.status(), name);
    }
    // Cut to the bytes actually read, so a short read leaves no trailing zeros.
    bytes.resize(*n);
    size_t need = HeaderBytesNeeded(AsBytes(bytes));
    if (pass == 1 || need <= bytes.size() || *size <= bytes.size()) {
      break;
    }
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(*size, need)));
  }
  return bytes;
}

std::string TableFileName(std::string_view name) {
  std::string out(name);
  // Only a dot after the last separator counts: "OLD.DIR/T" gets ".dbf", while "T.DBF" is kept as
  // it is.
  if (out.find('.', LastNameStart(out)) == std::string::npos) {
    out += ".dbf";
  }
  return out;
}

std::string MemoFileName(std::string_view table) {
  size_t start = LastNameStart(table);
  size_t dot = table.find_last_of('.');
  // A dot inside a directory name is not an extension: the whole name is the base.
  std::string base(
      table.substr(0, dot == std::string_view::npos || dot < start ? table.size() : dot));
  std::string_view ext =
      dot == std::string_view::npos || dot < start ? std::string_view() : table.substr(dot + 1);
  // ".DBT" only when the extension has letters or digits and no lower-case letter: "T.DBF" gives
  // "T.DBT", while "t.dbf" and "T" give ".dbt".
  bool upper = !ext.empty() &&
               std::none_of(ext.begin(), ext.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return base + (upper ? ".DBT" : ".dbt");
}

DbfTable::DbfTable(std::string name, TableOptions options, os::FileSystem& fs,
                   std::unique_ptr<os::File> file, DbfHeader header)
    : name_(std::move(name)),
      options_(options),
      fs_(&fs),
      file_(std::move(file)),
      header_(std::move(header)) {}

// Close's status is dropped here; a second Close finds file_ null and returns Ok.
DbfTable::~DbfTable() { (void)Close(); }

Result<std::unique_ptr<DbfTable>> DbfTable::Open(os::FileSystem& fs, std::string_view name,
                                                 const TableOptions& options) {
  std::string fname = TableFileName(name);
  os::OpenOptions oo{options.read_only ? os::Access::kReadOnly : os::Access::kReadWrite,
                     options.shared ? os::Share::kShared : os::Share::kExclusive,
                     os::Disposition::kMustExist};
  Result<std::unique_ptr<os::File>> f = fs.Open(fname, oo);
  if (!f.ok()) {
    return Named(f.status(), fname);
  }
  // The journal check runs after the open succeeds, so a missing table reports the open error, not
  // the journal.
  if (std::string journal = RewriteJournalName(fname); fs.Stat(journal).ok()) {
    return Status::Corrupt(fname, "an interrupted pack or zap left " + journal +
                                      ": the table, its memo file and its indexes may be a mix "
                                      "of old and new files until tavix-db repair finishes it");
  }
  TAVIX_ASSIGN_OR_RETURN(std::string bytes, ReadHeaderBytes(**f, fname));
  TAVIX_ASSIGN_OR_RETURN(DbfHeader h,
                         DecodeDbfHeader(AsBytes(bytes), fname, base::settings().epoch));
  if (h.info.encrypted) {
    return Status::Error(ErrorKind::kUnsupported, "encrypted tables are not supported", fname);
  }
  // M fields need a DBT memo: a kNone version byte is reported as damage at the version byte's
  // offset, and FPT or SMT as unsupported.
  if (h.HasMemoFields() && h.info.memo != MemoType::kDbt) {
    if (h.info.memo == MemoType::kNone) {
      return Status::Corrupt(fname, "memo field in a table without memo file (version byte)",
                             dbf::kVersionOffset);
    }
    return Status::Error(ErrorKind::kUnsupported,
                         h.info.memo == MemoType::kFpt ? "FPT memo files are not supported"
                                                       : "SMT memo files are not supported",
                         fname);
  }
  // The constructor is private, hence new instead of make_unique.
  std::unique_ptr<DbfTable> t(new DbfTable(fname, options, fs, std::move(*f), std::move(h)));
  // The memo file is opened whenever the header says DBT, even without M fields.
  if (t->header_.info.memo == MemoType::kDbt) {
    TAVIX_RETURN_IF_ERROR(t->OpenMemo(fs));
  }
  TAVIX_RETURN_IF_ERROR(t->Init());
  return t;
}

Status DbfTable::OpenMemo(os::FileSystem& fs) {
  std::string mname = MemoFileName(name_);
  os::OpenOptions oo{options_.read_only ? os::Access::kReadOnly : os::Access::kReadWrite,
                     options_.shared ? os::Share::kShared : os::Share::kExclusive,
                     os::Disposition::kMustExist};
  Result<std::unique_ptr<DbtFile>> m = DbtFile::Open(fs, mname, oo);
  if (!m.ok()) {
    return Named(m.status(), mname);
  }
  memo_ = std::move(*m);
  return Status::Ok();
}

void DbfTable::LayOutRecord() {
  // The buffer starts as spaces, so the flag byte at 0 reads as not deleted; each field then gets
  // its own blank bytes.
  record_.assign(header_.record_length, ' ');
  memo_fields_.clear();
  for (int i = 0; i < FieldCount(); ++i) {
    const DbfField& f = header_.fields[i];
    BlankField(f, std::span(record_).subspan(f.offset, f.length));
    if (f.type == 'M') {
      memo_fields_.push_back(i);
    }
  }
}

Status DbfTable::Init() {
  LayOutRecord();
  if (options_.shared) {
    // Locks exist only for shared tables, and NewCache makes a cache only for exclusive ones, so
    // each table has one of the two.
    locks_ = std::make_unique<TableLocks>(*file_, options_.scheme);
  }
  NewCache();
  TAVIX_ASSIGN_OR_RETURN(uint32_t n, CountFromSize());
  count_ = n;
  // The header count equals the count from the file size, so no header write is due yet.
  header_count_ = count_;
  return GoTop();
}

void DbfTable::NewCache() {
  // The cache is built from the header and record lengths, so it must be rebuilt when those
  // change.
  cache_ = options_.shared ? nullptr
                           : std::make_unique<RecordCache>(*file_, header_.header_length,
                                                           header_.record_length, kCacheBytes);
}

Status DbfTable::Create(os::FileSystem& fs, std::string_view name,
                        std::span<const FieldSpec> specs) {
  std::string fname = TableFileName(name);
  TAVIX_ASSIGN_OR_RETURN(std::vector<DbfField> fields, MakeFields(specs, fname));
  os::CivilDate today = os::Today();
  DbfHeader h = NewHeader(std::move(fields), today.year, today.month, today.day);
  std::string bytes = EncodeHeader(h);
  // A new table is the header, then the end mark, with no records.
  bytes += static_cast<char>(dbf::kEofMark);
  Result<std::unique_ptr<os::File>> f = fs.Open(
      fname, {os::Access::kReadWrite, os::Share::kExclusive, os::Disposition::kCreateOrTruncate});
  if (!f.ok()) {
    return Named(f.status(), fname);
  }
  Status s = (*f)->WriteAt(0, std::as_bytes(std::span(bytes)));
  if (!s.ok()) {
    return Named(s, fname);
  }
  if (h.HasMemoFields()) {
    std::string mname = MemoFileName(fname);
    s = DbtFile::Create(fs, mname);
    if (!s.ok()) {
      return Named(s, mname);
    }
  }
  return Status::Ok();
}

Status DbfTable::Close() {
  if (file_ == nullptr) {
    return Status::Ok();
  }
  // A rewrite under way is dropped before the commit, so the pending writes go to the files the
  // table held before it.
  AbandonRewrite();
  Status result = Commit();
  if (cache_) {
    Status s = cache_->Flush();
    // The first failure is kept, while the later steps still run so the files are released.
    result = result.ok() ? s : result;
  }
  // The header is written only when exclusive appends left it due and nothing failed before.
  if (header_due_ && result.ok()) {
    result = WriteHeader(/*with_eof_mark=*/true);
  }
  if (locks_) {
    Status s = locks_->UnlockAll();
    result = result.ok() ? s : result;
    locks_.reset();
  }
  cache_.reset();
  memo_.reset();
  file_.reset();
  orders_.clear();
  controlling_ = nullptr;
  return result;
}

int DbfTable::FieldIndex(std::string_view name) const {
  for (int i = 0; i < FieldCount(); ++i) {
    const std::string& f = header_.fields[i].name;
    // Lengths must match first; only a to z are folded, so "name" finds "NAME".
    if (f.size() == name.size() && std::equal(f.begin(), f.end(), name.begin(), [](char a, char b) {
          auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
          return up(a) == up(b);
        })) {
      return i;
    }
  }
  return -1;
}

void DbfTable::SetOrders(std::vector<Order*> all, Order* controlling) {
  // During a rewrite the orders are stored for EndRewrite to give back; the live orders stay left
  // out.
  if (rewrite_) {  // the orders the rewrite gives back when it ends
    rewrite_->orders = std::move(all);
    rewrite_->controlling = controlling;
    return;
  }
  orders_ = std::move(all);
  controlling_ = controlling;
}

Result<bool> DbfTable::LockRecord(uint32_t recno, bool release_others) {
  // Record 0 stands for the current record.
  if (recno == 0) {
    recno = recno_;
  }
  // Exclusive tables have no locks object: every lock is granted.
  if (!locks_) {
    return true;
  }
  if (release_others) {
    // The pending record is written while its lock is still held, then every other record lock is
    // released.
    TAVIX_RETURN_IF_ERROR(Commit());
    TAVIX_RETURN_IF_ERROR(locks_->UnlockRecordsExcept(recno));
  }
  Result<bool> got = locks_->LockRecord(recno);
  if (!got.ok()) {
    return Named(got.status(), name_);
  }
  // Data read before the lock may be stale: the locked record is read again on its next need.
  if (*got && recno == recno_ && !eof_ && !hot_) {
    loaded_ = false;
  }
  return got;
}

Result<bool> DbfTable::LockFile() {
  if (!locks_) {
    return true;
  }
  // A held file lock returns true at once, with no commit and no release.
  if (locks_->file_locked()) {
    return true;
  }
  TAVIX_RETURN_IF_ERROR(Commit());
  // Passing 0 keeps no record lock before the file lock is taken.
  TAVIX_RETURN_IF_ERROR(locks_->UnlockRecordsExcept(0));
  Result<bool> got = locks_->LockFile();
  if (!got.ok()) {
    return Named(got.status(), name_);
  }
  if (*got && !eof_ && !hot_) {
    loaded_ = false;
  }
  return got;
}

Status DbfTable::Unlock(uint32_t recno) {
  // Commits on exclusive tables too, so Unlock always writes the pending record.
  TAVIX_RETURN_IF_ERROR(Commit());
  if (!locks_) {
    return Status::Ok();
  }
  Status s = recno == 0 ? locks_->UnlockAll() : locks_->UnlockRecord(recno);
  return s.ok() ? s : Named(s, name_);
}

Result<bool> DbfTable::LockedElsewhere(uint32_t recno) {
  if (!locks_) {
    return false;
  }
  Result<bool> r = locks_->LockedElsewhere(recno);
  return r.ok() ? r : Result<bool>(Named(r.status(), name_));
}

Status DbfTable::SetLockScheme(LockScheme scheme) {
  // The scheme can change only with no lock held; a shared table rebuilds its locks for the new
  // scheme, while an exclusive one only records it.
  if (locks_ && (locks_->file_locked() || !locks_->records().empty())) {
    return Status::Error(ErrorKind::kInvalidArgument,
                         "the lock scheme cannot change while locks are held", name_);
  }
  options_.scheme = scheme;
  if (locks_) {
    locks_ = std::make_unique<TableLocks>(*file_, scheme);
  }
  return Status::Ok();
}

std::vector<uint32_t> DbfTable::locked_records() const {
  // Exclusive tables hold no locks, so the list is empty.
  return locks_ ? locks_->records() : std::vector<uint32_t>();
}

}  // namespace tavix::rt::rdd
