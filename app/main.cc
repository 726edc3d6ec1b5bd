// The tavix program: the command line, the terminal, the error handler, then MAIN. Every way
// out goes through the runtime's end, which closes the tables and puts the terminal back.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "app/error_handler.h"
#include "app/options.h"
#include "app/program_functions.h"
#include "app/shell.h"
#include "rt/base/codepage.h"
#include "rt/base/lifecycle.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/os/site_settings.h"
#include "rt/rdd/table_functions.h"
#include "rt/term/terminal.h"

namespace app = tavix::app;
namespace base = tavix::rt::base;
namespace os = tavix::rt::os;
namespace rdd = tavix::rt::rdd;
namespace term = tavix::rt::term;

int main(int argc, char** argv) {
  const app::CommandLine cl =
      app::ParseCommandLine(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
  if (cl.help || cl.version) {
    std::fputs((cl.help ? app::UsageText() : app::VersionText()).c_str(), stdout);
    return 0;
  }
  // The site's settings: the files, the environment, then this command line.
  os::SiteSettings settings;
  settings.ReadStandardFiles(os::ProcessEnvironment());
  settings.CheckEnvironment(os::ProcessEnvironment());
  if (cl.mono) {
    settings.SetFromCommandLine("TAVIX_MONO", "yes");
  }
  if (cl.silent) {
    settings.SetFromCommandLine("TAVIX_TONES", "no");
  }
  for (const os::SettingsError& e : settings.errors()) {
    std::fprintf(stderr, "tavix: %s\n", e.Text().c_str());
  }
  if (cl.config) {
    for (const std::string& line : settings.Describe(os::ProcessEnvironment())) {
      std::printf("%s\n", line.c_str());
    }
    return settings.errors().empty() ? 0 : 2;
  }
  if (!settings.errors().empty()) {
    return 2;
  }
  os::InstallSiteSettings(std::move(settings));
  const bool mono = os::SettingFlag(os::SiteSetting("TAVIX_MONO").value_or("no")).value_or(false);
  const bool tones = os::SettingFlag(os::SiteSetting("TAVIX_TONES").value_or("yes")).value_or(true);
  if (const std::optional<std::string> budget = os::SiteSetting("TAVIX_MEMORY_BUDGET")) {
    base::settings().memory_budget =
        base::ParseByteSize(*budget).value_or(base::Settings::kDefaultMemoryBudget);
  }
  if (const std::optional<std::string> page = os::SiteSetting("TAVIX_CODEPAGE")) {
    base::SelectCodePage(base::UPPER(*page));
  }
  std::string error;
  const std::optional<term::GlyphOutput> glyphs =
      term::GlyphSetting(os::SiteSetting("TAVIX_GLYPHS").value_or("auto"));
  if (!term::StartTerminal({.mono = mono, .silent = !tones, .mouse = true, .glyphs = glyphs},
                           &error)) {
    std::fprintf(stderr, "tavix: %s\n", error.c_str());
    return 2;
  }
  app::CloseTablesAtExit();
  rdd::InstallTableFunctions();     // field names and table functions for typed expressions
  app::RegisterProgramFunctions();  // and the program's own routines
  app::ERRORSYS();
  app::RunGuarded([&cl] { app::MAIN(cl.args); });
  base::Quit(base::ErrorLevel());
}
