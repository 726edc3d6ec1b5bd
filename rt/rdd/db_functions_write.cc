// The xBase table functions that change tables: append, commit, delete, locks, create, pack,
// zap and copy.
#include <utility>

#include "rt/base/error.h"
#include "rt/rdd/db_errors.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd {

using base::Status;
using base::Value;
using internal::AreaOrRaise;
using internal::Op;
using internal::WithRetry;

namespace {

// Numbers outside the u32 range become 0: -1 and 4294967296 both give 0.
uint32_t RecordNumber(int64_t recno) {
  return recno < 0 || recno > UINT32_MAX ? 0 : static_cast<uint32_t>(recno);
}

// A lock attempt: false when refused; I/O failures are raised (retry repeats).
bool TryLock(const char* function, base::Result<bool> (*lock)(DbfTable&, uint32_t),
             uint32_t recno) {
  WorkArea* a = AreaOrRaise(function);
  if (a == nullptr) {
    return false;
  }
  // granted stays false when the lock call keeps failing and WithRetry gives up.
  bool granted = false;
  WithRetry(Op::kWrite, [&]() -> Status {
    TAVIX_ASSIGN_OR_RETURN(auto r, lock(a->table(), recno));
    granted = r;
    return Status::Ok();
  });
  return granted;
}

}  // namespace

void DBAPPEND(bool release_locks) {
  // The network error flag is cleared before the area is looked up, so it is reset even when no
  // area is open.
  base::SetNetErr(false);
  if (WorkArea* a = AreaOrRaise("DBAPPEND")) {
    a->set_found(false);
    WithRetry(Op::kAppend, [&] { return a->table().Append(release_locks); });
  }
}

void DBCOMMIT() {
  if (WorkArea* a = AreaOrRaise("DBCOMMIT")) {
    WithRetry(Op::kWrite, [&] { return a->table().Flush(); });
  }
}

void DBCOMMITALL() {
  // Flushes every area in use, current or not. A failure in one area does not stop the others,
  // because WithRetry's result is ignored.
  for (int n : WorkAreas::Get().InUse()) {
    WorkArea* a = WorkAreas::Get().Area(n);
    WithRetry(Op::kWrite, [&] { return a->table().Flush(); });
  }
}

void DBDELETE() {
  if (WorkArea* a = AreaOrRaise("DBDELETE")) {
    WithRetry(Op::kWrite, [&] { return a->table().Delete(); });
  }
}

void DBRECALL() {
  if (WorkArea* a = AreaOrRaise("DBRECALL")) {
    WithRetry(Op::kWrite, [&] { return a->table().Recall(); });
  }
}

bool DBRLOCK(int64_t recno) {
  // recno goes through RecordNumber, so an out-of-range number reaches LockRecord as 0.
  return TryLock(
      "DBRLOCK", [](DbfTable& t, uint32_t r) { return t.LockRecord(r, false); },
      RecordNumber(recno));
}

bool RLOCK() {
  return TryLock(
      "RLOCK", [](DbfTable& t, uint32_t) { return t.LockRecord(0, true); }, 0);
}

bool FLOCK() {
  return TryLock(
      "FLOCK", [](DbfTable& t, uint32_t) { return t.LockFile(); }, 0);
}

void DBUNLOCK() {
  if (WorkArea* a = AreaOrRaise("DBUNLOCK")) {
    WithRetry(Op::kWrite, [&] { return a->table().Unlock(0); });
  }
}

void DBRUNLOCK(int64_t recno) {
  if (WorkArea* a = AreaOrRaise("DBRUNLOCK")) {
    // An out-of-range recno becomes 0, the same argument DBUNLOCK passes.
    WithRetry(Op::kWrite, [&] { return a->table().Unlock(RecordNumber(recno)); });
  }
}

void DBUNLOCKALL() {
  for (int n : WorkAreas::Get().InUse()) {
    WorkArea* a = WorkAreas::Get().Area(n);
    WithRetry(Op::kWrite, [&] { return a->table().Unlock(0); });
  }
}

std::vector<int64_t> DBRLOCKLIST() {
  // Returns an empty list, without raising, when no area is current.
  std::vector<int64_t> out;
  if (WorkArea* a = WorkAreas::Get().Current()) {
    for (uint32_t r : a->table().locked_records()) {
      out.push_back(r);
    }
  }
  return out;
}

bool RecordLockedElsewhere(int64_t recno) {
  // Answers false when no area is current or when the check keeps failing.
  WorkArea* a = WorkAreas::Get().Current();
  if (a == nullptr) {
    return false;
  }
  bool locked = false;
  WithRetry(Op::kWrite, [&]() -> Status {
    TAVIX_ASSIGN_OR_RETURN(auto r, a->table().LockedElsewhere(RecordNumber(recno)));
    locked = r;
    return Status::Ok();
  });
  return locked;
}

void DBCREATE(std::string_view file, const std::vector<FieldSpec>& fields) {
  WithRetry(Op::kCreate,
            [&] { return DbfTable::Create(WorkAreas::Get().file_system(), file, fields); });
}

void DBCREATE(std::string_view file, const Value& structure) {
  // Each row becomes one FieldSpec, in order: name, type, length, decimals. A missing or
  // wrong-typed entry gives "" or 0, an empty type gives '?', and only the first letter of the
  // type is kept, so {"NAME", "Character", 10, 0} gives type 'C'. A non-list structure gives no
  // fields, and a non-list row still adds a default FieldSpec.
  std::vector<FieldSpec> fields;
  if (structure.IsList()) {
    for (const Value& row : structure.list()->items) {
      FieldSpec f;
      if (row.IsList()) {
        const auto& items = row.list()->items;
        auto text = [&](size_t i) {
          return i < items.size() && items[i].IsText() ? items[i].text() : std::string();
        };
        // A length or decimals no field can have (NaN, huge) is -1: refused by the create.
        auto num = [&](size_t i) {
          return i < items.size() && items[i].IsNumber()
                     ? static_cast<int>(items[i].number().ToInt(0, 65535).value_or(-1))
                     : 0;
        };
        f.name = text(0);
        std::string type = text(1);
        f.type = type.empty() ? '?' : type[0];
        f.length = num(2);
        f.decimals = num(3);
      }
      fields.push_back(std::move(f));
    }
  }
  DBCREATE(file, fields);
}

void DBPACK_() {
  if (WorkArea* a = AreaOrRaise("__DBPACK")) {
    WithRetry(Op::kMaintenance, [&] { return a->table().Pack(); });
  }
}

void DBZAP_() {
  if (WorkArea* a = AreaOrRaise("__DBZAP")) {
    WithRetry(Op::kMaintenance, [&] { return a->table().Zap(); });
  }
}

void DBCOPY_(std::string_view target) {
  if (WorkArea* a = AreaOrRaise("__DBCOPY")) {
    // The target is passed as given, and the copy is retried like a create.
    WithRetry(Op::kCreate,
              [&] { return a->table().CopyTo(WorkAreas::Get().file_system(), target); });
  }
}

}  // namespace tavix::rt::rdd
