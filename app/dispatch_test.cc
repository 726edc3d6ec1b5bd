// The command table: ids without a command, the reset entry.
#include "app/dispatch.h"

#include <string>

#include <gtest/gtest.h>

#include "app/app_testutil.h"
#include "app/links.h"
#include "app/menu_bar.h"
#include "lib/omenu/activate.h"
#include "rt/base/settings.h"

namespace tavix::app {
namespace {

using DispatchTest = AppTest;

TEST_F(DispatchTest, IdsWithoutARunnableCommandAnswerTastoNonGestito) {
  CREATEBAR();
  lib::testutil::WaitRecorder& rec = RecordWaits();
  // Commands that later work adds, an id that is not in the table, and the value a bar
  // reports before any choice.
  const int ids[] = {kHbRun, 99, -999};
  for (int id : ids) {
    SCOPED_TRACE(id);
    rec.frames.clear();
    Feed({13});
    Dispatch(id);
    EXPECT_TRUE(AllKeysRead());
    ASSERT_EQ(rec.frames.size(), 1u);
    EXPECT_GE(rec.frames[0].Find("Tasto non gestito"), 0);
    EXPECT_EQ(rec.frames[0].Find(" File "), -1);  // not run in the frame: no bar drawn
  }
}

TEST_F(DispatchTest, ResetForgetsTheSelectionClosesTablesAndRestoresTheDriver) {
  CREATEBAR();
  std::string calls;
  links().forget_table = [&calls] { calls += "table "; };
  links().forget_indexes = [&calls] { calls += "indexes "; };
  links().close_all_tables = [&calls] { calls += "close "; };
  rt::base::settings().default_rdd = "OTHER";
  lib::omenu::PROMPTENABLE(Menus().HFILEMENU, kListTb);
  Dispatch(kReset);
  EXPECT_EQ(calls, "table indexes close ");
  EXPECT_EQ(rt::base::settings().default_rdd, "DBFNTX");
  EXPECT_TRUE(lib::omenu::PROMPTISENABLED(Menus().HFILEMENU, kListTb));  // no entry changes
  EXPECT_FALSE(FindCommand(kReset)->framed);
}

}  // namespace
}  // namespace tavix::app
