// Shared by the table subcommands of tavix-db: argument parsing and opening a table with the
// error message and exit code the tool gives.
#ifndef TAVIX_TOOLS_TABLE_COMMANDS_INTERNAL_H_
#define TAVIX_TOOLS_TABLE_COMMANDS_INTERNAL_H_

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/codepage.h"
#include "rt/rdd/dbf_table.h"
#include "tools/commands.h"

namespace tavix::tools {

struct ToolArgs {
  std::vector<std::string> positional;
  const rt::base::CodePage* page = nullptr;  // --codepage N, cp437 by default
  bool shared = false;                       // --shared
  std::string error;                         // why parsing failed (with a leading "\n")
};

// Splits `args` into `n` positional arguments (at least `n` with `more`) and the options;
// false when they do not fit.
bool ParseToolArgs(const Args& args, size_t n, bool allow_shared, ToolArgs* out, bool more = false);

// Opens a table shared (read-only when `read_only`, else exclusive unless `shared`), or
// writes "tavix-db CMD: <why>" to `err` and returns the exit code of the failure.
int OpenForTool(const char* cmd, const std::string& name, bool read_only,
                std::unique_ptr<rt::rdd::DbfTable>* out, std::ostream& err, bool shared = true);

// "indexes WHAT: A.ntx, B.ntx" for the orders of the current work area, or the index-file
// mask of `table` when it has none.
void IndexesLine(const char* what, const std::string& table, std::ostream& out);

inline std::span<const uint8_t> AsUnsigned(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_TABLE_COMMANDS_INTERNAL_H_
