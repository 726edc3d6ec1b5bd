// The command line of the program: tavix [STRU] [--mono] [--silent] [--config] [--help]
// [--version].
// Words starting with "-" are options (unknown ones are ignored); the other words go to MAIN,
// which looks at the first one only. Pure: nothing is read or written here.
#ifndef TAVIX_APP_OPTIONS_H_
#define TAVIX_APP_OPTIONS_H_

#include <span>
#include <string>
#include <vector>

namespace tavix::app {

struct CommandLine {
  bool help = false;              // print the usage and end
  bool version = false;           // print the version and end
  bool mono = false;              // monochrome even on a colour terminal
  bool silent = false;            // no tones
  bool config = false;            // print the settings in force and where each came from
  std::vector<std::string> args;  // the words that are not options, in order
};

// `argv` without the program's name.
CommandLine ParseCommandLine(std::span<const char* const> argv);

// The texts of --help and --version, each ending in a line feed.
std::string UsageText();
std::string VersionText();

}  // namespace tavix::app

#endif  // TAVIX_APP_OPTIONS_H_
