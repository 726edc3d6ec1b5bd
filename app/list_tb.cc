// The record browser: its columns, its keys and its window.
#include "app/list_tb.h"

#include <string>

#include "app/dbf_prt.h"
#include "app/dbf_select.h"
#include "app/ntx_select.h"
#include "app/record_commands.h"
#include "lib/tb/activate.h"
#include "lib/win/alert.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/number_format.h"
#include "rt/expr/compiler.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/colour.h"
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
      {key::kF12, plain(RUNCMD), "F12=RunCmd"},
  };
}

bool LIST_TB() {
  base::CallFrame frame("LIST_TB", __LINE__);
  if (rdd::ALIAS().empty()) {
    win::ALERT("NO DBF");
    return false;
  }
  const bool colour = rt::term::ISCOLOR();
  const std::vector<tb::ColumnSpec> columns = BrowserColumns();
  win::WindowRecord w =
      win::WINOPEN(3, 0, win::MYMAXROW() - 2, win::MYMAXCOL() - 1,
                   {.title = Title(),
                    .frame_colour = colour ? "W/GR+,GR+/W,,,B/W" : "W+/N,W/N,,,W/N",
                    .body_colour = colour ? "N/W,N/BG,,,W/N" : "N/W,N/W,,,W/N",
                    .shadow = true,
                    .two_line_footer = true});
  rt::ui::TBrowseRef browse = tb::TBMAKE(columns, w, win::WINFTOP(w), win::WINFLEFT(w),
                                         win::WINFBOTTOM(w), win::WINFRIGHT(w));
  tb::TBTOP(*browse);
  tb::TBACTIVATE(*browse, BrowserKeys());
  browse.reset();
  win::WINCLOSE(w);
  return rt::term::LASTKEY() != rt::term::key::kEsc;
}

}  // namespace tavix::app
