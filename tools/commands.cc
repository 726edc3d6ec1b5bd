#include "tools/commands.h"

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

struct Command {
  std::string_view name;
  int (*run)(const Args& args);
  std::string_view usage;
};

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
    {"eval", RunEval,
     "eval [--exact-off] [--table FILE [--index F.ntx ...]] [EXPR ...]  evaluate xBase "
     "expressions"},
    {"create", RunCreate,
     "create TABLE NAME:TYPE:LEN[:DEC] ... [--force]   a new table (and memo file)"},
    {"info", RunInfo, "info TABLE                             header, structure and counts"},
    {"export", RunExport, "export TABLE [--codepage N]            every record as CSV (UTF-8)"},
    {"import", RunImport,
     "import TABLE FILE.csv [INDEX...] [--codepage N] [--shared]   append CSV rows by field "
     "name"},
    {"pack", RunPack, "pack TABLE [INDEX...]                  remove the deleted records"},
    {"check", RunCheck, "check TABLE [INDEX ...]                say what is damaged, if anything"},
    {"repair", RunRepair,
     "repair TABLE [INDEX [--key EXPR [--unique]] ...]  fix what can be fixed without guessing"},
    {"index", RunIndex,
     "index TABLE FILE.ntx \"KEY\" [--unique]  build an index over every record"},
    {"reindex", RunReindex, "reindex TABLE INDEX ...                rebuild the indexes"},
    {"keys", RunKeys, "keys INDEX [--table TABLE]             the keys in index order"},
    {"locks", RunLocks,
     "locks TABLE [INDEX ...] [--json]       who holds the table's opens and locks now"},
    {"print", RunPrint,
     "print TABLE [--fields F1,F2] [--order INDEX.ntx] [--where EXPR] [-o FILE]   the ruled "
     "listing as text"},
    {"backup", RunBackup,
     "backup DIR [--to BACKUPDIR]            copy the changed tables and memo files"},
    {"log", RunLog,
     "log DIR [--lines N]                    the stations and the end of their event log"},
    {"stru", RunStru, "stru DIR                               write FILE.DBF and FILE.PRG"},
    {"compare", RunCompare,
     "compare DIR                            the tables against FILE.DBF (0 all match, 1 not)"},
    {"align", RunAlign,
     "align DIR [--dry-run]                  rebuild the tables to the structure in FILE.DBF"},
};

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: tavix-db [--memory-budget SIZE] COMMAND [ARGS...]\n\n"
      "  --memory-budget SIZE   memory for index builds, rebuilds and checks, e.g. 16M\n"
      "                         (default 64M, or TAVIX_MEMORY_BUDGET); past it they sort\n"
      "                         through scratch files\n\ncommands:\n",
      out);
  for (const Command& c : kCommands) {
    if (c.run != nullptr) {
      std::fprintf(out, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
    }
  }
}

}  // namespace

Args WithoutFlag(const Args& args, std::string_view flag, bool* present) {
  Args rest;
  *present = false;
  for (const std::string& a : args) {
    if (a == flag) {
      *present = true;
    } else {
      rest.push_back(a);
    }
  }
  return rest;
}

int Main(int argc, char** argv) {
  std::optional<std::string> budget_option;
  if (argc >= 3 && std::string_view(argv[1]) == "--memory-budget") {
    budget_option = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  std::string_view name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintUsage(stdout);
    return kExitOk;
  }
  if (name == "--version") {
    std::puts("tavix-db 12.0");
    return kExitOk;
  }
  // The site's settings (drive letters, printer ports, the backup directory, the memory
  // budget): a bad one stops every command before it starts.
  rt::os::SiteSettings settings;
  settings.ReadStandardFiles(rt::os::ProcessEnvironment());
  settings.CheckEnvironment(rt::os::ProcessEnvironment());
  if (budget_option) {
    const std::string problem = rt::os::SettingValueProblem("TAVIX_MEMORY_BUDGET", *budget_option);
    if (!problem.empty()) {
      std::fprintf(stderr, "tavix-db: --memory-budget: %s\n", problem.c_str());
      return kExitUsage;
    }
    settings.SetFromCommandLine("TAVIX_MEMORY_BUDGET", *budget_option);
  }
  if (!settings.errors().empty()) {
    for (const rt::os::SettingsError& e : settings.errors()) {
      std::fprintf(stderr, "tavix-db: %s\n", e.Text().c_str());
    }
    return kExitUsage;
  }
  rt::os::InstallSiteSettings(std::move(settings));
  if (const std::optional<std::string> budget = rt::os::SiteSetting("TAVIX_MEMORY_BUDGET")) {
    rt::base::settings().memory_budget =
        rt::base::ParseByteSize(*budget).value_or(rt::base::Settings::kDefaultMemoryBudget);
  }
  for (const Command& c : kCommands) {
    if (c.run != nullptr && c.name == name) {
      try {
        return c.run(Args(argv + 2, argv + argc));
      } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tavix-db %s: out of memory\n", argv[1]);
        return kExitUsage;
      }
    }
  }
  std::fprintf(stderr, "tavix-db: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return kExitUsage;
}

}  // namespace tavix::tools
