// The row source of the array browses and their movement keys.
#include <algorithm>
#include <utility>

#include "lib/ab/ab_internal.h"
#include "rt/base/value.h"
#include "rt/term/keys.h"

namespace tavix::lib::ab::internal {

namespace base = rt::base;
namespace key = rt::term::key;
using base::Value;

// The grid's go-top, go-bottom and skip blocks all act on the caller's row counter. `current`
// returns a reference, so the blocks write straight into the caller's state and no copy is kept
// here.
void AttachRows(rt::ui::TBrowse& grid, std::function<int&()> current, std::function<int()> count) {
  grid.set_go_top_block(base::MakeBlock([current](std::span<const Value>) {
    current() = 1;
    return Value();
  }));
  grid.set_go_bottom_block(base::MakeBlock([current, count](std::span<const Value>) {
    current() = count();
    return Value();
  }));
  grid.set_skip_block(base::MakeBlock([current, count](std::span<const Value> args) {
    // A missing or non-numeric argument counts as a skip of 0.
    const int n =
        !args.empty() && args[0].IsNumber() ? static_cast<int>(args[0].number().AsDouble()) : 0;
    int& row = current();
    const int from = row;
    // The row is clamped to 1..count and the distance actually moved is returned. For example,
    // from row 2 of 3, a skip of +5 gives row 3 and returns 1; a skip of -5 gives row 1 and
    // returns -1.
    row = n > 0 ? std::min(count(), row + n) : std::max(1, row + n);
    return Value::Int(row - from);
  }));
}

// Returns true when the key was a grid movement, letting the callers' loops repaint and read the
// next key; any other key is left to the caller.
bool MovementKey(rt::ui::TBrowse& grid, int k) {
  switch (k) {
    case key::kDown:
      grid.Down();
      return true;
    case key::kUp:
      grid.Up();
      return true;
    case key::kPgDn:
      grid.PageDown();
      return true;
    case key::kPgUp:
      grid.PageUp();
      return true;
    case key::kCtrlPgUp:
      grid.GoTop();
      return true;
    case key::kCtrlPgDn:
      grid.GoBottom();
      return true;
    case key::kRight:
      grid.Right();
      return true;
    case key::kLeft:
      grid.Left();
      return true;
    case key::kHome:
      grid.Home();
      return true;
    case key::kEnd:
      grid.End();
      return true;
    case key::kCtrlLeft:
      grid.PanLeft();
      return true;
    case key::kCtrlRight:
      grid.PanRight();
      return true;
    case key::kCtrlHome:
      grid.PanHome();
      return true;
    case key::kCtrlEnd:
      grid.PanEnd();
      return true;
    default:
      return false;
  }
}

}  // namespace tavix::lib::ab::internal
