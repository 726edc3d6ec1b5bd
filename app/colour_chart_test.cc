// The colour chart on the headless screen, in colour and in monochrome.
#include "app/colour_chart.h"

#include <string>

#include <gtest/gtest.h>

#include "app/app_testutil.h"
#include "app/dispatch.h"
#include "rt/term/colour.h"

namespace tavix::app {
namespace {

using ColourChartTest = AppTest;

TEST_F(ColourChartTest, FifteenLinesInTheirColoursAndTheScreenPutBack) {
  const char* const lines[] = {"         1 B/N  ", "         2 G/N  ", "         3 BG/N ",
                               "         4 R/N  ", "         5 RB/N ", "         6 GR/N ",
                               "         7 W/N  ", "         8 N+/N ", "         9 B+/N ",
                               "        10 G+/N ", "        11 BG+/N", "        12 R+/N ",
                               "        13 RB+/N", "        14 GR+/N", "        15 W+/N "};
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "mono");
    lib::testutil::WaitRecorder& rec = RecordWaits();
    rt::term::SetIsColor(colour);
    FillPattern();
    const auto before = Shown();
    Feed({'x'});
    Dispatch(kColori);
    EXPECT_TRUE(AllKeysRead());
    ASSERT_FALSE(rec.frames.empty());
    const auto& f = rec.frames.back();  // while it waits for the key
    EXPECT_EQ(f.Column(2, "┌─COLORI─────────┐"), 20);
    EXPECT_EQ(f.Column(18, "└─Premi un tasto─┘"), 20);
    for (int i = 1; i <= 15; ++i) {
      EXPECT_EQ(f.Column(2 + i, std::string("│") + lines[i - 1] + "│"), 20) << i;
      // B/N is colour 1, G/N colour 2 ... W+/N colour 15, all on black.
      EXPECT_EQ(f.Attr(2 + i, 21), i) << i;
      EXPECT_EQ(f.Attr(2 + i, 36), i) << i;
    }
    EXPECT_EQ(Differences(Shown(), before), 0);  // not framed: no bar drawn; all put back
  }
}

}  // namespace
}  // namespace tavix::app
