// tavix-db eval: evaluates xBase expressions with the program's start-up settings and
// prints one line per expression: the type letter, a TAB and the value's canonical text, or
// "ERR", general code, subsystem, subcode and description separated by TABs.
#ifndef TAVIX_TOOLS_EVAL_COMMAND_H_
#define TAVIX_TOOLS_EVAL_COMMAND_H_

#include <string>
#include <vector>

#include "rt/base/error.h"
#include "rt/base/value.h"
#include "tools/commands.h"

namespace tavix::tools {

// tavix-db eval [--exact-off] [--table FILE [--index F.ntx ...]] [EXPR ...]: one
// expression per argument, or one per line of standard input when none is given, run in
// order on the same open table (indexes attached in the order given, the last controlling). Exit
// code 0 when every expression was evaluated, 1 when any failed, 2 on a usage error.
int RunEval(const Args& args);

// The settings the program establishes at start that expressions depend on: date format
// dd-mm-yyyy with century, epoch 1930, 9 decimals, SET EXACT as given.
void UseStartupSettings(bool exact);

// What a runtime error raised while evaluating becomes once ThrowRuntimeErrors is in force.
struct EvalFailure {
  rt::base::ErrorRef error;
};
// Installs an error block that throws EvalFailure for every runtime error.
void ThrowRuntimeErrors();

// Opens `file` shared and read-only in area 1 with the index files `indexes` attached (the
// last one controlling, the table at its top) and installs the table functions, so that
// field names and RECNO() and the like see its first record. On failure writes
// "tavix-db CMD: cannot open ..." to stderr and returns false. Needs ThrowRuntimeErrors.
bool OpenTableForExpressions(const char* cmd, const std::string& file,
                             const std::vector<std::string>& indexes);

// The canonical text of a value: a text in double quotes with bytes below 32 as \xNN and
// bytes from 128 up converted from cp437 to UTF-8; a number as STR without width; a date as
// DTOS; .T./.F.; lists as {a,b}; NIL; BLOCK.
std::string CanonicalText(const rt::base::Value& v);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_EVAL_COMMAND_H_
