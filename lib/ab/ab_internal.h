// Shared by the two array browses: the row source over a list and the movement keys.
#ifndef TAVIX_LIB_AB_AB_INTERNAL_H_
#define TAVIX_LIB_AB_AB_INTERNAL_H_

#include <functional>

#include "rt/ui/browse.h"

namespace tavix::lib::ab::internal {

// Installs the grid's go-top, go-bottom and skip evaluators over rows 1..count(), moving the
// row number that `current` gives access to. A skip stops at the first and the last row and
// reports the rows really moved.
void AttachRows(rt::ui::TBrowse& grid, std::function<int&()> current, std::function<int()> count);

// Applies a movement key (Down, Up, PgDn, PgUp, Ctrl-PgUp, Ctrl-PgDn, Right, Left, Home, End,
// Ctrl-Left, Ctrl-Right, Ctrl-Home, Ctrl-End); false for any other key.
bool MovementKey(rt::ui::TBrowse& grid, int key);

}  // namespace tavix::lib::ab::internal

#endif  // TAVIX_LIB_AB_AB_INTERNAL_H_
