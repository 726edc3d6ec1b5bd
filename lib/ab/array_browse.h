// Browses over a list of rows held in memory: the chooser AB_BROWSE (pick one row with Enter)
// and the editable ArrayBrowse (every cell edited in place, with caller keys as in the table
// browse). Both are grids (rt/ui TBrowse); an ArrayBrowse is the grid built by ABMAKE, whose
// cargo holds its ArrayBrowse record. Rows are a list of lists; all rows have at least as many
// elements as the first. Single-threaded.
#ifndef TAVIX_LIB_AB_ARRAY_BROWSE_H_
#define TAVIX_LIB_AB_ARRAY_BROWSE_H_

#include <optional>
#include <string>
#include <vector>

#include "lib/tb/browse.h"
#include "lib/win/window.h"
#include "rt/base/value.h"
#include "rt/ui/browse.h"

namespace tavix::lib::ab {

// The record in an ArrayBrowse grid's cargo.
struct ArrayBrowse {
  int current = 1;                            // current row number, 1-based
  rt::base::ListRef rows{};                   // the caller's list: edits write into it
  std::optional<win::WindowRecord> window{};  // the window around the grid; none after ABCLOSE
};

// The display width of a value: texts, memos and lists their length, numbers the length of
// their STR form, logicals 1, dates 10, NIL 3, anything else 0.
int DATALEN(const rt::base::Value& v);

// The chooser: a framed window over top..bottom x left..right (footer "Enter=Seleziona",
// shadow as asked) holding one column per display evaluator (evaluator i gets a row and gives
// the value of column i; heading i; width i when widths are given). Movement keys move; Enter
// returns the highlighted row's number, Esc 0; other keys are ignored. The screen is restored.
int AB_BROWSE(int top, int left, int bottom, int right, const rt::base::ListRef& rows,
              const std::vector<std::string>& headings,
              const std::vector<rt::base::Value>& evaluators, const std::vector<int>& widths = {},
              bool shadow = true);

// A display evaluator for AB_BROWSE: element `index` (0-based) of the row it is given, NIL when
// the row is not a list or has no such element.
rt::base::Value RowElement(size_t index);

// Builds an ArrayBrowse over `rows` (one column per element of the first row, as wide as its
// heading or its widest value, whichever is more) at top..bottom x left..right and opens the
// window around it (title `title`). The caller may set the grid's freeze before ABACTIVATE.
rt::ui::TBrowseRef ABMAKE(const rt::base::ListRef& rows, const std::vector<std::string>& headings,
                          const std::string& title, int top = 5, int left = 10, int bottom = 20,
                          int right = 70);

// The record of a grid built by ABMAKE. REQUIRES: the grid came from ABMAKE.
ArrayBrowse& ArrayRecord(rt::ui::TBrowse& browse);

// Runs the browse: caller keys first (an action returning true repaints every row), movement
// keys, Enter edits the cell, Del or a character 33..254 starts an edit with that key, F10
// ends, Esc ends. The footer reads "F10=Exit " + the caller labels meanwhile; the window is
// closed at the end. Returns the current row number, 0 after Esc.
int ABACTIVATE(rt::ui::TBrowse& browse, const std::vector<tb::KeyCommand>& keys);

// Closes the window (when there is one) and forgets it. Returns the browse.
rt::ui::TBrowse& ABCLOSE(rt::ui::TBrowse& browse);

// The rows list (the caller's, with the edits).
rt::base::ListRef ABARRAY(rt::ui::TBrowse& browse);

// The current row, or its element `column` (1-based; NIL outside the row).
rt::base::Value ABELEMENTO(rt::ui::TBrowse& browse, std::optional<int> column = std::nullopt);

}  // namespace tavix::lib::ab

#endif  // TAVIX_LIB_AB_ARRAY_BROWSE_H_
