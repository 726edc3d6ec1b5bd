// The structure dictionary from the command line, for scripts and nightly checks: write
// FILE.DBF and FILE.PRG for a directory, compare its tables with FILE.DBF, and align them to
// it. Each works on the directory DIR as the program works on the one it starts in.
#ifndef TAVIX_TOOLS_DICT_COMMANDS_H_
#define TAVIX_TOOLS_DICT_COMMANDS_H_

#include <ostream>

#include "tools/commands.h"

namespace tavix::tools {

// stru DIR: FILE.DBF and FILE.PRG of the tables of DIR, written together, no questions.
int StructureCommand(const Args& args, std::ostream& out, std::ostream& err);

// compare DIR: the difference lines of every table named in FILE.DBF; 0 when all match, 1
// when any differs, 2 on usage or open errors.
int CompareCommand(const Args& args, std::ostream& out, std::ostream& err);

// align DIR [--dry-run]: every table named in FILE.DBF brought to its recorded structure,
// one line per table; 0 when every table matches afterwards, 1 when one was left as it was,
// 2 on usage errors or when FILE.DBF cannot be read.
int AlignCommand(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_DICT_COMMANDS_H_
