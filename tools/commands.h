// tavix-db: the command-line companion of TAVIX for people and scripts. Each subcommand is a
// function taking its own arguments (after the subcommand name) and returning the exit code:
// 0 fine, 1 damage found or an expression failed, 2 usage or open error.
#ifndef TAVIX_TOOLS_COMMANDS_H_
#define TAVIX_TOOLS_COMMANDS_H_

#include <string>
#include <string_view>
#include <vector>

namespace tavix::tools {

constexpr int kExitOk = 0;
constexpr int kExitDamage = 1;
constexpr int kExitUsage = 2;

using Args = std::vector<std::string>;

// `args` without every `flag` among them; *present tells whether there was one.
Args WithoutFlag(const Args& args, std::string_view flag, bool* present);

// Entry point of the tavix-db program.
int Main(int argc, char** argv);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_COMMANDS_H_
