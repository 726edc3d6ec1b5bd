// Byte-range locks of the Clipper DBFNTX lock schemes, and the set of locks one open table
// holds. Locks are taken only on tables open shared; they sit far beyond the data on bytes
// nobody reads or writes, so they exclude other lockers and never readers.
//
//   scheme 1 (Clipper, the default)     offset                    length
//     header / append lock              1 000 000 000             1           waits
//     record r                          1 000 000 000 + r         1           no wait
//     file lock                         1 000 000 001             1 000 000 000  no wait
//   scheme 6 (Clipper with NTXLOCK2; chosen when an NTX signature has bit 0x0010)
//     header / append lock              4 000 000 000             1
//     record r                          4 000 000 000 + r         1
//     file lock                         4 000 000 001             294 967 295 (to 0xFFFFFFFF)
//   index read / write (both schemes)   .NTX 1 000 000 000        1           waits
//   memo append (DBT)                   .DBT 0                    1           waits
#ifndef TAVIX_RT_RDD_LOCK_H_
#define TAVIX_RT_RDD_LOCK_H_

#include <cstdint>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"

namespace tavix::rt::rdd {

enum class LockScheme : uint8_t {
  kClipper = 1,   // DB_DBFLOCK_CLIPPER
  kClipper2 = 6,  // DB_DBFLOCK_CLIPPER2 (NTXLOCK2)
};

struct LockLayout {
  uint64_t header_offset;  // the append lock, 1 byte
  uint64_t record_base;    // record r is locked at record_base + r, 1 byte
  uint64_t file_offset;    // the file lock
  uint64_t file_length;
  uint32_t max_record;  // the last record number the file lock covers
};

LockLayout LayoutOf(LockScheme scheme);
os::ByteRange HeaderLockRange(const LockLayout& l);
os::ByteRange RecordLockRange(const LockLayout& l, uint32_t recno);
os::ByteRange FileLockRange(const LockLayout& l);

// NTX files: the one byte both index read and write locks take, and the signature bit that
// asks for scheme 6.
inline constexpr os::ByteRange kNtxLockRange{1'000'000'000, 1};
inline constexpr uint16_t kNtxExtendedLockBit = 0x0010;
inline LockScheme SchemeForNtxSignature(uint16_t signature) {
  return (signature & kNtxExtendedLockBit) ? LockScheme::kClipper2 : LockScheme::kClipper;
}

// The record and file locks one open table holds, with the rules of the DBFNTX driver:
// asking again for a held lock, or for a record lock while the file lock is held, succeeds
// without touching the OS lock table (unlocking one byte inside the held file-lock range
// would split it); the header lock is separate and waits. Not copyable; the locks go with
// the File (releasing them is the owner's job before it closes the file).
class TableLocks {
 public:
  TableLocks(os::File& file, LockScheme scheme) : file_(file), layout_(LayoutOf(scheme)) {}
  TableLocks(const TableLocks&) = delete;
  TableLocks& operator=(const TableLocks&) = delete;

  // Locks record r once (no wait). Returns false when another holder has it; errors only for
  // I/O failures.
  base::Result<bool> LockRecord(uint32_t recno);
  // Releases record r if held (nothing while the file lock is held).
  base::Status UnlockRecord(uint32_t recno);
  // Releases every record lock except `keep` (0 keeps none).
  base::Status UnlockRecordsExcept(uint32_t keep);
  // The file lock (no wait); REQUIRES: no record locks held (the owner releases them first).
  base::Result<bool> LockFile();
  base::Status UnlockFile();
  // Everything this table holds.
  base::Status UnlockAll();
  // The append lock, waiting until it is granted.
  base::Status LockHeader();
  base::Status UnlockHeader();
  // Whether another holder has record r locked: tries the lock and releases it at once.
  // False without a system call when this table holds r or the file lock.
  base::Result<bool> LockedElsewhere(uint32_t recno);

  bool HoldsRecord(uint32_t recno) const;
  bool file_locked() const { return file_locked_; }
  // Record locks held, in the order taken (empty while only the file lock is held).
  const std::vector<uint32_t>& records() const { return records_; }
  const LockLayout& layout() const { return layout_; }
  // Lets go of the bookkeeping without OS calls (the File is being closed anyway).
  void Forget();

 private:
  os::File& file_;
  LockLayout layout_;
  std::vector<uint32_t> records_;
  bool file_locked_ = false;
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_LOCK_H_
