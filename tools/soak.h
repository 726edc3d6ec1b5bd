// The soak test of shared use: several processes append, change keys and memos, delete and
// seek on one table with two indexes and a memo field, all at once, for a set time; then the
// table is packed and everything is verified.
//
// Records: WID N(2) (the writer), SEQ N(8) (the writer's sequence number), VER N(6) (changes
// so far), KEY C(12) and MEMO, both derived from (WID, SEQ, VER), so that any record shows
// whether its fields and memo belong together. SOAK1.NTX orders by KEY (keys move on every
// change), SOAK2.NTX by STR(WID,2)+STR(SEQ,8). Each writer keeps to its own records, checks
// every record it locks and every seek it makes, and at the end writes the journal
// JOURNAL.<WID> (one line "SEQ VER DELETED" per record it appended).
//
// The verification, before and after the pack: the table and memo file check clean, both
// indexes check clean against the table, and the records are exactly the journals' (each
// (WID, SEQ) once, VER, KEY and MEMO as the journal says; deleted ones marked, and gone after
// the pack).
#ifndef TAVIX_TOOLS_SOAK_H_
#define TAVIX_TOOLS_SOAK_H_

#include <ostream>

#include "tools/commands.h"

namespace tavix::tools {

// tavix-soak --dir DIR [--processes N] [--seconds S]: the whole test (the writers are this
// program started again with --worker). Exit 0 when everything verified, 1 when not, 2 for a
// usage error.
int RunSoak(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_SOAK_H_
