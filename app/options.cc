/*
 * Turns the command-line words into the flags and word list of CommandLine, and supplies the fixed
 * --help and --version texts. Nothing is read from the environment or files here.
 */
#include "app/options.h"

#include <string_view>

namespace tavix::app {

// Words are matched exactly, and a repeated option only sets its flag again. A null pointer counts
// as an empty word, which becomes an argument. Any other word starting with "-", a lone "-"
// included, is dropped: {"--bogus", "-x", "uno"} gives args {"uno"}.
CommandLine ParseCommandLine(std::span<const char* const> argv) {
  CommandLine cl;
  for (const char* arg : argv) {
    const std::string_view a = arg != nullptr ? arg : "";
    if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (a == "--mono") {
      cl.mono = true;
    } else if (a == "--silent") {
      cl.silent = true;
    } else if (a == "--config") {
      cl.config = true;
    } else if (!a.starts_with("-")) {
      cl.args.emplace_back(a);
    }
  }
  return cl;
}

// Each line ends in a line feed; the first line is the one options_test checks as the prefix.
std::string UsageText() {
  return "usage: tavix [STRU] [--mono] [--silent] [--config] [--help] [--version]\n"
         "  (no argument)  the menu: inspect and maintain the tables of this directory\n"
         "  STRU           build FILE.DBF and FILE.PRG from the tables here, then end\n"
         "  --mono         monochrome, also on a colour terminal\n"
         "  --silent       no tones\n"
         "  --config       the settings in force (files, environment, options) and end\n"
         "  --help         this text\n"
         "  --version      the program's version\n"
         "Settings: /etc/tavix.conf, then $XDG_CONFIG_HOME/tavix/config (~/.config/tavix/config),\n"
         "then the environment (TAVIX_DRIVE_X, TAVIX_LPT1, TAVIX_BACKUP ...), then the options.\n"
         "Exit code: 0, 1 after a fatal error, 2 when the terminal or the settings are wrong.\n";
}

std::string VersionText() { return "TAVIX 12.0\n"; }

}  // namespace tavix::app
