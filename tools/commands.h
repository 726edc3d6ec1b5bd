// tavix-db: the command-line companion of TAVIX for people and scripts. Each subcommand is a
// function taking its own arguments (after the subcommand name) and returning the exit code:
// 0 fine, 1 damage found or an expression failed, 2 usage or open error.
#ifndef TAVIX_TOOLS_COMMANDS_H_
#define TAVIX_TOOLS_COMMANDS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::tools {

constexpr int kExitOk = 0;
constexpr int kExitDamage = 1;
constexpr int kExitUsage = 2;

using Args = std::vector<std::string>;

// A subcommand: how `tavix-db --help` lists it (and its own --help and usage errors show it),
// and the function that runs it on the process's standard streams.
struct Command {
  std::string_view name;
  std::string_view synopsis;  // "info TABLE [--json]"
  std::string_view summary;   // one line
  int (*run)(const Args& args);
};

// Every subcommand, in the order the help lists them.
std::span<const Command> Commands();
// The subcommand `name`, or nullptr.
const Command* FindCommand(std::string_view name);

// Entry point of the tavix-db program.
int Main(int argc, char** argv);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_COMMANDS_H_
