// Test helpers for the menu system: a fixture on the headless screen with fresh menu tables,
// and a small bar built the way the program builds its own.
#ifndef TAVIX_LIB_OMENU_OMENU_TESTUTIL_H_
#define TAVIX_LIB_OMENU_OMENU_TESTUTIL_H_

#include <initializer_list>

#include "lib/omenu/activate.h"
#include "lib/omenu/menu.h"
#include "lib/win/screen_testutil.h"

namespace tavix::lib::omenu {

class MenuTest : public testutil::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ResetMenusForTesting();
  }
  void TearDown() override {
    ResetMenusForTesting();
    ScreenTest::TearDown();
  }

  void Feed(std::initializer_list<int> keys) {
    for (int k : keys) {
      term_->FeedKey(k);
    }
  }

  // " File " (10 "~Dbf select", 12 "dum~P ntx" greyed, separator, 14 "~Print  Alt-P",
  // 0 "E~xit   Alt-X"), " Edit " (20 "~Crea", 21 "~Allinea"), " Print " (50 "~Custom",
  // 51 "~Epson"); quick keys Alt-P for 14 and Alt-X for 0.
  void BuildSample() {
    bar_ = BARNEW();
    file_ = MENUNEW("~File");
    PROMPTADD(file_, 10, "~Dbf select");
    PROMPTADD(file_, 12, "dum~P ntx");
    PROMPTGRAY(file_, 12);
    PROMPTADDLINE(file_);
    PROMPTADD(file_, 14, "~Print  Alt-P");
    PROMPTADD(file_, 0, "E~xit   Alt-X");
    edit_ = MENUNEW("~Edit");
    PROMPTADD(edit_, 20, "~Crea");
    PROMPTADD(edit_, 21, "~Allinea");
    print_ = MENUNEW("~Print");
    PROMPTADD(print_, 50, "~Custom");
    PROMPTADD(print_, 51, "~Epson");
    MENUADD(bar_, file_);
    MENUADD(bar_, edit_);
    MENUADD(bar_, print_);
    PROMPTQUICKKEY(bar_, file_, 14, 281);
    PROMPTQUICKKEY(bar_, file_, 0, 301);
  }

  int bar_ = 0;
  int file_ = 0;
  int edit_ = 0;
  int print_ = 0;
};

}  // namespace tavix::lib::omenu

#endif  // TAVIX_LIB_OMENU_OMENU_TESTUTIL_H_
