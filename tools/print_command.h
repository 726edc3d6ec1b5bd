// tavix-db print: the ruled listing of a table as plain text for scripts: the same grid as
// the program prints (rt/report/listing.h), in one page, without control codes, lines ending
// in LF; box glyphs and texts in UTF-8 when the locale is a UTF-8 one, in cp437 otherwise.
#ifndef TAVIX_TOOLS_PRINT_COMMAND_H_
#define TAVIX_TOOLS_PRINT_COMMAND_H_

#include <ostream>

#include "tools/commands.h"

namespace tavix::tools {

// Evaluation steps a --where expression may take for one record before it is stopped.
inline constexpr int64_t kWhereStepsPerRecord = 100'000;

// print TABLE [--fields F1,F2] [--order INDEX.ntx] [--where EXPR] [-o FILE]: every field (or
// the fields named, in that order) of every record (or those for which EXPR is .T.), in
// record order or in the order of the index; the header names the table without its
// directory. The listing goes to `out`, or replaces FILE
// once complete. Exit code 0; 1 when EXPR fails on a record (its error is named, the budget
// of kWhereStepsPerRecord included); 2 for usage errors, an unknown field, an EXPR that does
// not compile, a table or index that cannot be opened and a write that fails.
int PrintTable(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_PRINT_COMMAND_H_
