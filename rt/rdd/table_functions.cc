#include "rt/rdd/table_functions.h"

#include <optional>
#include <span>
#include <string>

#include "rt/base/error.h"
#include "rt/expr/registry.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd {

using base::Value;

namespace {

using Args = std::span<const Value>;

const Value& Arg(Args args, size_t i) {
  static const Value kNil;
  return i < args.size() ? args[i] : kNil;
}

int64_t IntArg(Args args, size_t i, int64_t otherwise) {
  const Value& v = Arg(args, i);
  return v.IsNumber() ? static_cast<int64_t>(v.number().AsDouble()) : otherwise;
}

bool LogicalArg(Args args, size_t i, bool otherwise) {
  const Value& v = Arg(args, i);
  return v.IsLogical() ? v.logical() : otherwise;
}

std::string TextArg(Args args, size_t i) {
  const Value& v = Arg(args, i);
  return v.IsText() ? v.text() : std::string();
}

// Selects `area` for the life of the scope (also when an error handler leaves by BREAK).
class SelectedArea {
 public:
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
  Register("RECNO", [](Args) { return Value::Int(RECNO()); });
  Register("RECCOUNT", [](Args) { return Value::Int(RECCOUNT()); });
  Register("LASTREC", [](Args) { return Value::Int(LASTREC()); });
  Register("EOF", [](Args) { return Value(EOF_()); });
  Register("BOF", [](Args) { return Value(BOF_()); });
  Register("DELETED", [](Args) { return Value(DELETED()); });
  Register("FOUND", [](Args) { return Value(FOUND()); });
  Register("USED", [](Args) { return Value(USED()); });
  Register("ALIAS", [](Args a) { return Value(ALIAS(static_cast<int>(IntArg(a, 0, 0)))); });
  Register("DBF", [](Args) { return Value(ALIAS()); });
  Register("RDDNAME", [](Args) { return Value(RDDNAME()); });
  Register("DBSTRUCT", [](Args) { return DBSTRUCT(); });
  Register("HEADER", [](Args) {
    WorkArea* a = WorkAreas::Get().Current();
    return Value::Int(a == nullptr ? 0 : a->table().header().header_length);
  });
  Register("RECSIZE", [](Args) {
    WorkArea* a = WorkAreas::Get().Current();
    return Value::Int(a == nullptr ? 0 : a->table().header().record_length);
  });
  Register("NETERR", [](Args a) {
    bool previous = base::NetErr();
    if (Arg(a, 0).IsLogical()) {
      base::SetNetErr(Arg(a, 0).logical());
    }
    return Value(previous);
  });
  Register("DBRLOCKLIST", [](Args) {
    std::vector<Value> items;
    for (int64_t r : DBRLOCKLIST()) {
      items.push_back(Value::Int(r));
    }
    return Value::NewList(std::move(items));
  });
}

void RegisterMovesAndChanges() {
  using expr::Register;
  Register("DBSELECTAREA", [](Args a) {
    if (Arg(a, 0).IsText()) {
      DBSELECTAREA(std::string_view(Arg(a, 0).text()));
    } else {
      DBSELECTAREA(static_cast<int>(IntArg(a, 0, 0)));
    }
    return Nil();
  });
  Register("DBGOTO", [](Args a) {
    DBGOTO(IntArg(a, 0, 0));
    return Nil();
  });
  Register("DBGOTOP", [](Args) {
    DBGOTOP();
    return Nil();
  });
  Register("DBGOBOTTOM", [](Args) {
    DBGOBOTTOM();
    return Nil();
  });
  Register("DBSKIP", [](Args a) {
    DBSKIP(IntArg(a, 0, 1));
    return Nil();
  });
  Register("DBAPPEND", [](Args a) {
    DBAPPEND(LogicalArg(a, 0, true));
    return Nil();
  });
  Register("DBDELETE", [](Args) {
    DBDELETE();
    return Nil();
  });
  Register("DBRECALL", [](Args) {
    DBRECALL();
    return Nil();
  });
  Register("DBCOMMIT", [](Args) {
    DBCOMMIT();
    return Nil();
  });
  Register("DBCOMMITALL", [](Args) {
    DBCOMMITALL();
    return Nil();
  });
  Register("RLOCK", [](Args) { return Value(RLOCK()); });
  Register("LOCK", [](Args) { return Value(RLOCK()); });
  Register("DBRLOCK", [](Args a) { return Value(DBRLOCK(IntArg(a, 0, 0))); });
  Register("FLOCK", [](Args) { return Value(FLOCK()); });
  Register("DBUNLOCK", [](Args) {
    DBUNLOCK();
    return Nil();
  });
  Register("DBRUNLOCK", [](Args a) {
    DBRUNLOCK(IntArg(a, 0, 0));
    return Nil();
  });
  Register("DBUNLOCKALL", [](Args) {
    DBUNLOCKALL();
    return Nil();
  });
}

void RegisterTables() {
  using expr::Register;
  Register("DBUSEAREA", [](Args a) {
    std::optional<bool> shared;
    if (Arg(a, 4).IsLogical()) {
      shared = Arg(a, 4).logical();
    }
    DBUSEAREA(LogicalArg(a, 0, false), TextArg(a, 1), TextArg(a, 2), TextArg(a, 3), shared,
              LogicalArg(a, 5, false));
    return Nil();
  });
  Register("DBCLOSEAREA", [](Args) {
    DBCLOSEAREA();
    return Nil();
  });
  Register("DBCLOSEALL", [](Args) {
    DBCLOSEALL();
    return Nil();
  });
  Register("DBCREATE", [](Args a) {
    DBCREATE(TextArg(a, 0), Arg(a, 1));
    return Nil();
  });
  Register("__DBPACK", [](Args) {
    DBPACK_();
    return Nil();
  });
  Register("__DBZAP", [](Args) {
    DBZAP_();
    return Nil();
  });
  Register("__DBCOPY", [](Args a) {
    DBCOPY_(TextArg(a, 0));
    return Nil();
  });
}

std::optional<bool> OptionalLogical(Args args, size_t i) {
  const Value& v = Arg(args, i);
  return v.IsLogical() ? std::optional<bool>(v.logical()) : std::nullopt;
}

base::BlockRef BlockArg(Args args, size_t i) {
  const Value& v = Arg(args, i);
  return v.IsBlock() ? v.block() : nullptr;
}

void RegisterOrderChanges() {
  using expr::Register;
  Register("DBCREATEINDEX", [](Args a) {
    DBCREATEINDEX(TextArg(a, 0), TextArg(a, 1), BlockArg(a, 2), OptionalLogical(a, 3));
    return Nil();
  });
  Register("ORDCREATE", [](Args a) {
    ORDCREATE(TextArg(a, 0), TextArg(a, 1), TextArg(a, 2), BlockArg(a, 3), OptionalLogical(a, 4));
    return Nil();
  });
  for (const char* name : {"DBSETINDEX", "ORDLISTADD"}) {
    Register(name, [](Args a) {
      ORDLISTADD(TextArg(a, 0));
      return Nil();
    });
  }
  for (const char* name : {"ORDLISTCLEAR", "DBCLEARINDEX"}) {
    Register(name, [](Args) {
      ORDLISTCLEAR();
      return Nil();
    });
  }
  for (const char* name : {"DBREINDEX", "ORDLISTREBUILD"}) {
    Register(name, [](Args) {
      DBREINDEX();
      return Nil();
    });
  }
  Register("DBSETORDER", [](Args a) {
    DBSETORDER(static_cast<int>(IntArg(a, 0, 0)));
    return Nil();
  });
}

void RegisterOrderQueries() {
  using expr::Register;
  Register("DBSEEK", [](Args a) {
    return Value(DBSEEK(Arg(a, 0), OptionalLogical(a, 1), LogicalArg(a, 2, false)));
  });
  Register("ORDSETFOCUS", [](Args a) { return Value(ORDSETFOCUS(Arg(a, 0))); });
  Register("INDEXORD", [](Args) { return Value::Int(INDEXORD()); });
  Register("ORDCOUNT", [](Args) { return Value::Int(ORDCOUNT()); });
  Register("ORDNAME", [](Args a) { return Value(ORDNAME(Arg(a, 0))); });
  Register("ORDKEY", [](Args a) { return Value(ORDKEY(Arg(a, 0))); });
  Register("ORDBAGNAME", [](Args a) { return Value(ORDBAGNAME(Arg(a, 0))); });
  Register("INDEXKEY", [](Args a) { return Value(INDEXKEY(static_cast<int>(IntArg(a, 0, 0)))); });
  Register("INDEXEXT", [](Args) { return Value(INDEXEXT()); });
  Register("ORDBAGEXT", [](Args) { return Value(INDEXEXT()); });
}

}  // namespace

int WorkAreaFields::AreaOfAlias(std::string_view alias) {
  return WorkAreas::Get().AreaOfAlias(alias);
}

int WorkAreaFields::CurrentArea() { return WorkAreas::Get().current(); }

int WorkAreaFields::SelectArea(int area) { return WorkAreas::Get().Select(area); }

int WorkAreaFields::FieldPos(int area, std::string_view name) {
  WorkArea* a = WorkAreas::Get().Area(area);
  return a == nullptr ? 0 : a->table().FieldIndex(name) + 1;
}

std::string_view WorkAreaFields::FieldName(int area, int pos) {
  WorkArea* a = WorkAreas::Get().Area(area);
  if (a == nullptr || pos < 1 || pos > a->table().FieldCount()) {
    return {};
  }
  return a->table().fields()[pos - 1].name;
}

Value WorkAreaFields::GetField(int area, int pos) {
  if (area == WorkAreas::Get().current()) {
    return FIELDGET(pos);
  }
  SelectedArea scope(area);
  return FIELDGET(pos);
}

uint64_t WorkAreaFields::LayoutStamp() { return WorkAreas::Get().layout_stamp(); }

void WorkAreaFields::PutField(int area, int pos, const Value& v) {
  SelectedArea scope(area);
  FIELDPUT(pos, v);
}

void InstallTableFunctions() {
  static WorkAreaFields fields;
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
