/*
 * Dispatches the tavix-db command line. Main parses only the global options up to the first other
 * word, looks that word up in kCommands, and loads and checks the site settings. It then applies
 * the memory budget and calls the subcommand with the remaining arguments. Each RunX adapter binds
 * one subcommand to standard output and error, so the table can hold plain functions. FindCommand
 * exposes the same table to the per-command help, which looks up synopses and summaries by name.
 * Usage problems, bad settings and out-of-memory all end with kExitUsage.
 */
#include "tools/commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rt/base/settings.h"
#include "rt/os/site_settings.h"
#include "tools/backup_command.h"
#include "tools/dict_commands.h"
#include "tools/eval_command.h"
#include "tools/index_commands.h"
#include "tools/locks_command.h"
#include "tools/log_command.h"
#include "tools/print_command.h"
#include "tools/repair_command.h"
#include "tools/table_commands.h"

namespace tavix::tools {

namespace {

// Each adapter only fixes the streams; the subcommand does its own argument parsing.
int RunCreate(const Args& args) { return CreateTable(args, std::cout, std::cerr); }
int RunInfo(const Args& args) { return TableInfo(args, std::cout, std::cerr); }
int RunExport(const Args& args) { return ExportTable(args, std::cout, std::cerr); }
int RunImport(const Args& args) { return ImportTable(args, std::cout, std::cerr); }
int RunPack(const Args& args) { return PackTable(args, std::cout, std::cerr); }
int RunCheck(const Args& args) { return CheckTable(args, std::cout, std::cerr); }
int RunIndex(const Args& args) { return BuildIndex(args, std::cout, std::cerr); }
int RunReindex(const Args& args) { return ReindexTable(args, std::cout, std::cerr); }
int RunKeys(const Args& args) { return ListKeys(args, std::cout, std::cerr); }
int RunRepair(const Args& args) { return RepairTable(args, std::cout, std::cerr); }
int RunPrint(const Args& args) { return PrintTable(args, std::cout, std::cerr); }
int RunBackup(const Args& args) { return BackupDirectory(args, std::cout, std::cerr); }
int RunLog(const Args& args) { return ShowStationLog(args, std::cout, std::cerr); }
int RunStru(const Args& args) { return StructureCommand(args, std::cout, std::cerr); }
int RunCompare(const Args& args) { return CompareCommand(args, std::cout, std::cerr); }
int RunAlign(const Args& args) { return AlignCommand(args, std::cout, std::cerr); }
int RunLocks(const Args& args) { return ListLocks(args, std::cout, std::cerr); }

// The subcommands, in the order the help lists them.
constexpr Command kCommands[] = {
    {"eval", "eval [--exact-off] [--table FILE [--index F.ntx ...]] [EXPR ...]",
     "evaluate xBase expressions", RunEval},
    {"create", "create TABLE NAME:TYPE:LEN[:DEC] ... [--force]", "a new table (and memo file)",
     RunCreate},
    {"info", "info TABLE [--json]", "header, structure and counts", RunInfo},
    {"export", "export TABLE [--codepage N]", "every record as CSV (UTF-8)", RunExport},
    {"import", "import TABLE FILE.csv [INDEX...] [--codepage N] [--shared]",
     "append CSV rows by field name", RunImport},
    {"pack", "pack TABLE [INDEX...]", "remove the deleted records", RunPack},
    {"check", "check TABLE [INDEX ...] [--json]", "say what is damaged, if anything", RunCheck},
    {"repair", "repair TABLE [INDEX [--key EXPR [--unique]] ...]",
     "fix what can be fixed without guessing", RunRepair},
    {"index", "index TABLE FILE.ntx \"KEY\" [--unique]", "build an index over every record",
     RunIndex},
    {"reindex", "reindex TABLE INDEX ...", "rebuild the indexes", RunReindex},
    {"keys", "keys INDEX [--table TABLE] [--json]", "the keys in index order", RunKeys},
    {"locks", "locks TABLE [INDEX ...] [--json]", "who holds the table's opens and locks now",
     RunLocks},
    {"print", "print TABLE [--fields F1,F2] [--order INDEX.ntx] [--where EXPR] [-o FILE]",
     "the ruled listing as text", RunPrint},
    {"backup", "backup DIR [--to BACKUPDIR]", "copy the changed tables and memo files", RunBackup},
    {"log", "log DIR [--lines N]", "the stations and the end of their event log", RunLog},
    {"stru", "stru DIR", "write FILE.DBF and FILE.PRG", RunStru},
    {"compare", "compare DIR", "the tables against FILE.DBF (0 all match, 1 not)", RunCompare},
    {"align", "align DIR [--dry-run]", "rebuild the tables to the structure in FILE.DBF", RunAlign},
};

// One line per subcommand: the synopsis, then the summary in a column.
void PrintUsage(std::ostream& out) {
  out << "usage: tavix-db [--memory-budget SIZE] COMMAND [ARGS...]\n"
         "       tavix-db COMMAND --help   the command's arguments and options\n\n"
         "  --memory-budget SIZE   memory for index builds, rebuilds and checks, e.g. 16M\n"
         "                         (default 64M, or TAVIX_MEMORY_BUDGET); past it they sort\n"
         "                         through scratch files\n"
         "  --help, -h             this help\n"
         "  --version              the version\n\ncommands:\n";
  // A synopsis shorter than 40 characters is padded so that summaries start at column 42
  // (two-space indent plus 40); longer ones get two spaces. For example, "pack TABLE [INDEX...]"
  // is 21 characters and gets 19 spaces.
  constexpr size_t kSummaryColumn = 40;
  for (const Command& c : kCommands) {
    const std::string_view synopsis = c.synopsis;
    out << "  " << synopsis
        << std::string(synopsis.size() < kSummaryColumn ? kSummaryColumn - synopsis.size() : 2, ' ')
        << c.summary << "\n";
  }
}

}  // namespace

std::span<const Command> Commands() { return kCommands; }

// This is a linear scan and returns nullptr for an unknown name, which callers use to report it.
const Command* FindCommand(std::string_view name) {
  for (const Command& c : kCommands) {
    if (c.name == name) {
      return &c;
    }
  }
  return nullptr;
}

int Main(int argc, char** argv) {
  // The global options, up to the subcommand's name; the name and everything after it are the
  // subcommand's.
  CLI::App app;
  // With no arguments this removes CLI11's built-in help, so -h and --help become ordinary flags
  // below and the custom listing is printed instead.
  app.set_help_flag();
  // Parsing stops at the first argument that is not a global option, and everything from there on
  // stays in remaining(). This is how "tavix-db info --help" reaches the subcommand.
  app.prefix_command();
  bool help = false;
  bool version = false;
  std::string budget;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  // The option is kept so that count() can tell whether --memory-budget was given at all.
  const CLI::Option* budget_option = app.add_option("--memory-budget", budget);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::cerr << "tavix-db: " << e.what() << "\n";
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  const Args rest = app.remaining();
  // Help and version are checked before the command name, so "tavix-db --help info" prints the
  // global listing.
  if (help) {
    PrintUsage(std::cout);
    return kExitOk;
  }
  if (version) {
    std::cout << "tavix-db 12.0\n";
    return kExitOk;
  }
  if (rest.empty()) {
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  const std::string& name = rest[0];
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    // An argument not taken as a global option also ends up first, so a leading "-" is reported as
    // an option and not as a command.
    std::cerr << "tavix-db: " << (name.starts_with("-") ? "unknown option '" : "unknown command '")
              << name << "'\n";
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  // The site's settings (drive letters, printer ports, the backup directory, the memory
  // budget): a bad one stops every command before it starts.
  rt::os::SiteSettings settings;
  // Order matters: the standard files are read first, then the environment, then the command line
  // below, which is applied last.
  settings.ReadStandardFiles(rt::os::ProcessEnvironment());
  settings.CheckEnvironment(rt::os::ProcessEnvironment());
  if (budget_option->count() > 0) {
    // The value is checked here so that the message names --memory-budget instead of the setting.
    const std::string problem = rt::os::SettingValueProblem("TAVIX_MEMORY_BUDGET", budget);
    if (!problem.empty()) {
      std::cerr << "tavix-db: --memory-budget: " << problem << "\n";
      return kExitUsage;
    }
    settings.SetFromCommandLine("TAVIX_MEMORY_BUDGET", budget);
  }
  // Every settings error is printed before exiting, not just the first.
  if (!settings.errors().empty()) {
    for (const rt::os::SettingsError& e : settings.errors()) {
      std::cerr << "tavix-db: " << e.Text() << "\n";
    }
    return kExitUsage;
  }
  // The settings are installed before being read back, so SiteSetting returns the budget from
  // whichever source set it.
  rt::os::InstallSiteSettings(std::move(settings));
  if (const std::optional<std::string> site = rt::os::SiteSetting("TAVIX_MEMORY_BUDGET")) {
    // A value that does not parse falls back to the default budget and does not stop the command.
    rt::base::settings().memory_budget =
        rt::base::ParseByteSize(*site).value_or(rt::base::Settings::kDefaultMemoryBudget);
  }
  try {
    // bad_alloc is caught only around the subcommand's run, and it exits with kExitUsage after
    // naming the command.
    return command->run(Args(rest.begin() + 1, rest.end()));
  } catch (const std::bad_alloc&) {
    std::cerr << "tavix-db " << name << ": out of memory\n";
    return kExitUsage;
  }
}

}  // namespace tavix::tools
