// The tavix program.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("TAVIX 12.0");
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::puts("usage: tavix [STRU] [--mono] [--help] [--version]");
      return 0;
    }
  }
  std::fputs("tavix: the interactive shell is not built yet\n", stderr);
  return 1;
}
