// The record browser: its columns, its keys and its window.
#include "app/list_tb.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/dbf_prt.h"
#include "app/dbf_select.h"
#include "app/error_handler.h"
#include "app/index_orders.h"
#include "app/ntx_select.h"
#include "app/record_commands.h"
#include "lib/tb/activate.h"
#include "lib/win/alert.h"
#include "lib/win/palette.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/error.h"
#include "rt/base/number_format.h"
#include "rt/expr/compiler.h"
#include "rt/os/path.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"

namespace tavix::app {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace tb = lib::tb;
namespace win = lib::win;
using base::Value;

namespace {

Value Block(base::NativeBlock::Fn fn) { return Value(base::MakeBlock(std::move(fn))); }

tb::ColumnSpec Status(std::string heading, std::string footing, Value data,
                      const std::string& alias) {
  return {.heading = std::move(heading),
          .footing = std::move(footing),
          .data = std::move(data),
          .alias = alias,
          .confirm = true};
}

// The memo column: whether the memo holds text.
Value MemoFlag(const std::string& alias, const std::string& field) {
  auto block = rt::expr::CompileBlock("{||if(empty(" + alias + "->" + field + "),'  ','Si')}");
  return block.ok() ? Value(*block) : Value("'  '");
}

std::string Title() {
  return "DBF:" + DBFSEL().value_or("") + " .ntx:" + base::STR(base::Number::Int(NTXNUM()), 2);
}

// The file name without its directory.
std::string_view BaseName(std::string_view file) {
  const size_t cut = file.find_last_of("/\\:");
  return cut == std::string_view::npos ? file : file.substr(cut + 1);
}

bool IsIndexFile(std::string_view file) {
  return file.size() > 4 && rt::os::EqualsIgnoreCase(file.substr(file.size() - 4), ".ntx");
}

// Index files the engine finds damaged while the browser runs. The first error on a file goes
// to the handler in force; when the operator lets it go (Default), the file is noted and its
// later errors are let go without asking until the browser detaches it (TakeNoted), at its
// next move: the grid reads every row through the index, and would ask for each.
class DamagedIndexes {
 public:
  DamagedIndexes()
      : filter_([this](const base::ErrorRef& e, const ErrorFilter::PassOn& pass_on) {
          return Handle(e, pass_on);
        }) {}

  // The file noted and not detached yet ("" when none); the note is cleared.
  std::string TakeNoted() { return std::exchange(noted_, std::string()); }

 private:
  Value Handle(const base::ErrorRef& e, const ErrorFilter::PassOn& pass_on) {
    const bool damage =
        e->can_default &&
        (e->gen_code == base::gen::kCorruption || e->gen_code == base::gen::kRead) &&
        IsIndexFile(e->filename);
    if (damage && !noted_.empty() && rt::os::EqualsIgnoreCase(BaseName(e->filename), noted_)) {
      return Value(false);
    }
    const Value answer = pass_on();
    if (damage && answer.IsLogical() && !answer.logical()) {
      noted_ = std::string(BaseName(e->filename));
    }
    return answer;
  }

  std::string noted_;
  ErrorFilter filter_;
};

// Detaches the index noted damaged, if any: the other indexes stay attached, the list and the
// title follow, and the browse goes on in its order, or in record order when that was the
// damaged one, every row read again.
void DetachDamaged(DamagedIndexes& damaged, rt::ui::TBrowse& browse, win::WindowRecord& w) {
  const std::string file = damaged.TakeNoted();
  if (file.empty()) {
    return;
  }
  const Value browsing = tb::TBORDER(browse);
  int browsing_number = browsing.IsNumber() ? static_cast<int>(browsing.number().AsDouble()) : 0;
  for (int i = 1; browsing.IsText() && i <= OrderCount(); ++i) {
    if (rt::os::EqualsIgnoreCase(OrderName(i), browsing.text())) {
      browsing_number = i;
    }
  }
  const std::string browsing_name = OrderName(browsing_number);
  const int detached = DetachIndexFile(file);
  if (detached == 0) {
    return;
  }
  DropIndexEntry(detached);
  tb::BrowseRecord(browse).order =
      browsing_number == detached || browsing_name.empty() ? Value::Int(0) : Value(browsing_name);
  if (rdd::EOF_()) {
    rdd::DBGOTOP();  // the failed move left no record to show
  }
  win::WINTIT(w, 0, Title() + " (" + file + " danneggiato)");
  browse.RefreshAll();
}

// The grid's movement evaluators, each detaching a damaged index first.
void GuardMoves(DamagedIndexes& damaged, rt::ui::TBrowse& browse, win::WindowRecord& w) {
  auto guarded = [&](const Value& move) {
    return Value(base::MakeBlock([&damaged, &browse, &w, move](std::span<const Value> args) {
      DetachDamaged(damaged, browse, w);
      return base::Eval(move, args);
    }));
  };
  browse.set_skip_block(guarded(browse.skip_block()));
  browse.set_go_top_block(guarded(browse.go_top_block()));
  browse.set_go_bottom_block(guarded(browse.go_bottom_block()));
}

}  // namespace

bool ISLOCKED() {
  if (!rdd::RLOCK()) {
    return true;
  }
  rdd::DBUNLOCK();
  return false;
}

std::vector<tb::ColumnSpec> BrowserColumns() {
  const std::string alias = rdd::ALIAS();
  std::vector<tb::ColumnSpec> columns = {
      Status("Recno", "Nr\xF8", Block([](std::span<const Value>) {
               return Value(base::STR(base::Number::Int(rdd::RECNO()), 7));
             }),
             alias),
      Status("Del", "Flg", Block([](std::span<const Value>) {
               return Value(rdd::DELETED() ? "Delete" : "      ");
             }),
             alias),
      Status("Lck", "Use",
             Block([](std::span<const Value>) { return Value(ISLOCKED() ? "Lock" : "    "); }),
             alias),
  };
  const Value structure = rdd::DBSTRUCT();
  for (const Value& field : structure.list()->items) {
    const std::string name = field.list()->items[0].text();
    const bool memo = field.list()->items[1].text() == "M";
    columns.push_back({.heading = name,
                       .footing = name,
                       .data = memo ? MemoFlag(alias, name) : Value(name),
                       .alias = alias,
                       .editable = !memo,
                       .confirm = true});
  }
  return columns;
}

std::vector<tb::KeyCommand> BrowserKeys() {
  namespace key = rt::term::key;
  auto plain = [](auto command) {
    return [command](rt::ui::TBrowse& /*b*/) {
      command();
      return Value(true);
    };
  };
  return {
      {key::kF2, plain(MYAPPEND), "F2=Ins"},
      {key::kF3, plain(MYDELETE), "F3=Del"},
      {key::AltFunction(3), plain(MYBLANK), "AltF3=Blk"},
      {key::kF4, plain(MYFIND), "F4=Find"},
      {key::kF5, MYPACK, "F5=Pak"},
      {key::AltFunction(5), MYZAP, "AltF5=Zap"},
      {key::kF6, plain(DBF_STRU), "F6=Str"},
      {key::kF7, plain(INFO), "F7=?"},
      {key::kF8, PrintFromBrowser, "F8=Prt"},
      {key::kF9, MYORDER, "F9=Ord"},
      {key::kF12,
       [](rt::ui::TBrowse& /*b*/) {
         // A command that closed the table or left its work area ends the browser.
         const std::string alias = rdd::ALIAS();
         RUNCMD();
         return rdd::ALIAS() == alias ? Value(true) : Value();
       },
       "F12=RunCmd"},
  };
}

bool LIST_TB() {
  base::CallFrame frame("LIST_TB", __LINE__);
  if (rdd::ALIAS().empty()) {
    win::ALERT("NO DBF");
    return false;
  }
  const std::vector<tb::ColumnSpec> columns = BrowserColumns();
  win::WindowRecord w = win::WINOPEN(3, 0, win::MYMAXROW() - 2, win::MYMAXCOL() - 1,
                                     {.title = Title(),
                                      .frame_colour = win::palette::kYellowFrame.Pick(),
                                      .body_colour = win::palette::kDataBody.Pick(),
                                      .shadow = true,
                                      .two_line_footer = true});
  DamagedIndexes damaged;
  rt::ui::TBrowseRef browse = tb::TBMAKE(columns, w,
                                         {.top = win::WINFTOP(w),
                                          .left = win::WINFLEFT(w),
                                          .bottom = win::WINFBOTTOM(w),
                                          .right = win::WINFRIGHT(w)});
  GuardMoves(damaged, *browse, w);
  tb::TBTOP(*browse);
  tb::TBACTIVATE(*browse, BrowserKeys());
  browse.reset();
  win::WINCLOSE(w);
  return rt::term::LASTKEY() != rt::term::key::kEsc;
}

}  // namespace tavix::app
