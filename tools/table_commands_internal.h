// Shared by the table subcommands of tavix-db: argument parsing and opening a table with the
// error message and exit code the tool gives.
#ifndef TAVIX_TOOLS_TABLE_COMMANDS_INTERNAL_H_
#define TAVIX_TOOLS_TABLE_COMMANDS_INTERNAL_H_

#include <CLI/CLI.hpp>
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

// Declares --codepage N on `app`: *page becomes code page N (checked to exist), cp437 until
// then.
void AddCodePageOption(CLI::App& app, const rt::base::CodePage** page);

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
