// An open DBF table with its DBT memo file: the DBFNTX driver's record engine. It positions
// on records (natural order, or the controlling order's), reads and writes fields through a
// one-record buffer, appends, deletes, locks, packs, zaps and copies, writing the bytes and
// taking the locks the driver does:
//  - moving only sets the position: the record is read when something first needs its bytes
//    (a field, the deletion flag, a change, a lock, a deleted-records or filter test), so a
//    walk that only looks at the position reads no record;
//  - shared: a record is read from disk on its first need after every move, never kept from
//    before it; the record count comes from the file size; appends run under the header lock and
//    rewrite the header at once (no 0x1A); a field change, delete or recall needs the record's lock
//    or the file lock;
//  - exclusive: no locks; records go through a read-ahead / write-behind window; the header
//    (count, date, 0x1A, truncation) is written at DBCOMMIT, every kCheckpointRecords
//    appended records, and at close.
// A changed record is written when it "goes cold": commit, move, unlock, close; the records
// of the window reach the file before any index entry that points to them.
// DBCOMMIT (Flush) is the durability point: the table, its memo file and its orders' files
// are forced to the disk (fdatasync). Pack and zap write the table anew under temporary names
// and replace the old files in one step (see BeginRewrite): a kill leaves the old files or
// the new ones, or a journal that names the renames still to make.
// Errors are Status values naming the file (and offset); nothing here raises xBase errors
// (work_area.h does). Single-threaded; the table owns its files.
#ifndef TAVIX_RT_RDD_DBF_TABLE_H_
#define TAVIX_RT_RDD_DBF_TABLE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/base/value.h"
#include "rt/os/file.h"
#include "rt/os/file_rewrite.h"
#include "rt/rdd/dbf_header.h"
#include "rt/rdd/dbf_record.h"
#include "rt/rdd/dbt_memo.h"
#include "rt/rdd/lock.h"
#include "rt/rdd/order.h"
#include "rt/rdd/record_cache.h"

namespace tavix::rt::rdd {

struct TableOptions {
  bool shared = true;
  bool read_only = false;
  LockScheme scheme = LockScheme::kClipper;
};

// The table name with ".dbf" added when the last name has no extension, and the name of its
// memo file (extension replaced by ".dbt", upper case when the extension is upper case).
std::string TableFileName(std::string_view name);
std::string MemoFileName(std::string_view table_file_name);
// The journal of a whole-table rewrite of the table file `table_file_name` (its name +
// ".tvxjnl"): while it exists the renames of a pack or zap were interrupted, and the table,
// its memo file and its indexes may be a mix of old and new files until
// os::FileRewrite::FinishInterrupted(journal) makes the remaining renames.
std::string RewriteJournalName(std::string_view table_file_name);
// The header bytes of the open table file `f` (named `name` in errors): the first 32 bytes,
// then as many as the header length they give (fewer when the file is shorter).
base::Result<std::string> ReadHeaderBytes(os::File& f, const std::string& name);

class DbfTable {
 public:
  // Opens a table. Failures: kNotFound (DOS 2/3) for a missing table, kSharingViolation (DOS
  // 32) when the share mode conflicts, kIo for a header shorter than 32 bytes, kCorrupt for a
  // damaged header; for the memo file (0x83 tables, required even without M fields) the same
  // kinds with the memo file named. A 0x03 table with an M field is kCorrupt; tables whose
  // memo is FPT or SMT, or that are encrypted, are kUnsupported. A table whose rewrite
  // journal exists is kCorrupt (its files may be a mix of old and new ones). The table is
  // positioned on its first record (natural order, deleted records as the setting says).
  static base::Result<std::unique_ptr<DbfTable>> Open(os::FileSystem& fs, std::string_view name,
                                                      const TableOptions& options = {});

  // Creates (or replaces) a table and, when it has M fields, a fresh memo file; does not open
  // them. The field list is checked and normalised as MakeFields() says. The file holds the
  // header, 0x1A, and nothing else. kSharingViolation when the table is open anywhere.
  static base::Status Create(os::FileSystem& fs, std::string_view name,
                             std::span<const FieldSpec> fields);

  // Closes, ignoring errors (call Close() to see them).
  ~DbfTable();
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  // Commits the record, writes what is pending (exclusive: records, then the header with the
  // count, today's date and 0x1A when records were appended), releases every lock and closes
  // the files. The table is unusable afterwards, whatever the result.
  base::Status Close();

  // --- Structure ---
  const std::string& name() const { return name_; }  // as opened, ".dbf" added
  const std::string& path() const { return file_->path(); }
  bool shared() const { return options_.shared; }
  bool read_only() const { return options_.read_only; }
  const DbfHeader& header() const { return header_; }
  const std::vector<DbfField>& fields() const { return header_.fields; }
  int FieldCount() const { return static_cast<int>(header_.fields.size()); }
  // 0-based index of the field `name` (any letter case), -1 when there is none.
  int FieldIndex(std::string_view name) const;
  bool has_memo_file() const { return memo_ != nullptr; }
  // The open table file and memo file (null without one): a copy of them while the table
  // holds them (another open of a file held exclusively would be refused).
  os::File& file() { return *file_; }
  DbtFile* memo_file() { return memo_.get(); }

  // --- Records and position ---
  // The number of records: shared tables re-derive it from the file size each time.
  base::Result<uint32_t> RecCount();
  uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }

  // Goes to record `recno`; 0 or past the last goes to the phantom record after the last
  // (EOF and BOF both true). Deleted records are reached whatever the setting says.
  base::Status GoTo(uint32_t recno);
  // First / last record of the controlling order (natural order without one) that the
  // deleted setting shows; an empty view gives the phantom with EOF and BOF.
  base::Status GoTop();
  base::Status GoBottom();
  // Moves n records in the controlling order, passing over hidden ones. Forward past the
  // last: the phantom, EOF. Back before the first: the first record, BOF. 0: re-reads.
  base::Status Skip(int64_t n);
  // Visits records 1 .. RecCount() in physical order, deleted ones included, reading the
  // file in large blocks (index builds). `visit` gets each record's bytes (flag included);
  // with `load_buffer` the record is also made current first, so that its fields read as
  // usual. Commits first; an error from `visit` ends the scan. Ends on the phantom record.
  base::Status ScanRecords(
      bool load_buffer,
      const std::function<base::Status(uint32_t recno, std::span<const uint8_t> record)>& visit);

  // --- Fields of the current record (0-based index) ---
  // The value; memos are read from the memo file (kCorrupt for a bad pointer). The phantom
  // gives blank values: spaces, 0 with the field's width, the empty date, .F., "".
  base::Status GetField(int index, base::Value& out);
  base::Result<base::Value> GetField(int index);
  // Stores a value. Refusals: kAccessDenied (read-only table), kLockRefused ("lock
  // required": shared table without the record's or the file lock). On the phantom nothing
  // is stored. A value of the wrong type gives kWrongType with nothing changed; a number too
  // wide gives kTooWide with asterisks stored. Memo texts are appended to the memo file now
  // (under its lock when shared); the record itself is written at commit.
  base::Result<StoreOutcome> PutField(int index, const base::Value& v);
  // Stores the bytes EncodeField made for a C N F D L field (exactly the field's length), with
  // PutField's refusals; a memo field, or bytes of another length, give kWrongType with
  // nothing changed.
  base::Result<StoreOutcome> PutFieldBytes(int index, std::span<const uint8_t> bytes);
  // Whether the record is marked deleted (read first when needed; a record that cannot be
  // read counts as not deleted: LoadRecord() tells why).
  bool deleted() {
    if (!loaded_) {
      (void)ReadCurrent();
    }
    return record_[0] == dbf::kRecordDeleted;
  }
  // Marks / unmarks the record deleted (same refusals as PutField; nothing on the phantom).
  base::Status Delete();
  base::Status Recall();
  // The record buffer: flag byte and field bytes (read first when needed; blank when the
  // record cannot be read: LoadRecord() tells why).
  std::span<const uint8_t> record() {
    if (!loaded_) {
      (void)ReadCurrent();
    }
    return record_;
  }
  // Reads the current record into the buffer unless it was read since the last move. A
  // failure (kCorrupt for a record cut short, the file's read errors) leaves the buffer
  // blank and the next need reads again.
  base::Status LoadRecord() { return loaded_ ? base::Status::Ok() : ReadCurrent(); }

  // --- Append and commit ---
  // Appends a blank record and makes it current. Shared: commits, releases the record locks
  // when `release_locks`, takes the header lock (waiting), finds the count from the file
  // size, locks the new record (unless the file lock is held) and writes the blank record and
  // the header. kLockRefused ("append lock failure") when the new record cannot be locked.
  base::Status Append(bool release_locks = true);
  // Writes the current record if it changed.
  base::Status Commit() { return hot_ ? CommitChange() : base::Status::Ok(); }
  // DBCOMMIT: Commit(), every buffered record written, in exclusive use the header (count,
  // date, 0x1A) when records were appended since it was last written, then the table, the
  // memo file and every order's file forced to the disk.
  base::Status Flush();
  // Exclusive appends between two header writes at most.
  static constexpr uint32_t kCheckpointRecords = 4096;

  // --- Locks (no system call and always granted on an exclusive table) ---
  // Locks a record (0: the current one). `release_others` commits and releases the other
  // record locks first (RLOCK); otherwise they are kept (DBRLOCK). False when another holder
  // has it. After a lock of the current record the buffer is read again.
  base::Result<bool> LockRecord(uint32_t recno, bool release_others);
  // Commits, releases the record locks, then locks the whole file (FLOCK).
  base::Result<bool> LockFile();
  // Commits, then releases one record lock (0: all locks, file lock included).
  base::Status Unlock(uint32_t recno = 0);
  // Whether another holder has record `recno` locked (tries the lock and lets it go).
  base::Result<bool> LockedElsewhere(uint32_t recno);
  bool file_locked() const { return locks_ && locks_->file_locked(); }
  std::vector<uint32_t> locked_records() const;
  // Switches the lock scheme (an NTX index whose signature asks for scheme 6 does this when
  // it is attached). kInvalidArgument while any record or file lock is held.
  base::Status SetLockScheme(LockScheme scheme);
  LockScheme lock_scheme() const { return options_.scheme; }

  // --- Maintenance (exclusive use; kInvalidArgument on a shared or read-only table) ---
  // Writes a new table of the records not deleted (the header count follows the file size,
  // so a wrong count is repaired) and a compacted memo file (the memos of the kept records in
  // record order, each text and one 0x1A from a block boundary, as the driver packs), the
  // orders rebuild from them, and all the new files replace the old ones together. On
  // failure nothing changed. Goes to the top.
  base::Status Pack();
  // The same with no records: an empty table and memo file, empty orders.
  base::Status Zap();

  // A whole-table rewrite. BeginRewrite starts an empty copy of the table (the same header
  // bytes, no records, an empty memo file) under temporary names, which takes the table's
  // place for everything that follows (appends, fields, navigation in record order) while the
  // old files stay as they were, open and held. The orders are left out meanwhile.
  // CommitRewrite writes what is pending, lets every order build its file anew from the new
  // records, and replaces the old files by the new ones together (a journal covers the renames
  // when there is more than one file); AbandonRewrite drops the new files. Either way the
  // orders come back and the table goes to the top. An error an order raises while it
  // rebuilds (through the error block) leaves CommitRewrite as an abandon does, on the
  // phantom record. kInvalidArgument when the table is not open exclusively for writing or a
  // rewrite is under way already.
  base::Status BeginRewrite();
  // The same rewrite with another structure: the new table has `fields` (checked and
  // normalised as Create does) and today's date. When they have M fields the memo file is
  // begun anew too (replacing the old one, or created beside the table); when they have none,
  // an old memo file is left as it is. The orders attached meanwhile build their files from
  // the new records as usual; AbandonRewrite puts the old structure back.
  base::Status BeginRewrite(std::span<const FieldSpec> fields);
  base::Status CommitRewrite();
  void AbandonRewrite();
  bool rewriting() const { return rewrite_ != nullptr; }
  // Creates `target` with this structure and copies every record (deleted ones with their
  // mark unless the deleted setting hides them) and their memo texts.
  base::Status CopyTo(os::FileSystem& fs, std::string_view target);

  // --- Orders ---
  // Every attached order (maintained on each write) and the controlling one (navigation;
  // nullptr: natural order). The work area owns them; they must outlive their attachment.
  // During a rewrite they are the orders it gives back when it ends.
  void SetOrders(std::vector<Order*> all, Order* controlling);

 private:
  DbfTable(std::string name, TableOptions options, os::FileSystem& fs,
           std::unique_ptr<os::File> file, DbfHeader header);
  base::Status OpenMemo(os::FileSystem& fs);
  base::Status Init();

  // Position and buffer (dbf_table_nav.cc).
  base::Result<uint32_t> CountFromSize();
  base::Status Position(uint32_t recno);  // EOF at the phantom; BOF untouched
  void ToPhantom();
  void BlankBuffer();
  base::Status ReadCurrent();
  base::Status ReadRecord(uint32_t recno, std::span<uint8_t> out);
  base::Result<uint32_t> FirstOf();
  base::Result<uint32_t> LastOf();
  base::Result<uint32_t> NextOf(uint32_t recno);
  base::Result<uint32_t> PrevOf(uint32_t recno);
  base::Result<bool> Hidden();
  base::Status SkipHiddenForward();
  base::Status SkipBack();

  // Writing (dbf_table_write.cc).
  // The refusals of a change to the current record (a read-only table, a record not locked),
  // then the record read when it was not yet.
  base::Status ReadyToChange();
  base::Status CommitChange();
  base::Status BeginChange();
  base::Status WriteRecord(uint32_t recno, std::span<const uint8_t> bytes);
  base::Status WriteHeader(bool with_eof_mark);
  base::Status AppendShared(bool release_locks, uint32_t* recno);

  // Maintenance (dbf_table_maint.cc, dbf_table_rewrite.cc).
  struct Rewrite {
    std::unique_ptr<os::FileRewrite> table;  // the new table file
    std::unique_ptr<os::FileRewrite> memo;   // the new memo file, for a table with one
    std::unique_ptr<os::File> old_file;      // the old files, held until the rewrite ends
    std::unique_ptr<DbtFile> old_memo;
    std::array<uint8_t, dbf::kHeaderSize> old_prefix{};
    uint32_t old_count = 0;
    uint32_t old_header_count = 0;
    bool old_header_due = false;
    std::vector<Order*> orders;  // left out while the rewrite is under way
    Order* controlling = nullptr;
    std::optional<DbfHeader> old_header;  // a rewrite with another structure
  };
  base::Status CheckMaintenance(const char* what);
  base::Status BeginRewriteOf(bool memo_file, const DbfHeader* restructure = nullptr);
  void LayOutRecord();
  base::Status PackInto(uint32_t* kept);
  base::Status Checkpoint();
  void NewCache();
  void EndRewrite(bool committed);

  std::string name_;
  TableOptions options_;
  os::FileSystem* fs_ = nullptr;
  std::unique_ptr<os::File> file_;
  std::unique_ptr<DbtFile> memo_;
  DbfHeader header_;
  std::unique_ptr<TableLocks> locks_;   // shared tables only
  std::unique_ptr<RecordCache> cache_;  // exclusive tables only
  std::vector<uint8_t> record_;         // the current record
  std::vector<int> memo_fields_;        // indexes of the M fields
  uint32_t count_ = 0;                  // records known
  uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  bool loaded_ = true;         // the buffer holds the current record (or the phantom's blanks)
  bool hot_ = false;           // the buffer differs from the file
  bool appended_ = false;      // ... and is a record appended since its commit
  bool flag_only_ = false;     // ... and only its flag changed
  bool header_due_ = false;    // exclusive appends since the last header write
  uint32_t header_count_ = 0;  // the count the last header write gave (exclusive use)
  std::vector<Order*> orders_;
  Order* controlling_ = nullptr;
  std::unique_ptr<Rewrite> rewrite_;  // a whole-table rewrite under way
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_DBF_TABLE_H_
