/*
 * Registers the xBase table functions with the expression registry, each a lambda that turns
 * evaluator arguments into calls of the db functions, and adapts the work areas to the evaluator's
 * FieldAccess interface. The argument helpers put defaults in place of missing or wrongly typed
 * values; only IntArg raises, for numbers it cannot turn into an integer in range. Queries are
 * registered as kReadOnly and functions that move, lock, change or open tables as kAnyEffect;
 * NETERR counts as kAnyEffect because it can set its flag. Registration runs once behind a static
 * flag, while InstallTableFunctions sets the field access on every call.
 */
#include "rt/rdd/table_functions.h"

#include <limits>
#include <optional>
#include <span>
#include <string>

#include "rt/base/error.h"
#include "rt/expr/registry.h"
#include "rt/rdd/db_errors.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd {

using base::Value;

namespace {

using Args = std::span<const Value>;
constexpr expr::Capability kReadOnly = expr::Capability::kReadOnly;
constexpr expr::Capability kAnyEffect = expr::Capability::kAnyEffect;

// Arguments past the end read as one static NIL, so callers can ask for any index without checking
// the size; the reference lives for the whole program.
const Value& Arg(Args args, size_t i) {
  static const Value kNil;
  return i < args.size() ? args[i] : kNil;
}

// The int bounds are held as int64_t so IntArg can check values meant for int parameters before
// the static_cast<int> calls below.
constexpr int64_t kIntMin = std::numeric_limits<int>::min();
constexpr int64_t kIntMax = std::numeric_limits<int>::max();

// Argument `i` of `function` as an integer within [lo, hi]: `otherwise` when it is missing or
// not a number. A number no such integer holds (NaN, infinities, out of range) raises the
// argument error DBCMD/1001 (the handler may take the default) and gives nullopt: the
// function then does nothing.
std::optional<int64_t> IntArg(const char* function, Args args, size_t i, int64_t otherwise,
                              int64_t lo = INT64_MIN, int64_t hi = INT64_MAX) {
  const Value& v = Arg(args, i);
  if (!v.IsNumber()) {
    return otherwise;
  }
  if (std::optional<int64_t> n = v.number().ToInt(lo, hi)) {
    return n;
  }
  // A copy of every argument goes into the error as a list, so a handler sees the whole call.
  auto e = base::MakeError(base::gen::kArg, "DBCMD", internal::kSubArgument, function,
                           Value::NewList(std::vector<Value>(args.begin(), args.end())));
  e->can_default = true;
  base::RaiseError(e);
  return std::nullopt;
}

// A wrong type, NIL included, falls back to otherwise without raising.
bool LogicalArg(Args args, size_t i, bool otherwise) {
  const Value& v = Arg(args, i);
  return v.IsLogical() ? v.logical() : otherwise;
}

// A non-text argument becomes an empty string.
std::string TextArg(Args args, size_t i) {
  const Value& v = Arg(args, i);
  return v.IsText() ? v.text() : std::string();
}

// Selects `area` for the life of the scope (also when an error handler leaves by BREAK).
class SelectedArea {
 public:
  // Select returns the area it replaces; the destructor puts that area back on every way out of
  // the scope.
  explicit SelectedArea(int area) : previous_(WorkAreas::Get().Select(area)) {}
  ~SelectedArea() { WorkAreas::Get().Select(previous_); }
  SelectedArea(const SelectedArea&) = delete;
  SelectedArea& operator=(const SelectedArea&) = delete;

 private:
  int previous_;
};

Value Nil() { return Value(); }

void RegisterQueries() {
  using expr::Register;
  Register("RECNO", kReadOnly, [](Args) { return Value::Int(RECNO()); });
  Register("RECCOUNT", kReadOnly, [](Args) { return Value::Int(RECCOUNT()); });
  Register("LASTREC", kReadOnly, [](Args) { return Value::Int(LASTREC()); });
  Register("EOF", kReadOnly, [](Args) { return Value(EOF_()); });
  Register("BOF", kReadOnly, [](Args) { return Value(BOF_()); });
  Register("DELETED", kReadOnly, [](Args) { return Value(DELETED()); });
  Register("FOUND", kReadOnly, [](Args) { return Value(FOUND()); });
  Register("USED", kReadOnly, [](Args) { return Value(USED()); });
  Register("ALIAS", kReadOnly, [](Args a) {
    // ALIAS() with no number asks for area 0; a number out of range gives an empty name once the
    // error is raised.
    std::optional<int64_t> n = IntArg("ALIAS", a, 0, 0, kIntMin, kIntMax);
    return Value(n ? ALIAS(static_cast<int>(*n)) : std::string());
  });
  Register("DBF", kReadOnly, [](Args) { return Value(ALIAS()); });
  Register("RDDNAME", kReadOnly, [](Args) { return Value(RDDNAME()); });
  Register("DBSTRUCT", kReadOnly, [](Args) { return DBSTRUCT(); });
  // With no table in the current area, HEADER and RECSIZE give 0 rather than raising.
  Register("HEADER", kReadOnly, [](Args) {
    WorkArea* a = WorkAreas::Get().Current();
    return Value::Int(a == nullptr ? 0 : a->table().header().header_length);
  });
  Register("RECSIZE", kReadOnly, [](Args) {
    WorkArea* a = WorkAreas::Get().Current();
    return Value::Int(a == nullptr ? 0 : a->table().header().record_length);
  });
  // NETERR returns the flag's old value and sets it only when given a logical, so NETERR() alone
  // just reads it.
  Register("NETERR", kAnyEffect, [](Args a) {
    bool previous = base::NetErr();
    if (Arg(a, 0).IsLogical()) {
      base::SetNetErr(Arg(a, 0).logical());
    }
    return Value(previous);
  });
  Register("DBRLOCKLIST", kReadOnly, [](Args) {
    std::vector<Value> items;
    for (int64_t r : DBRLOCKLIST()) {
      items.push_back(Value::Int(r));
    }
    return Value::NewList(std::move(items));
  });
}

void RegisterMovesAndChanges() {
  using expr::Register;
  Register("DBSELECTAREA", kAnyEffect, [](Args a) {
    // Text selects by alias; anything else goes through IntArg with default 0, so DBSELECTAREA()
    // with no argument passes 0.
    if (Arg(a, 0).IsText()) {
      DBSELECTAREA(std::string_view(Arg(a, 0).text()));
    } else if (std::optional<int64_t> n = IntArg("DBSELECTAREA", a, 0, 0, kIntMin, kIntMax)) {
      DBSELECTAREA(static_cast<int>(*n));
    }
    return Nil();
  });
  Register("DBGOTO", kAnyEffect, [](Args a) {
    // DBGOTO's bounds are the whole int64 range: 5000000000 reaches DBGOTO as a record number,
    // while 10^30 raises.
    if (std::optional<int64_t> r = IntArg("DBGOTO", a, 0, 0)) {
      DBGOTO(*r);
    }
    return Nil();
  });
  Register("DBGOTOP", kAnyEffect, [](Args) {
    DBGOTOP();
    return Nil();
  });
  Register("DBGOBOTTOM", kAnyEffect, [](Args) {
    DBGOBOTTOM();
    return Nil();
  });
  Register("DBSKIP", kAnyEffect, [](Args a) {
    // DBSKIP() with no argument moves one record; NaN raises and moves nothing.
    if (std::optional<int64_t> n = IntArg("DBSKIP", a, 0, 1)) {
      DBSKIP(*n);
    }
    return Nil();
  });
  Register("DBAPPEND", kAnyEffect, [](Args a) {
    DBAPPEND(LogicalArg(a, 0, true));
    return Nil();
  });
  Register("DBDELETE", kAnyEffect, [](Args) {
    DBDELETE();
    return Nil();
  });
  Register("DBRECALL", kAnyEffect, [](Args) {
    DBRECALL();
    return Nil();
  });
  Register("DBCOMMIT", kAnyEffect, [](Args) {
    DBCOMMIT();
    return Nil();
  });
  Register("DBCOMMITALL", kAnyEffect, [](Args) {
    DBCOMMITALL();
    return Nil();
  });
  // LOCK is another name for RLOCK and calls the same function.
  Register("RLOCK", kAnyEffect, [](Args) { return Value(RLOCK()); });
  Register("LOCK", kAnyEffect, [](Args) { return Value(RLOCK()); });
  Register("DBRLOCK", kAnyEffect, [](Args a) {
    std::optional<int64_t> r = IntArg("DBRLOCK", a, 0, 0);
    // After an argument error r is empty, so DBRLOCK gives .F. without attempting a lock.
    return Value(r && DBRLOCK(*r));
  });
  Register("FLOCK", kAnyEffect, [](Args) { return Value(FLOCK()); });
  Register("DBUNLOCK", kAnyEffect, [](Args) {
    DBUNLOCK();
    return Nil();
  });
  Register("DBRUNLOCK", kAnyEffect, [](Args a) {
    if (std::optional<int64_t> r = IntArg("DBRUNLOCK", a, 0, 0)) {
      DBRUNLOCK(*r);
    }
    return Nil();
  });
  Register("DBUNLOCKALL", kAnyEffect, [](Args) {
    DBUNLOCKALL();
    return Nil();
  });
}

void RegisterTables() {
  using expr::Register;
  // The fifth argument stays nullopt when it is not logical, so DBUSEAREA is given no sharing
  // choice; the others default to false or empty text.
  Register("DBUSEAREA", kAnyEffect, [](Args a) {
    std::optional<bool> shared;
    if (Arg(a, 4).IsLogical()) {
      shared = Arg(a, 4).logical();
    }
    DBUSEAREA(LogicalArg(a, 0, false), TextArg(a, 1), TextArg(a, 2), TextArg(a, 3), shared,
              LogicalArg(a, 5, false));
    return Nil();
  });
  Register("DBCLOSEAREA", kAnyEffect, [](Args) {
    DBCLOSEAREA();
    return Nil();
  });
  Register("DBCLOSEALL", kAnyEffect, [](Args) {
    DBCLOSEALL();
    return Nil();
  });
  Register("DBCREATE", kAnyEffect, [](Args a) {
    DBCREATE(TextArg(a, 0), Arg(a, 1));
    return Nil();
  });
  Register("__DBPACK", kAnyEffect, [](Args) {
    DBPACK_();
    return Nil();
  });
  Register("__DBZAP", kAnyEffect, [](Args) {
    DBZAP_();
    return Nil();
  });
  Register("__DBCOPY", kAnyEffect, [](Args a) {
    DBCOPY_(TextArg(a, 0));
    return Nil();
  });
}

// A non-logical argument gives nullopt, so the callee can tell an absent flag from .F.
std::optional<bool> OptionalLogical(Args args, size_t i) {
  const Value& v = Arg(args, i);
  return v.IsLogical() ? std::optional<bool>(v.logical()) : std::nullopt;
}

// A non-block argument gives a null block.
base::BlockRef BlockArg(Args args, size_t i) {
  const Value& v = Arg(args, i);
  return v.IsBlock() ? v.block() : nullptr;
}

void RegisterOrderChanges() {
  using expr::Register;
  Register("DBCREATEINDEX", kAnyEffect, [](Args a) {
    DBCREATEINDEX(TextArg(a, 0), TextArg(a, 1), BlockArg(a, 2), OptionalLogical(a, 3));
    return Nil();
  });
  Register("ORDCREATE", kAnyEffect, [](Args a) {
    ORDCREATE(TextArg(a, 0), TextArg(a, 1), TextArg(a, 2), BlockArg(a, 3), OptionalLogical(a, 4));
    return Nil();
  });
  // Each pair of names shares one lambda body, registered once under each name.
  for (const char* name : {"DBSETINDEX", "ORDLISTADD"}) {
    Register(name, kAnyEffect, [](Args a) {
      ORDLISTADD(TextArg(a, 0));
      return Nil();
    });
  }
  for (const char* name : {"ORDLISTCLEAR", "DBCLEARINDEX"}) {
    Register(name, kAnyEffect, [](Args) {
      ORDLISTCLEAR();
      return Nil();
    });
  }
  for (const char* name : {"DBREINDEX", "ORDLISTREBUILD"}) {
    Register(name, kAnyEffect, [](Args) {
      DBREINDEX();
      return Nil();
    });
  }
  Register("DBSETORDER", kAnyEffect, [](Args a) {
    if (std::optional<int64_t> n = IntArg("DBSETORDER", a, 0, 0, kIntMin, kIntMax)) {
      DBSETORDER(static_cast<int>(*n));
    }
    return Nil();
  });
}

void RegisterOrderQueries() {
  using expr::Register;
  Register("DBSEEK", kAnyEffect, [](Args a) {
    // The second argument reaches DBSEEK as an optional flag; the third, the last-key flag,
    // defaults to false.
    return Value(DBSEEK(Arg(a, 0), OptionalLogical(a, 1), LogicalArg(a, 2, false)));
  });
  Register("ORDSETFOCUS", kAnyEffect, [](Args a) { return Value(ORDSETFOCUS(Arg(a, 0))); });
  Register("INDEXORD", kReadOnly, [](Args) { return Value::Int(INDEXORD()); });
  Register("ORDCOUNT", kReadOnly, [](Args) { return Value::Int(ORDCOUNT()); });
  Register("ORDNAME", kReadOnly, [](Args a) { return Value(ORDNAME(Arg(a, 0))); });
  Register("ORDKEY", kReadOnly, [](Args a) { return Value(ORDKEY(Arg(a, 0))); });
  Register("ORDBAGNAME", kReadOnly, [](Args a) { return Value(ORDBAGNAME(Arg(a, 0))); });
  Register("INDEXKEY", kReadOnly, [](Args a) {
    std::optional<int64_t> n = IntArg("INDEXKEY", a, 0, 0, kIntMin, kIntMax);
    return Value(n ? INDEXKEY(static_cast<int>(*n)) : std::string());
  });
  Register("INDEXEXT", kReadOnly, [](Args) { return Value(INDEXEXT()); });
  // ORDBAGEXT gives the same value as INDEXEXT.
  Register("ORDBAGEXT", kReadOnly, [](Args) { return Value(INDEXEXT()); });
}

}  // namespace

int WorkAreaFields::AreaOfAlias(std::string_view alias) {
  return WorkAreas::Get().AreaOfAlias(alias);
}

int WorkAreaFields::CurrentArea() { return WorkAreas::Get().current(); }

int WorkAreaFields::SelectArea(int area) { return WorkAreas::Get().Select(area); }

int WorkAreaFields::FieldPos(int area, std::string_view name) {
  WorkArea* a = WorkAreas::Get().Area(area);
  // Positions are 1-based, one above the table's field index; an area without a table gives 0.
  return a == nullptr ? 0 : a->table().FieldIndex(name) + 1;
}

std::string_view WorkAreaFields::FieldName(int area, int pos) {
  WorkArea* a = WorkAreas::Get().Area(area);
  // pos runs from 1 to FieldCount; anything else, or no table, gives an empty view. The view
  // points into the table's field list, so it stays valid only as long as that list does.
  if (a == nullptr || pos < 1 || pos > a->table().FieldCount()) {
    return {};
  }
  return a->table().fields()[pos - 1].name;
}

Value WorkAreaFields::GetField(int area, int pos) {
  // The current area is read directly, without selecting and restoring.
  if (area == WorkAreas::Get().current()) {
    return FIELDGET(pos);
  }
  SelectedArea scope(area);
  return FIELDGET(pos);
}

uint64_t WorkAreaFields::LayoutStamp() { return WorkAreas::Get().layout_stamp(); }

void WorkAreaFields::PutField(int area, int pos, const Value& v) {
  // PutField selects even when the area is already current; the previous area is restored on
  // leaving.
  SelectedArea scope(area);
  FIELDPUT(pos, v);
}

void InstallTableFunctions() {
  // One static adapter serves every call: the evaluator keeps a pointer to it, so it has to
  // outlive every evaluation.
  static WorkAreaFields fields;
  // The lambda runs only on the first call; later calls just install the field access again.
  static const bool registered = [] {
    RegisterQueries();
    RegisterMovesAndChanges();
    RegisterTables();
    RegisterOrderChanges();
    RegisterOrderQueries();
    return true;
  }();
  (void)registered;
  expr::SetFieldAccess(&fields);
}

}  // namespace tavix::rt::rdd
