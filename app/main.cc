// The tavix program: the command line, the terminal, the error handler, then MAIN. Every way
// out goes through the runtime's end, which closes the tables and puts the terminal back.
#include <cstdio>
#include <span>
#include <string>

#include "app/error_handler.h"
#include "app/options.h"
#include "app/program_functions.h"
#include "app/shell.h"
#include "rt/base/lifecycle.h"
#include "rt/rdd/table_functions.h"
#include "rt/term/terminal.h"

namespace app = tavix::app;
namespace base = tavix::rt::base;
namespace rdd = tavix::rt::rdd;
namespace term = tavix::rt::term;

int main(int argc, char** argv) {
  const app::CommandLine cl =
      app::ParseCommandLine(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
  if (cl.help || cl.version) {
    std::fputs((cl.help ? app::UsageText() : app::VersionText()).c_str(), stdout);
    return 0;
  }
  std::string error;
  if (!term::StartTerminal({.mono = cl.mono, .silent = cl.silent, .mouse = true}, &error)) {
    std::fprintf(stderr, "tavix: %s\n", error.c_str());
    return 2;
  }
  app::CloseTablesAtExit();
  rdd::InstallTableFunctions();  // field names and table functions for typed expressions
  app::RegisterProgramFunctions();  // and the program's own routines
  app::ERRORSYS();
  app::RunGuarded([&cl] { app::MAIN(cl.args); });
  base::Quit(base::ErrorLevel());
}
