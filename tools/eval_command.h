// tavix-db eval: evaluates xBase expressions with the program's start-up settings and
// prints one line per expression: the type letter, a TAB and the value's canonical text, or
// "ERR", general code, subsystem, subcode and description separated by TABs.
#ifndef TAVIX_TOOLS_EVAL_COMMAND_H_
#define TAVIX_TOOLS_EVAL_COMMAND_H_

#include <string>

#include "rt/base/value.h"
#include "tools/commands.h"

namespace tavix::tools {

// tavix-db eval [--exact-off] [--table FILE [--index F.ntx ...]] [EXPR ...]: one
// expression per argument, or one per line of standard input when none is given, run in
// order on the same open table (indexes attached in the order given, the last controlling). Exit code 0 when every expression was
// evaluated, 1 when any failed, 2 on a usage error.
int RunEval(const Args& args);

// The canonical text of a value: a text in double quotes with bytes below 32 as \xNN and
// bytes from 128 up converted from cp437 to UTF-8; a number as STR without width; a date as
// DTOS; .T./.F.; lists as {a,b}; NIL; BLOCK.
std::string CanonicalText(const rt::base::Value& v);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_EVAL_COMMAND_H_
