// The table browse: a grid (rt/ui TBrowse) over the records of the current work area, moving
// in its own index order without touching the table's controlling order, optionally limited
// to a key range (the scope), with tags and a caller hook. A table browse is the grid built
// by TBMAKE: its cargo holds the TableBrowse record and each column's cargo its ColumnInfo.
// The key loop is in activate.h, the cell editor in doget.h, the movement in skip.h.
// Single-threaded.
#ifndef TAVIX_LIB_TB_BROWSE_H_
#define TAVIX_LIB_TB_BROWSE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/tb/skip.h"  // TBTOP, TBBOTTOM: callers position the browse with them
#include "lib/win/window.h"
#include "rt/base/value.h"
#include "rt/ui/browse.h"

namespace tavix::lib::tb {

// The separators a browse draws when its caller gives none (cp437 ┬─, │, ┴─).
inline constexpr std::string_view kHeadSep = "\xC2\xC4";
inline constexpr std::string_view kColSep = "\xB3";
inline constexpr std::string_view kFootSep = "\xC1\xC4";

// The description of one column given to TBMAKE.
struct ColumnSpec {
  std::string heading{};
  std::string footing{};
  // An evaluator returning the cell value, or the name of a field (text). A read-only column
  // may give any expression text here.
  rt::base::Value data{};
  std::string alias{};  // the work area that holds the field
  bool editable = false;
  std::string picture{};  // display and edit; "" none
  // Given the cell value, returns the list {std, sel} of colour numbers to use; NIL: none.
  rt::base::Value colour{};
  rt::base::Value pre_edit{};  // evaluator run before an edit may start (gets the Get); NIL
  rt::base::Value validate{};  // evaluator that must accept an edit (gets the Get); NIL
  // Confirm setting during an edit of this column (true: a full field is left only with
  // Enter); nullopt keeps the current setting.
  std::optional<bool> confirm{};
};

// What each grid column carries (its cargo), filled from its ColumnSpec.
struct ColumnInfo {
  rt::base::Value pre_edit{};
  rt::base::Value validate{};
  std::string picture{};
  std::string alias{};
  bool editable = false;
  rt::base::Value colour{};
  rt::base::Value data{};  // the ColumnSpec's data as given: it names the edited variable
  std::optional<bool> confirm{};
};

// The browse record held in the grid's cargo, its slots in order.
struct TableBrowse {
  rt::base::Value skipper{};      // evaluator {|n, order| SKIPIN(n, order)}; not read here
  rt::base::Value scope_key{};    // key evaluator or list of them (one per key part)
  rt::base::Value scope_value{};  // scope value / list of part values; lower bound with an upper
  // Seek evaluator: called with a key value, the browse's order and a soft-seek flag.
  rt::base::Value seek{};
  rt::base::Value order{};  // the order the browse moves in (name or number)
  rt::base::Value spare6{};
  rt::base::Value spare7{};
  bool scope = false;  // scope switched on
  win::WindowRecord window{};
  bool spare10 = false;
  bool editable = true;
  rt::base::Value udf{};          // hook run after a handled key (no arguments)
  rt::base::Value scope_upper{};  // upper bound (value or list of part values); NIL: none
  bool multi_tag = false;         // tagging switched on
  std::vector<int64_t> tags{};    // tagged record numbers, at most kMaxTags
  double auto_refresh = 0;        // repaint period in seconds; 0: none
};

inline constexpr size_t kMaxTags = 30;

// One extra key of a browse loop: its code, the action run with the browse (the grid), and
// the label shown in the footer and the help screen. The action's result steers the loop:
// NIL stops it, true repaints every row, anything else repaints the current row.
struct KeyCommand {
  int key = 0;
  std::function<rt::base::Value(rt::ui::TBrowse&)> action{};
  std::string label{};
};

// The default colour string of a table browse.
inline constexpr std::string_view kBrowseColours = "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG,W/R,W/R+";

// Where and how TBMAKE draws the grid; what is left out takes the default.
struct TbMakeOptions {
  // The rectangle, within the window; default the window's interior (inside the frame when it
  // has one).
  std::optional<int> top;
  std::optional<int> left;
  std::optional<int> bottom;
  std::optional<int> right;
  std::optional<std::string> colours;   // default kBrowseColours
  std::vector<std::string> separators;  // heading, column, footing: all three, or the defaults
};

// Builds the browse over `window`: the rectangle is kept within the window; separators default
// to "┬─", "│", "┴─". Editable columns get a get/set evaluator on the field named by their data
// in the area of their alias and colour pairs 5/6; read-only ones evaluate their data (an
// evaluator, or an expression text) and use pairs 1/2. A text column with an "S" picture is as
// wide as its heading, footing or formatted value, whichever is longest. The browse moves in
// the controlling order of this moment, with scope, tags and periodic repaint off. The grid's
// movement evaluators are FILTSKIPPER, TBTOP and TBBOTTOM. A data text that does not compile is
// raised as a syntax error.
rt::ui::TBrowseRef TBMAKE(const std::vector<ColumnSpec>& columns, const win::WindowRecord& window,
                          const TbMakeOptions& options = {});

// The browse record of a grid built by TBMAKE. REQUIRES: the grid came from TBMAKE.
TableBrowse& BrowseRecord(rt::ui::TBrowse& browse);
// The ColumnInfo of column `pos` (1-based), or nullptr for a column without one.
ColumnInfo* ColumnInfoOf(rt::ui::TBrowse& browse, int pos);

// Accessors: each returns the slot's value before the call and replaces it only with a
// value of the right kind. TBORDER ignores an empty order (NIL, 0 or "").
rt::base::Value TBORDER(rt::ui::TBrowse& browse, const rt::base::Value& order = {});
rt::base::Value TBUDF(rt::ui::TBrowse& browse, const rt::base::Value& hook = {});
win::WindowRecord TBWSAVE(rt::ui::TBrowse& browse,
                          std::optional<win::WindowRecord> window = std::nullopt);
bool TBEDITABLE(rt::ui::TBrowse& browse, std::optional<bool> on = std::nullopt);
bool TBMULTITAG(rt::ui::TBrowse& browse, std::optional<bool> on = std::nullopt);
double TBAUTOREFRESH(rt::ui::TBrowse& browse, std::optional<double> seconds = std::nullopt);
std::vector<int64_t> TBRECORDTAG(rt::ui::TBrowse& browse,
                                 std::optional<std::vector<int64_t>> tags = std::nullopt);

// Tags. TBCLEARTAG empties the list and returns it (empty); TBCOUNTTAG counts it; TBISTAG
// tells whether the current record is tagged. TBTAG paints the grid until stable and toggles
// the current record's tag: true when a tag was removed; a tag past kMaxTags shows
// "MaxRecordTag" and changes nothing.
std::vector<int64_t> TBCLEARTAG(rt::ui::TBrowse& browse);
int TBCOUNTTAG(rt::ui::TBrowse& browse);
bool TBISTAG(rt::ui::TBrowse& browse);
bool TBTAG(rt::ui::TBrowse& browse);

}  // namespace tavix::lib::tb

#endif  // TAVIX_LIB_TB_BROWSE_H_
