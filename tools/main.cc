/*
 * Passes the arguments to tools::Main and exits with the code it returns.
 */
#include "tools/commands.h"

int main(int argc, char** argv) { return tavix::tools::Main(argc, argv); }
