/*
 * Checks the colour-string helpers on the shared screen fixture: first the pure getters against a
 * table of strings, then the setters on the current colour, which each replaces and whose previous
 * value each returns. The second test depends on call order, because each setter changes the
 * colour that the next call reads. As its expected values show, setting a two-pair colour reads
 * back with five pairs.
 */
#include "lib/win/colours.h"

#include <string>

#include <gtest/gtest.h>

#include "lib/win/screen_testutil.h"
#include "rt/term/colour.h"

namespace tavix::lib::win {
namespace {

namespace term = rt::term;

using ColoursTest = testutil::ScreenTest;

TEST_F(ColoursTest, InverseAndBlinkOfColourStrings) {
  struct Case {
    std::string colour;
    std::string inverse;
    std::string blinking;
  };
  const Case cases[] = {
      {"W+/B", "B/W+", "W+/B"},  // no "," : blinking leaves it alone
      {"N/W,,,W/N", "W/N,,,N/W", "N*/W,,,W/N"},
      {"W/B,N/W", "B/W,W/N", "W*/B,N/W"},
      {"W", "W/", "W"},
      {"W,N/W", "W/,W/N", "W*,N/W"},
      {"", "", ""},
      {"GR+/R*,W/N", "R*/GR+,N/W", "GR+*/R*,W/N"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GETINVERSO(c.colour), c.inverse) << c.colour;
    EXPECT_EQ(GETLAMPEGGIANTE(c.colour), c.blinking) << c.colour;
  }
}

TEST_F(ColoursTest, SettersWorkOnTheCurrentColourAndReturnThePrevious) {
  term::SETCOLOR("W+/B,N/W");
  const std::string start = "W+/B,N/W,N/N,N/N,N/W";
  EXPECT_EQ(GETINVERSO(), "B/W+,W/N,N/N,N/N,W/N");
  EXPECT_EQ(INVERSO(), start);
  EXPECT_EQ(term::CurrentAttribute(), 0x79);  // "+" brightens the foreground wherever it stands
  // SETCOLOR returns the inverse set at 75 in canonical form: "W+/B" inverts to "B/W+", which
  // reads back as "B+/W".
  EXPECT_EQ(term::SETCOLOR(start), "B+/W,W/N,N/N,N/N,W/N");  // canonical form

  // SETCOLOR(start) at 77 made start current again, so the blink goes into its first pair.
  EXPECT_EQ(GETLAMPEGGIANTE(), "W+*/B,N/W,N/N,N/N,N/W");
  EXPECT_EQ(LAMPEGGIANTE(), start);
  EXPECT_EQ(term::CurrentAttribute(), 0x9F);
  // The previous colour is the blinking one set at 80, and it reads back with "*" after the
  // background.
  EXPECT_EQ(INVERSO("GR/R"), "W+/B*,N/W,N/N,N/N,N/W");
  EXPECT_EQ(term::CurrentAttribute(), 0x64);  // R/GR

  term::SETCOLOR("W+/B,N/W,N/N,N/N,GR+/G");
  // SWAPCOLORE returns the colour before the exchange; the next line shows pairs 1 and 2
  // exchanged.
  EXPECT_EQ(SWAPCOLORE(2), "W+/B,N/W,N/N,N/N,GR+/G");
  EXPECT_EQ(term::SETCOLOR(), "N/W,W+/B,N/N,N/N,GR+/G");
  // Pair 1 is now N/W, and it trades places with the fifth pair, GR+/G.
  EXPECT_EQ(SWAPCOLORE(5), "N/W,W+/B,N/N,N/N,GR+/G");
  EXPECT_EQ(term::SETCOLOR(), "GR+/G,W+/B,N/N,N/N,N/W");
  // Out of range: nothing exchanged.
  for (int n : {0, 6, -1}) {
    // 0 and -1 lie below the range and 6 is one past the five pairs.
    EXPECT_EQ(SWAPCOLORE(n), "GR+/G,W+/B,N/N,N/N,N/W");
    EXPECT_EQ(term::SETCOLOR(), "GR+/G,W+/B,N/N,N/N,N/W");
  }
}

}  // namespace
}  // namespace tavix::lib::win
