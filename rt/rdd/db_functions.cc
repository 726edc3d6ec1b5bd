// The xBase table functions: areas, movement, position and fields.
#include "rt/rdd/db_functions.h"

#include <utility>

#include "rt/base/error.h"
#include "rt/base/settings.h"
#include "rt/os/os_error.h"
#include "rt/rdd/db_errors.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd {

using base::ErrorRef;
using base::Status;
using base::Value;
using internal::AreaOrRaise;
using internal::Op;
using internal::WithRetry;
namespace gen = base::gen;

namespace {

WorkArea* Current() { return WorkAreas::Get().Current(); }

// Raises an alias error (bad or duplicate); the handler may only take the default.
void RaiseAliasError(int gen_code, int sub_code, const std::string& alias) {
  ErrorRef e = base::MakeError(gen_code, "DBCMD", sub_code, alias);
  e->can_default = true;
  base::RaiseError(e);
}

// Moves with `move`, raising read failures (retry repeats the move).
template <typename F>
void Move(const char* function, F move) {
  // AreaOrRaise returns nullptr only after raising, and the move is then skipped.
  if (WorkArea* a = AreaOrRaise(function)) {
    // FOUND is cleared before every move, so it reports true only from a seek made since the last
    // move.
    a->set_found(false);
    // The lambda returns the move's own Status, so a retry repeats the whole move.
    WithRetry(Op::kRead, [&] { return move(a->table()); });
  }
}

bool ValidField(WorkArea* a, int pos) {
  return a != nullptr && pos >= 1 && pos <= a->table().FieldCount();
}

}  // namespace

bool DBUSEAREA(bool new_area, std::string_view /*driver*/, std::string_view file,
               std::string_view alias, std::optional<bool> shared, bool read_only) {
  // The flag is cleared so that only a handler raised during this open can leave it set.
  base::SetNetErr(false);
  WorkAreas& areas = WorkAreas::Get();
  if (new_area) {
    areas.Select(0);
  } else {
    // Reopening in the same area closes its table first; a close failure is raised, but the open
    // goes on.
    DBCLOSEAREA();
  }
  std::string name = internal::WithDefaultDirectory(file);
  // The alias comes from `file` as given, before the default directory is added.
  std::string a = alias.empty() ? AliasFromFileName(file) : UpperAlias(alias);
  if (!IsValidAlias(a)) {
    RaiseAliasError(gen::kBadAlias, internal::kSubBadAlias, a);
    return false;
  }
  // The current area is empty at this point, so a non-zero result means another area already uses
  // the alias.
  if (areas.AreaOfAlias(a) != 0) {
    RaiseAliasError(gen::kDupAlias, internal::kSubDupAlias, a);
    return false;
  }
  TableOptions options{.shared = shared.value_or(!base::settings().exclusive),
                       .read_only = read_only};
  std::unique_ptr<DbfTable> table;
  // `table` is assigned only on success; each failure records its OS code before its Status is
  // raised through TableError.
  bool opened = WithRetry(Op::kOpen, [&]() -> Status {
    auto t = DbfTable::Open(areas.file_system(), name, options);
    if (!t.ok()) {
      os::SetLastOsError(t.status().os_code());  // DOSERROR() tells why the open failed
      return t.status();
    }
    table = std::move(*t);
    return Status::Ok();
  });
  // With the default taken, the area stays empty.
  if (!opened) {
    return false;
  }
  // The table goes into the area selected above: the lowest free one, or the one just closed.
  areas.Install(areas.current(), std::move(a), std::move(table));
  return true;
}

void DBCLOSEAREA() {
  WorkAreas& areas = WorkAreas::Get();
  Status s = areas.Close(areas.current());
  if (!s.ok()) {
    // The handler's answer is not acted on, and there is no second close attempt.
    internal::RaiseAndRetry(internal::TableError(s, Op::kWrite));
  }
}

void DBCLOSEALL() {
  Status s = WorkAreas::Get().CloseAll();
  if (!s.ok()) {
    internal::RaiseAndRetry(internal::TableError(s, Op::kWrite));
  }
}

void DBSELECTAREA(int area) { WorkAreas::Get().Select(area); }

void DBSELECTAREA(std::string_view alias) {
  // Each retry looks the alias up again; taking the default returns and leaves the selection
  // unchanged.
  for (;;) {
    int n = WorkAreas::Get().AreaOfAlias(alias);
    if (n != 0) {
      WorkAreas::Get().Select(n);
      return;
    }
    ErrorRef e = base::MakeError(gen::kNoAlias, "BASE", 1002, UpperAlias(alias));
    e->can_retry = true;
    if (!internal::RaiseAndRetry(e)) {
      return;
    }
  }
}

int SELECT(std::optional<std::string_view> alias) {
  return alias ? WorkAreas::Get().AreaOfAlias(*alias) : WorkAreas::Get().current();
}

std::string ALIAS(int area) {
  // Area 0 stands for the current area; an empty area or unknown number gives "".
  WorkArea* a = WorkAreas::Get().Area(area == 0 ? WorkAreas::Get().current() : area);
  return a == nullptr ? std::string() : a->alias();
}

bool USED() { return Current() != nullptr; }

std::string RDDNAME() { return USED() ? "DBFNTX" : ""; }

void DBGOTO(int64_t recno) {
  // Negative numbers and numbers above UINT32_MAX become 0, e.g. DBGOTO(-5) and DBGOTO(5000000000)
  // both call GoTo(0).
  uint32_t r = recno < 0 || recno > UINT32_MAX ? 0 : static_cast<uint32_t>(recno);
  Move("DBGOTO", [r](DbfTable& t) { return t.GoTo(r); });
}

void DBGOTOP() {
  Move("DBGOTOP", [](DbfTable& t) { return t.GoTop(); });
}

void DBGOBOTTOM() {
  Move("DBGOBOTTOM", [](DbfTable& t) { return t.GoBottom(); });
}

void DBSKIP(int64_t n) {
  Move("DBSKIP", [n](DbfTable& t) { return t.Skip(n); });
}

int64_t RECNO() {
  WorkArea* a = Current();
  return a == nullptr ? 0 : a->table().recno();
}

int64_t RECCOUNT() {
  WorkArea* a = Current();
  if (a == nullptr) {
    return 0;
  }
  // n stays 0 when the handler takes the default after a failed count.
  uint32_t n = 0;
  WithRetry(Op::kRead, [&]() -> Status {
    TAVIX_ASSIGN_OR_RETURN(auto c, a->table().RecCount());
    n = c;
    return Status::Ok();
  });
  return n;
}

int64_t LASTREC() { return RECCOUNT(); }

bool EOF_() {
  WorkArea* a = Current();
  return a == nullptr || a->table().eof();
}

bool BOF_() {
  WorkArea* a = Current();
  return a == nullptr || a->table().bof();
}

bool DELETED() {
  WorkArea* a = Current();
  if (a == nullptr) {
    return false;
  }
  // The current record is loaded first so its deleted mark can be read. If the handler takes the
  // default, deleted() is read from the table as it stands.
  WithRetry(Op::kRead, [&] { return a->table().LoadRecord(); });
  return a->table().deleted();
}

bool FOUND() {
  WorkArea* a = Current();
  return a != nullptr && a->found();
}

int FCOUNT() {
  WorkArea* a = Current();
  return a == nullptr ? 0 : a->table().FieldCount();
}

std::string FIELDNAME(int pos) {
  WorkArea* a = Current();
  return ValidField(a, pos) ? a->table().fields()[pos - 1].name : std::string();
}

int FIELDPOS(std::string_view name) {
  WorkArea* a = Current();
  // The 0-based index from FieldIndex plus one gives the 1-based position.
  return a == nullptr ? 0 : a->table().FieldIndex(name) + 1;
}

Value FIELDGET(int pos) {
  WorkArea* a = Current();
  if (!ValidField(a, pos)) {
    return Value();
  }
  Value v;
  // NIL is returned when the handler takes the default after a read failure.
  if (!WithRetry(Op::kRead, [&] { return a->table().GetField(pos - 1, v); })) {
    return Value();
  }
  return v;
}

Value FIELDPUT(int pos, const Value& v) {
  WorkArea* a = Current();
  if (!ValidField(a, pos)) {
    return Value();
  }
  const DbfField& f = a->table().fields()[pos - 1];
  // Starting at kStored means that a write failure whose default was taken raises no second, data
  // error.
  StoreOutcome outcome = StoreOutcome::kStored;
  WithRetry(Op::kWrite, [&]() -> Status {
    TAVIX_ASSIGN_OR_RETURN(auto r, a->table().PutField(pos - 1, v));
    outcome = r;
    return Status::Ok();
  });
  if (outcome != StoreOutcome::kStored) {
    // A wrong type raises 33 DBFNTX/1020 and a value too wide raises 34 DBFNTX/1021. The field
    // name and a one-element argument list holding `v` go into the error, and the handler may only
    // take the default.
    bool type = outcome == StoreOutcome::kWrongType;
    ErrorRef e = base::MakeError(type ? gen::kDataType : gen::kDataWidth, "DBFNTX",
                                 type ? internal::kSubDataType : internal::kSubDataWidth, f.name,
                                 Value::NewList({v}));
    e->can_default = true;
    base::RaiseError(e);
  }
  // `v` is returned even when it was not stored.
  return v;
}

Value DBSTRUCT() {
  std::vector<Value> rows;
  if (WorkArea* a = Current()) {
    for (const DbfField& f : a->table().fields()) {
      // The type is a one-character string, e.g. a character field of width 30 with no decimals
      // gives {"NAME", "C", 30, 0}.
      rows.push_back(Value::NewList({Value(f.name), Value(std::string(1, f.type)),
                                     Value::Int(f.length), Value::Int(f.decimals)}));
    }
  }
  return Value::NewList(std::move(rows));
}

}  // namespace tavix::rt::rdd
