// tavix-soak: the soak test of shared use (tools/soak.h).
#include <iostream>

#include "tools/soak.h"

int main(int argc, char** argv) {
  return tavix::tools::RunSoak(tavix::tools::Args(argv + 1, argv + argc), std::cout, std::cerr);
}
