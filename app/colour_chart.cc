// The colour chart.
#include "app/colour_chart.h"

#include <string>
#include <string_view>

#include "lib/win/output.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/number_format.h"
#include "rt/base/value.h"

namespace tavix::app {

namespace base = rt::base;
namespace win = lib::win;

namespace {

// Fifteen colour strings in colour-number order; each is both the printed label and the attribute
// of its own line.
constexpr std::string_view kColours[] = {"B/N",   "G/N",  "BG/N",  "R/N",   "RB/N",
                                         "GR/N",  "W/N",  "N+/N",  "B+/N",  "G+/N",
                                         "BG+/N", "R+/N", "RB+/N", "GR+/N", "W+/N"};

}  // namespace

void COLORI() {
  base::CallFrame frame("COLORI", __LINE__);
  win::WindowRecord w = win::WINOPEN(2, 20, 18, 37, {.title = "COLORI"});
  int row = 1;
  for (std::string_view colour : kColours) {
    // The row number is right-aligned in ten columns, then comes the colour string plus two
    // spaces; for example, row 11 gives "        11 BG+/N  ".
    const std::string line =
        base::STR(base::Number::Int(row), 10) + " " + std::string(colour) + "  ";
    // Writing at (row, 1) with the colour string as attribute puts each line on its own window
    // row, in its colour.
    win::WINSAY(w, row, 1, base::Value(line), colour);
    ++row;
  }
  win::WINPAUSA(w);
  win::WINCLOSE(w);
}

}  // namespace tavix::app
