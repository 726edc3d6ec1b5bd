// How a table browse moves the table: one record at a time in the browse's own order (the
// controlling order is left as it is), stopping at either end and at the edges of the scope.
// The grid calls these through the evaluators TBMAKE installs.
#ifndef TAVIX_LIB_TB_SKIP_H_
#define TAVIX_LIB_TB_SKIP_H_

#include <cstdint>

#include "rt/base/value.h"
#include "rt/ui/browse.h"

namespace tavix::lib::tb {

// Whether the current record lies in the browse's scope (always, with the scope off). With a
// single key evaluator K, value V and no upper bound: K(V) == K(); with an upper bound U:
// K(V) <= K() <= K(U). With lists of evaluators and values the parts are compared one by one
// (no upper bound) or joined into one text each (with an upper bound).
bool InScope(rt::ui::TBrowse& browse);

// Skips up to `n` records in the browse's order and returns how many it moved (negative
// backwards). It stops on the last (first) record in front of the end of file, the beginning of
// file or the first record outside the scope. From outside the scope it moves to the phantom
// record (n > 0) or asks the grid to go to its bottom (n < 0), reporting 0. An empty table and
// n = 0 re-read the current record and report 0.
int64_t FILTSKIPPER(int64_t n, rt::ui::TBrowse& browse);

// Positions the table on the first / last record of the browse: of the browse's order with the
// scope off; with it on, by seeking the scope's start (the key of the upper bound's successor,
// then one back). A browse with nothing to show leaves the table on the phantom record with
// the grid's hit-top and hit-bottom set.
void TBTOP(rt::ui::TBrowse& browse);
void TBBOTTOM(rt::ui::TBrowse& browse);

// The value right after `v` in key order: text with its last character's code plus one ("" gives
// CHR(1)); a whole number plus 1, a number with d decimals plus 10^-d (2.5 gives 2.6, 1.25 gives
// 1.26); a date the next day; .F. gives .T.; anything else (.T. included) NIL.
rt::base::Value SUCCESSIVA(const rt::base::Value& v);

}  // namespace tavix::lib::tb

#endif  // TAVIX_LIB_TB_SKIP_H_
