// Building a table browse (TBMAKE), its accessors and its tags.
#include "lib/tb/browse.h"

#include <algorithm>
#include <any>
#include <utility>

#include "lib/db/order.h"
#include "lib/tb/skip.h"
#include "lib/win/alert.h"
#include "rt/base/transform.h"
#include "rt/expr/compiler.h"
#include "rt/rdd/db_functions.h"

namespace tavix::lib::tb {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace ui = rt::ui;
using base::Value;

namespace {

// Selects an area for the life of the scope.
class SelectScope {
 public:
  explicit SelectScope(int area) : previous_(rdd::SELECT()) { rdd::DBSELECTAREA(area); }
  ~SelectScope() { rdd::DBSELECTAREA(previous_); }
  SelectScope(const SelectScope&) = delete;
  SelectScope& operator=(const SelectScope&) = delete;

 private:
  int previous_;
};

// A get/set evaluator for the field `field` of the area of `alias` (the current area when the
// alias is empty): called with no argument it reads the field, with one it stores it. An alias
// that is not open, or a name that is no field of it, reads NIL and stores nothing.
Value FieldBlock(std::string field, std::string alias) {
  // The text first: the arguments of the call below may be evaluated in any order, and the
  // capture moves the name away.
  std::string source = "FIELDWBLOCK(" + field + ")";
  return base::MakeBlock(
      [field = std::move(field), alias = std::move(alias)](std::span<const Value> args) {
        const int area = alias.empty() ? rdd::SELECT() : rdd::SELECT(alias);
        if (area == 0) {
          return Value();
        }
        SelectScope scope(area);
        const int pos = rdd::FIELDPOS(field);
        if (pos == 0) {
          return Value();
        }
        return args.empty() ? rdd::FIELDGET(pos) : rdd::FIELDPUT(pos, args[0]);
      },
      std::move(source));
}

// The cell evaluator of a read-only column: its data when it is an evaluator, else the data
// text compiled as an expression.
Value ReadOnlyBlock(const Value& data) {
  if (data.IsBlock()) {
    return data;
  }
  const std::string text = "{ || " + (data.IsText() ? data.text() : std::string()) + "}";
  auto block = rt::expr::CompileBlock(text);
  if (!block.ok()) {
    return rt::expr::RaiseSyntaxError(text, block.status());
  }
  return Value(*block);
}

bool HasFrame(const win::WindowRecord& w) {
  return std::any_of(w.frameGlyphs.begin(),
                     w.frameGlyphs.begin() + std::min<size_t>(8, w.frameGlyphs.size()),
                     [](char c) { return c != ' '; });
}

ui::TBColumnRef MakeColumn(const ColumnSpec& spec) {
  const Value data =
      spec.editable && !spec.data.IsBlock()
          ? FieldBlock(spec.data.IsText() ? spec.data.text() : std::string(), spec.alias)
          : ReadOnlyBlock(spec.data);
  ui::TBColumnRef column = ui::TBCOLUMN(spec.heading, data);
  column->set_def_color(spec.editable ? std::vector<int>{5, 6} : std::vector<int>{1, 2});
  column->set_picture(spec.picture);
  column->cargo() = ColumnInfo{.pre_edit = spec.pre_edit,
                               .validate = spec.validate,
                               .picture = spec.picture,
                               .alias = spec.alias,
                               .editable = spec.editable,
                               .colour = spec.colour,
                               .data = spec.data,
                               .confirm = spec.confirm};
  const Value value = column->CurrentValue();
  if (value.IsText() && spec.picture.find_first_of("Ss") != std::string::npos) {
    const int formatted = column->ValueWidth(value);
    column->set_width(std::max(
        {static_cast<int>(spec.heading.size()), static_cast<int>(spec.footing.size()), formatted}));
  }
  if (spec.colour.IsBlock()) {
    column->set_color_block(spec.colour);
  }
  column->set_footing(spec.footing);
  return column;
}

bool EmptyOrder(const Value& order) {
  return order.IsNil() || (order.IsNumber() && order.number().IsZero()) ||
         (order.IsText() && order.text().empty());
}

}  // namespace

namespace {

// The grid over the rectangle of `options`, kept within the window, with its separators and
// colours.
ui::TBrowseRef NewGrid(const win::WindowRecord& window, const TbMakeOptions& options) {
  const int frame = HasFrame(window) ? 1 : 0;
  const int t = std::max(options.top.value_or(window.top + frame), window.top);
  const int l = std::max(options.left.value_or(window.left + frame), window.left);
  const int b = std::min(options.bottom.value_or(window.bottom - frame), window.bottom);
  const int r = std::min(options.right.value_or(window.right - frame), window.right);
  ui::TBrowseRef grid = ui::TBROWSE(t, l, b, r);
  const std::vector<std::string>& sep = options.separators;
  const bool given = sep.size() >= 3;
  grid->set_head_sep(given ? sep[0] : std::string(kHeadSep));
  grid->set_col_sep(given ? sep[1] : std::string(kColSep));
  grid->set_foot_sep(given ? sep[2] : std::string(kFootSep));
  grid->set_color_spec(options.colours.value_or(std::string(kBrowseColours)));
  return grid;
}

// The browse record a new grid starts with: SKIPIN as its skipper, no scope, seek or hook, the
// controlling order of this moment.
TableBrowse NewRecord(const win::WindowRecord& window) {
  const auto nothing = [](std::span<const Value>) { return Value(); };
  TableBrowse record;
  record.skipper = base::MakeBlock([](std::span<const Value> args) {
    const int64_t n =
        !args.empty() && args[0].IsNumber() ? static_cast<int64_t>(args[0].number().AsDouble()) : 1;
    return Value::Int(db::SKIPIN(n, args.size() > 1 ? args[1] : Value()));
  });
  record.scope_key = base::MakeBlock(nothing);
  record.seek = base::MakeBlock(nothing);
  record.order = Value(db::SETORDER());
  record.window = window;
  record.udf = base::MakeBlock(nothing);
  return record;
}

// The grid's movement evaluators: FILTSKIPPER, TBTOP and TBBOTTOM. The grid owns them: they
// must not own the grid.
void SetMovement(const ui::TBrowseRef& grid) {
  std::weak_ptr<ui::TBrowse> weak = grid;
  grid->set_skip_block(base::MakeBlock([weak](std::span<const Value> args) {
    ui::TBrowseRef self = weak.lock();
    const int64_t n =
        !args.empty() && args[0].IsNumber() ? static_cast<int64_t>(args[0].number().AsDouble()) : 0;
    return self ? Value::Int(FILTSKIPPER(n, *self)) : Value::Int(0);
  }));
  grid->set_go_top_block(base::MakeBlock([weak](std::span<const Value>) {
    if (ui::TBrowseRef self = weak.lock()) {
      TBTOP(*self);
    }
    return Value();
  }));
  grid->set_go_bottom_block(base::MakeBlock([weak](std::span<const Value>) {
    if (ui::TBrowseRef self = weak.lock()) {
      TBBOTTOM(*self);
    }
    return Value();
  }));
}

}  // namespace

ui::TBrowseRef TBMAKE(const std::vector<ColumnSpec>& columns, const win::WindowRecord& window,
                      const TbMakeOptions& options) {
  ui::TBrowseRef grid = NewGrid(window, options);
  for (const ColumnSpec& spec : columns) {
    grid->AddColumn(MakeColumn(spec));
  }
  grid->set_freeze(0);
  grid->cargo() = NewRecord(window);
  SetMovement(grid);
  return grid;
}

TableBrowse& BrowseRecord(ui::TBrowse& browse) {
  return std::any_cast<TableBrowse&>(browse.cargo());
}

ColumnInfo* ColumnInfoOf(ui::TBrowse& browse, int pos) {
  ui::TBColumnRef column = browse.GetColumn(pos);
  return column ? std::any_cast<ColumnInfo>(&column->cargo()) : nullptr;
}

Value TBORDER(ui::TBrowse& browse, const Value& order) {
  Value& slot = BrowseRecord(browse).order;
  Value previous = slot;
  if (!EmptyOrder(order)) {
    slot = order;
  }
  return previous;
}

Value TBUDF(ui::TBrowse& browse, const Value& hook) {
  Value& slot = BrowseRecord(browse).udf;
  return hook.IsBlock() ? std::exchange(slot, hook) : slot;
}

win::WindowRecord TBWSAVE(ui::TBrowse& browse, std::optional<win::WindowRecord> window) {
  win::WindowRecord& slot = BrowseRecord(browse).window;
  return window ? std::exchange(slot, std::move(*window)) : slot;
}

bool TBEDITABLE(ui::TBrowse& browse, std::optional<bool> on) {
  bool& slot = BrowseRecord(browse).editable;
  return on ? std::exchange(slot, *on) : slot;
}

bool TBMULTITAG(ui::TBrowse& browse, std::optional<bool> on) {
  bool& slot = BrowseRecord(browse).multi_tag;
  return on ? std::exchange(slot, *on) : slot;
}

double TBAUTOREFRESH(ui::TBrowse& browse, std::optional<double> seconds) {
  double& slot = BrowseRecord(browse).auto_refresh;
  return seconds ? std::exchange(slot, *seconds) : slot;
}

std::vector<int64_t> TBRECORDTAG(ui::TBrowse& browse, std::optional<std::vector<int64_t>> tags) {
  std::vector<int64_t>& slot = BrowseRecord(browse).tags;
  return tags ? std::exchange(slot, std::move(*tags)) : slot;
}

std::vector<int64_t> TBCLEARTAG(ui::TBrowse& browse) {
  std::vector<int64_t>& slot = BrowseRecord(browse).tags;
  slot.clear();
  return slot;
}

int TBCOUNTTAG(ui::TBrowse& browse) { return static_cast<int>(BrowseRecord(browse).tags.size()); }

bool TBISTAG(ui::TBrowse& browse) {
  const std::vector<int64_t>& tags = BrowseRecord(browse).tags;
  return std::find(tags.begin(), tags.end(), rdd::RECNO()) != tags.end();
}

bool TBTAG(ui::TBrowse& browse) {
  browse.ForceStable();
  std::vector<int64_t>& tags = BrowseRecord(browse).tags;
  const auto at = std::find(tags.begin(), tags.end(), rdd::RECNO());
  if (at != tags.end()) {
    tags.erase(at);
    return true;
  }
  if (tags.size() < kMaxTags) {
    tags.push_back(rdd::RECNO());
  } else {
    win::ALERT(Value("MaxRecordTag"));
  }
  return false;
}

}  // namespace tavix::lib::tb
