// Running the table engine's xBase functions from tavix-db: errors they raise become a
// message and an exit code instead of the program's error window.
#ifndef TAVIX_TOOLS_RUNTIME_GUARD_H_
#define TAVIX_TOOLS_RUNTIME_GUARD_H_

#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "rt/base/codepage.h"
#include "rt/base/error.h"
#include "rt/base/value.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/table_functions.h"
#include "tools/commands.h"

namespace tavix::tools {

struct RuntimeFailure {
  rt::base::ErrorRef error;
};

inline std::string Describe(const RuntimeFailure& f) {
  const rt::base::ErrorObject& e = *f.error;
  std::string text = e.description;
  if (!e.operation.empty()) {
    text += " (" + e.operation + ")";
  }
  if (!e.filename.empty()) {
    text += ": " + e.filename;
  }
  return rt::base::ToUtf8(text, rt::base::Cp437());
}

// Runs `body` with runtime errors thrown as RuntimeFailure and every table closed afterwards;
// returns its exit code, or 2 (1 for damage) after writing "tavix-db CMD: why" to `err`.
template <typename F>
int Guarded(const char* cmd, std::ostream& err, F body) {
  rt::rdd::InstallTableFunctions();
  rt::base::SetErrorBlock(
      rt::base::MakeBlock([](std::span<const rt::base::Value> a) -> rt::base::Value {
        throw RuntimeFailure{std::static_pointer_cast<rt::base::ErrorObject>(a[0].object())};
      }));
  int code;
  try {
    code = body();
  } catch (const RuntimeFailure& f) {
    err << "tavix-db " << cmd << ": " << Describe(f) << "\n";
    code = f.error->gen_code == rt::base::gen::kCorruption ? kExitDamage : kExitUsage;
  }
  try {
    rt::rdd::DBCLOSEALL();
  } catch (const RuntimeFailure&) {
  }
  return code;
}

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_RUNTIME_GUARD_H_
