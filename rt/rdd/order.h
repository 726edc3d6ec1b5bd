// The order seam: what an index order (an NTX file attached to a work area) gives the table
// and what the table tells it. The table walks in the controlling order's sequence when one
// is set, and tells every attached order about each record it writes, so that keys follow
// appends, changes, pack and zap. The table never looks inside an order.
//
// Call sequence for one record change (shared or exclusive alike):
//   first change of a record read from disk -> BeforeChange(recno)  buffer: stored values
//   commit (explicit, move, unlock, close)  -> record written, then AfterWrite(recno, ...)
// An append makes the blank record current without BeforeChange; its first commit calls
// AfterWrite with appended = true (keys of an appended record are added at that commit).
// Deleting and recalling change only the flag: BeforeChange / AfterWrite with flag_only.
// Pack, zap and a load into an empty table write the whole table anew under temporary names
// (see DbfTable::BeginRewrite); no hook runs for the records they write. Once the new
// records are complete, each order builds its file anew from them (StageRebuild), the table
// commits every new file together, and EndRebuild tells each order whether its new file took
// the old one's place.
// Navigation and hooks run while the table's buffer holds the record in question, so an
// order evaluates its key expression through the work area's fields as usual. Errors an
// order returns fail the table operation; errors it raises through the error block leave
// the table consistent (the record is already written when AfterWrite runs).
#ifndef TAVIX_RT_RDD_ORDER_H_
#define TAVIX_RT_RDD_ORDER_H_

#include <cstdint>
#include <string>

#include "rt/base/status.h"
#include "rt/base/value.h"

namespace tavix::rt::os {
class FileRewrite;
}  // namespace tavix::rt::os

namespace tavix::rt::rdd {

// Where a seek landed: the record of the first key not below the one sought (the last key
// matching it when asked for the last), 0 past the end; `found` when that key matches.
struct SeekHit {
  uint32_t recno = 0;
  bool found = false;
};

struct RecordWrite {
  uint32_t recno = 0;
  bool appended = false;   // first commit after the append made the record
  bool flag_only = false;  // only the deletion flag changed (delete or recall)
};

class Order {
 public:
  virtual ~Order() = default;

  // Navigation in key order. Each returns a record number, or 0 when there is none (an empty
  // order, or a move past the last / before the first key).
  virtual base::Result<uint32_t> First() = 0;
  virtual base::Result<uint32_t> Last() = 0;
  // The key after / before the one of `recno`, the table's current record (the order keeps
  // its own position and finds it again from the record's key when the table moved by
  // record number in between).
  virtual base::Result<uint32_t> Next(uint32_t recno) = 0;
  virtual base::Result<uint32_t> Prev(uint32_t recno) = 0;

  // Maintenance.
  virtual base::Status BeforeChange(uint32_t recno) = 0;
  virtual base::Status AfterWrite(const RecordWrite& write) = 0;
  // A whole-table rewrite: the order's file built anew from the table's records as they are
  // now, as a rewrite the order keeps (null: the order has no file to write). The table
  // commits it with its own files, then calls EndRebuild(committed) in every case, after
  // which the order goes on with the new file, or with the old one when it was not committed.
  virtual base::Result<os::FileRewrite*> StageRebuild() { return nullptr; }
  virtual base::Status EndRebuild(bool committed) {
    (void)committed;
    return base::Status::Ok();
  }
  // DBCOMMIT: what the order wrote reaches the disk.
  virtual base::Status Sync() { return base::Status::Ok(); }

  // What the xBase order functions ask of an order (ORDNAME, ORDKEY, ORDBAGNAME, DBSEEK,
  // DBREINDEX). The defaults describe an order that has none of it.
  virtual std::string Name() const { return {}; }
  virtual std::string KeyText() const { return {}; }
  virtual std::string BagName() const { return {}; }
  // Positions the order on `key` (see SeekHit); kInvalidArgument when the key's type is not
  // the order's.
  virtual base::Result<SeekHit> Seek(const base::Value& key, bool last) {
    (void)key;
    (void)last;
    return base::Status::Error(base::ErrorKind::kUnsupported, "the order cannot seek");
  }
  // Whether the key of `recno` (the table's current record) matches the last seek.
  virtual base::Result<bool> MatchesSeek(uint32_t recno) {
    (void)recno;
    return false;
  }
  // Builds the order again from every record.
  virtual base::Status Rebuild() { return base::Status::Ok(); }
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_ORDER_H_
