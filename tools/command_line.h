// The command line of one tavix-db subcommand, parsed with CLI11. Each subcommand declares its
// positionals and options on a CLI::App named after it (CLI::App app{"", "info"}) and hands it
// to ParseCommand, which gives `--help` and usage errors the same shape everywhere:
//   tavix-db info --help   the usage line, the summary, the arguments and options; exit 0
//   tavix-db info          "tavix-db info: <why>" and the usage line on standard error; exit 2
#ifndef TAVIX_TOOLS_COMMAND_LINE_H_
#define TAVIX_TOOLS_COMMAND_LINE_H_

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string_view>

#include "tools/commands.h"

namespace tavix::tools {

// Parses `args` (after the subcommand's name) into what `app` declares. nullopt when the
// command should go on; else the exit code to end with, after the help went to `out` (0) or
// the usage error to `err` (2).
std::optional<int> ParseCommand(CLI::App& app, const Args& args, std::ostream& out,
                                std::ostream& err);

// A usage error found after parsing (a value that does not fit, options in the wrong place):
// "tavix-db NAME: why" and the usage line on `err`; returns 2.
int UsageError(const CLI::App& app, std::string_view why, std::ostream& err);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_COMMAND_LINE_H_
