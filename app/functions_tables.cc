// The table routines (lib/db), the small utilities (lib/str), the backup and the event log
// (lib/log) callable by name.
#include <optional>
#include <string>
#include <vector>

#include "app/function_args.h"
#include "app/program_functions.h"
#include "lib/db/index.h"
#include "lib/db/net.h"
#include "lib/db/order.h"
#include "lib/db/subdir.h"
#include "lib/log/backup.h"
#include "lib/log/event_log.h"
#include "lib/str/by.h"
#include "lib/str/codes.h"
#include "lib/str/dosappe.h"
#include "lib/str/text.h"
#include "rt/expr/registry.h"

namespace tavix::app {

namespace db = lib::db;
namespace str = lib::str;
using rt::base::Value;
using Args = std::span<const Value>;

namespace {

// FIL_LOCK, REC_LOCK, ADD_REC: a time-out that must be given (0: no limit).
template <bool (*F)(double)>
void RegisterTimed(const char* name) {
  // Required marks a NIL time-out bad, so the time-out can never be left out. A negative time-out
  // also fails, while 0 passes through to F.
  rt::expr::Register(name, rt::expr::Capability::kAnyEffect, [name](Args a) {
    CallArgs c(name, a);
    const double timeout = c.Required(0);
    return c.ok() && timeout >= 0 ? Value(F(timeout)) : c.Fail();
  });
}

// GOTOP, GOBOTTOM: an order (number, name or NIL); the record number reached.
template <int64_t (*F)(const Value&)>
void RegisterEnd(const char* name) {
  // No check is made here: the first argument goes to F as given. Because nothing is checked, the
  // empty function name is never reached by Fail.
  rt::expr::Register(name, rt::expr::Capability::kAnyEffect,
                     [](Args a) { return Value::Int(F(CallArgs("", a).Any(0))); });
}

// OPENDBF, CHKINDEX: ok, rebuild, pack, descriptor.
template <bool (*F)(bool, bool, bool, const db::TableDescriptor&)>
void RegisterDescribed(const char* name) {
  rt::expr::Register(name, rt::expr::Capability::kAnyEffect, [name](Args a) {
    CallArgs c(name, a);
    // All four arguments are read before the single check. A bad flag from any of them, or a
    // descriptor that does not decode, makes the call fail.
    const bool ok = c.Logical(0, false), rebuild = c.Logical(1, false), pack = c.Logical(2, false);
    const std::optional<db::TableDescriptor> d = c.Descriptor(3);
    return d && c.ok() ? Value(F(ok, rebuild, pack, *d)) : c.Fail();
  });
}

void RegisterOpens() {
  using rt::expr::Register;
  Register("NET_USE", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("NET_USE", a);
    const std::string file = c.Text(0);
    const bool exclusive = c.Logical(1, false);
    // The time-out is the only argument that must be given. A missing alias reaches NET_USE as
    // nullopt, not as an empty text.
    const double timeout = c.Required(2);
    const std::optional<std::string> alias = c.OptText(3);
    const bool new_area = c.Logical(4, false);
    if (!c.ok() || timeout < 0) {
      return c.Fail();
    }
    return Value(db::NET_USE(file, exclusive, timeout, alias, new_area));
  });
  Register("USENET", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("USENET", a);
    const bool ok = c.Logical(0, false);
    const std::string file = c.Text(1);
    const bool exclusive = c.Logical(2, false);
    // USENET gets a missing alias as nullopt. USEDBF below reads the alias with Text and gets ""
    // instead.
    const std::optional<std::string> alias = c.OptText(3);
    return c.ok() ? Value(db::USENET(ok, file, exclusive, alias)) : c.Fail();
  });
  Register("USEDBF", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("USEDBF", a);
    const bool ok = c.Logical(0, false);
    const std::string file = c.Text(1);
    const bool exclusive = c.Logical(2, false);
    const std::string alias = c.Text(3);
    return c.ok() ? Value(db::USEDBF(ok, file, exclusive, alias)) : c.Fail();
  });
  RegisterTimed<db::FIL_LOCK>("FIL_LOCK");
  RegisterTimed<db::REC_LOCK>("REC_LOCK");
  RegisterTimed<db::ADD_REC>("ADD_REC");
  // Through RegisterOnText, a NIL name reaches DBFZAP and MAKESUBDIR as "".
  RegisterOnText<db::DBFZAP>("DBFZAP");
  RegisterOnText<db::MAKESUBDIR>("MAKESUBDIR");
}

void RegisterOrders() {
  using rt::expr::Register;
  // The order goes through unchecked, whatever its kind, just as GOTOP and GOBOTTOM take it.
  Register("SETORDER", rt::expr::Capability::kAnyEffect,
           [](Args a) { return Value(db::SETORDER(CallArgs("", a).Any(0))); });
  RegisterEnd<db::GOTOP>("GOTOP");
  RegisterEnd<db::GOBOTTOM>("GOBOTTOM");
  Register("GOTOREC", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("GOTOREC", a);
    // A NIL record number reaches GOTOREC as nullopt. A fraction is dropped, so 7.9 asks for
    // record 7.
    const std::optional<int64_t> recno = c.OptInt(0);
    return c.ok() ? Value::Int(db::GOTOREC(recno)) : c.Fail();
  });
  Register("SKIPIN", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("SKIPIN", a);
    // The count defaults to 1, and the second argument goes through unchecked.
    const int64_t count = c.Int(0, 1);
    return c.ok() ? Value::Int(db::SKIPIN(count, c.Any(1))) : c.Fail();
  });
  Register("BLKREC", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("BLKREC", a);
    const bool blank = c.Logical(2, true);
    // A missing first argument is replaced by 1 before the call. The blank flag defaults to true,
    // unlike most flags here.
    return c.ok() ? Value(db::BLKREC(c.Given(0) ? c.Any(0) : Value::Int(1), c.Any(1), blank))
                  : c.Fail();
  });
  Register("DOINDEX", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("DOINDEX", a);
    const std::string order = c.Text(0), key = c.Text(1);
    const bool unique = c.Logical(2, false);
    const std::optional<std::string> file = c.OptText(3);
    // A NIL order or key reads as "" and is rejected like an empty one, so both must be given.
    // Once the arguments pass, the call answers NIL.
    if (!c.ok() || order.empty() || key.empty()) {
      return c.Fail();
    }
    db::DOINDEX(order, key, unique, file);
    return Value();
  });
  Register("BCREANTX", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("BCREANTX", a);
    const bool ok = c.Logical(0, false);
    const std::string table = c.Text(1), index = c.Text(2), key = c.Text(3);
    // Designated initializers are evaluated in order, so arguments 4 to 6 are read left to right
    // into force, pack and exclusive_after. Each is false when missing.
    const db::BcreantxOptions options{.force = c.Logical(4, false),
                                      .pack = c.Logical(5, false),
                                      .exclusive_after = c.Logical(6, false)};
    return c.ok() ? Value(db::BCREANTX(ok, table, index, key, options)) : c.Fail();
  });
  RegisterDescribed<db::OPENDBF>("OPENDBF");
  RegisterDescribed<db::CHKINDEX>("CHKINDEX");
}

void RegisterUtilities() {
  using rt::expr::Register;
  Register("STRFILL", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("STRFILL", a);
    const std::string text = c.Text(0);
    const int64_t width = c.Int(1, 0);
    // Only the upper bound of 1 << 20 (1048576) is checked here, before the cast to int.
    return c.ok() && width <= (1 << 20) ? Value(str::STRFILL(text, static_cast<int>(width)))
                                        : c.Fail();
  });
  Register("AUTOSTUFF", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("AUTOSTUFF", a);
    const std::string target = c.Text(0);
    const int64_t position = c.Int(1, 1);
    const std::optional<int64_t> width = c.OptInt(3);
    // Position and width must lie within plus or minus 1048576 so the casts to int keep their
    // values. Argument 2 goes to AUTOSTUFF unchecked.
    const auto small = [](int64_t v) { return v >= -(1 << 20) && v <= (1 << 20); };
    if (!c.ok() || !small(position) || (width && !small(*width))) {
      return c.Fail();
    }
    return Value(
        str::AUTOSTUFF(target, static_cast<int>(position), c.Any(2),
                       width ? std::optional<int>(static_cast<int>(*width)) : std::nullopt));
  });
  // This routine is registered read-only, unlike its neighbours.
  Register("XEMPTY", rt::expr::Capability::kReadOnly,
           [](Args a) { return Value(str::XEMPTY(CallArgs("", a).Any(0))); });
  Register("VEVAL", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("VEVAL", a);
    // Neither argument is checked and VEVAL's result is answered as it is, so this routine never
    // raises the argument error.
    return str::VEVAL(c.Any(0), c.Any(1));
  });
  RegisterOnText<str::CHR2ASCII>("CHR2ASCII");
  RegisterOnText<str::ASCII2CHR>("ASCII2CHR");
  RegisterOnText<str::ISASCIFORMAT>("ISASCIFORMAT");
  Register("DOSAPPE", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("DOSAPPE", a);
    const std::string name = c.Text(0), line = c.Text(1);
    // An empty or missing name fails the call, but the line may be empty.
    return c.ok() && !name.empty() ? Value(str::DOSAPPE(name, line)) : c.Fail();
  });
  Register("BY", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("BY", a);
    const std::string message = c.Text(0);
    if (!c.ok()) {
      return c.Fail();
    }
    str::BY(message);
  });
}

// The backup: TESTBACKUP and STARTBACKUP take the station's record identifier and name.
template <bool (*F)(std::string_view, std::string_view)>
void RegisterBackupRun(const char* name) {
  rt::expr::Register(name, rt::expr::Capability::kAnyEffect, [name](Args a) {
    CallArgs c(name, a);
    // Both texts default to "" when missing.
    const std::string record_id = c.Text(0), station = c.Text(1);
    return c.ok() ? Value(F(record_id, station)) : c.Fail();
  });
}

void RegisterBackup() {
  using rt::expr::Register;
  RegisterBackupRun<lib::log::TESTBACKUP>("TESTBACKUP");
  RegisterBackupRun<lib::log::STARTBACKUP>("STARTBACKUP");
  // Any arguments passed are ignored.
  Register("TRGPATH", rt::expr::Capability::kAnyEffect,
           [](Args) { return Value(lib::log::TRGPATH()); });
  Register("ERRORCODE", rt::expr::Capability::kReadOnly,
           [](Args) { return Value::Int(lib::log::ERRORCODE()); });
}

// The event log. Each of these may open the station table, ask the operator or write the log.
void RegisterEventLog() {
  using rt::expr::Register;
  // None of these read an argument; whatever is passed is ignored.
  Register("INLOG", rt::expr::Capability::kAnyEffect,
           [](Args) { return Value(lib::log::INLOG()); });
  Register("OUTLOG", rt::expr::Capability::kAnyEffect,
           [](Args) { return Value(lib::log::OUTLOG()); });
  Register("CLEARLOG", rt::expr::Capability::kAnyEffect,
           [](Args) { return Value(lib::log::CLEARLOG()); });
  Register("STATID", rt::expr::Capability::kAnyEffect,
           [](Args) { return Value(lib::log::STATID()); });
  Register("LOGDIR", rt::expr::Capability::kAnyEffect,
           [](Args) { return Value(lib::log::LOGDIR()); });
  Register("MYSTAT", rt::expr::Capability::kAnyEffect,
           [](Args) { return Value(lib::log::MYSTAT()); });
  Register("LOGAPPE", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("LOGAPPE", a);
    const std::string record_id = c.Text(0), message = c.Text(1);
    if (!c.ok()) {
      return c.Fail();
    }
    // Once both texts pass, the call answers NIL.
    lib::log::LOGAPPE(record_id, message);
    return Value();
  });
}

}  // namespace

// Each group is registered once, in this order.
void RegisterTableRoutines() {
  RegisterOpens();
  RegisterOrders();
  RegisterUtilities();
  RegisterBackup();
  RegisterEventLog();
}

}  // namespace tavix::app
