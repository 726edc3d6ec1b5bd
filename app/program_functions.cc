// The shell's own routines callable by name, and the registration of every group.
#include "app/program_functions.h"

#include <optional>
#include <string>

#include "app/dbf_select.h"
#include "app/function_args.h"
#include "app/list_tb.h"
#include "app/ntx_dump.h"
#include "app/ntx_header.h"
#include "app/ntx_select.h"
#include "app/shell.h"
#include "rt/expr/registry.h"

namespace tavix::app {

using rt::base::Value;
using Args = std::span<const Value>;

namespace {

// NTXFILENAME, NTXEXPRESSION: an entry of the index list (none or 0: the last).
bool EntryPosition(CallArgs& c, int* pos) {
  // The position defaults to 0 when the argument is absent, and it is written before the checks.
  // It is accepted only in 0..NTXNUM(): with 2 entries, 3 is refused. The callers also refuse an
  // empty list, where 0 has no last entry.
  const int64_t p = c.Int(0, 0);
  *pos = static_cast<int>(p);
  return c.ok() && p >= 0 && p <= NTXNUM();
}

// Routines that only read state are registered as kReadOnly; those that can show, select or change
// something are registered as kAnyEffect.
void RegisterShellFunctions() {
  using rt::expr::Register;
  Register("INFO", rt::expr::Capability::kAnyEffect, [](Args) { return Value(INFO()); });
  Register("DBF_STRU", rt::expr::Capability::kAnyEffect, [](Args) {
    DBF_STRU();
    return Value();
  });
  Register("MYHELP", rt::expr::Capability::kAnyEffect, [](Args) { return Value(MYHELP()); });
  Register("ISLOCKED", rt::expr::Capability::kReadOnly, [](Args) { return Value(ISLOCKED()); });
  // A nil result when DBFSEL gives no name.
  Register("DBFSEL", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("DBFSEL", a);
    const std::optional<std::string> name = c.OptText(0);
    if (!c.ok()) {
      return c.Fail();
    }
    const std::optional<std::string> selected = DBFSEL(name);
    return selected ? Value(*selected) : Value();
  });
  Register("NTXNUM", rt::expr::Capability::kReadOnly, [](Args) { return Value::Int(NTXNUM()); });
  Register("NTXFILENAME", rt::expr::Capability::kReadOnly, [](Args a) {
    CallArgs c("NTXFILENAME", a);
    int pos = 0;
    // Fails both for a position out of range and for an empty list, which is what NTXFILENAME(3)
    // with no entries hits.
    return EntryPosition(c, &pos) && NTXNUM() > 0 ? Value(NTXFILENAME(pos)) : c.Fail();
  });
  Register("NTXEXPRESSION", rt::expr::Capability::kReadOnly, [](Args a) {
    CallArgs c("NTXEXPRESSION", a);
    int pos = 0;
    if (!EntryPosition(c, &pos) || NTXNUM() == 0) {
      return c.Fail();
    }
    const std::optional<std::string> key = NTXEXPRESSION(pos);
    // An entry without a key, as after a manual pick with no table open, gives nil.
    return key ? Value(*key) : Value();
  });
  // The file name is required. With a slot number only that slot is returned; without one, a list
  // of slots 1 to 10 is returned, each taken from the same header read.
  Register("INFONTX", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("INFONTX", a);
    const std::string file = c.Text(0);
    const std::optional<int64_t> slot = c.OptInt(1);
    if (!c.ok() || file.empty()) {
      return c.Fail();
    }
    if (slot) {
      return INFONTX(file, static_cast<int>(*slot));
    }
    const NtxHeaderInfo info = INFONTX(file);
    std::vector<Value> slots;
    for (int i = 1; i <= 10; ++i) {
      slots.push_back(NtxHeaderSlot(info, i));
    }
    return Value::NewList(std::move(slots));
  });
  Register("NTX_DUMP", rt::expr::Capability::kAnyEffect, [](Args a) {
    CallArgs c("NTX_DUMP", a);
    const std::string file = c.Text(0);
    if (!c.ok() || file.empty()) {
      return c.Fail();
    }
    NTX_DUMP(file);
    return Value();
  });
}

}  // namespace

// Registration order: windows, table routines, then the shell's own.
void RegisterProgramFunctions() {
  RegisterWindowFunctions();
  RegisterTableRoutines();
  RegisterShellFunctions();
}

}  // namespace tavix::app
