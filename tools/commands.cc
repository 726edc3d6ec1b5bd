#include "tools/commands.h"

#include <cstdio>
#include <string_view>

#include "tools/eval_command.h"


namespace tavix::tools {

namespace {

struct Command {
  std::string_view name;
  int (*run)(const Args& args);
  std::string_view usage;
};

// The subcommands, in the order the help lists them.
constexpr Command kCommands[] = {
    {"eval", RunEval, "eval [--exact-off] [--table FILE] [EXPR ...]  evaluate xBase expressions"},
};

void PrintUsage(std::FILE* out) {
  std::fputs("usage: tavix-db COMMAND [ARGS...]\n\ncommands:\n", out);
  for (const Command& c : kCommands) {
    if (c.run != nullptr) {
      std::fprintf(out, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
    }
  }
}

}  // namespace

int Main(int argc, char** argv) {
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
  for (const Command& c : kCommands) {
    if (c.run != nullptr && c.name == name) {
      return c.run(Args(argv + 2, argv + argc));
    }
  }
  std::fprintf(stderr, "tavix-db: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return kExitUsage;
}

}  // namespace tavix::tools
