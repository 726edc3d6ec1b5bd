#include "rt/term/colour.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavix::rt::term {
namespace {

TEST(ColorEntry, ParsesToAttributes) {
  struct Case {
    const char* entry;
    std::optional<int> attr;
  };
  const Case cases[] = {
      {"W/N", 0x07},
      {"N/W", 0x70},
      {"W+/B", 0x1F},
      {"w+/b", 0x1F},
      {" W + / B ", 0x1F},
      {"GR+/N", 0x0E},
      {"N+/N", 0x08},
      {"BG/N", 0x03},
      {"GB/N", 0x03},
      {"RB/N", 0x05},
      {"BR/N", 0x05},
      {"GR+/BG", 0x3E},
      {"B/W", 0x71},
      // Intensity and blink apply wherever they stand; "+" is the foreground's.
      {"W*/N", 0x87},
      {"*W/N", 0x87},
      {"W/N*", 0x87},
      {"W/GR+", 0x6F},
      {"W/R+", 0x4F},
      // Numbers: mod 16, a background of 8 or more sets blink.
      {"15/1", 0x1F},
      {"7/9", 0x97},
      {"17/0", 0x01},
      {"0/15", 0xF0},
      // Special letters.
      {"I", 0x70},
      {"X", 0x00},
      {"U", 0x01},
      {"U/W", 0x71},
      {"W", 0x07},
      {"/W", 0x70},
      {"N/N", 0x00},
      {"WB/N", 0x07},
      {"RN/N", 0x00},
      {"Q?W/N", 0x07},
      // Nothing recognised: the position stays as it was.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"/", std::nullopt},
      {"?", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<uint8_t> got = ParseColorEntry(c.entry);
    std::optional<int> as_int = got ? std::optional<int>(*got) : std::nullopt;
    EXPECT_EQ(as_int, c.attr) << '"' << c.entry << '"';
  }
}

TEST(ColorString, SetcolorChangesOnlyGivenPositions) {
  struct Case {
    const char* colour;
    const char* result;  // canonical text after applying to the default setting
  };
  const Case cases[] = {
      {"", "W/N,N/W,N/N,N/N,N/W"},
      {"N/W,,,W/N", "N/W,N/W,N/N,W/N,N/W"},
      {"W+/B,GR+/R", "W+/B,GR+/R,N/N,N/N,GR+/R"},      // entry 1 copied to 4
      {"W+/B,GR+/R,,,B/W", "W+/B,GR+/R,N/N,N/N,B/W"},  // unless 4 is given
      {"B/W,W/B,,,GB/B", "B/W,W/B,N/N,N/N,BG/B"},
      {"R/N,,,,,G/N", "R/N,N/W,N/N,N/N,N/W,G/N"},  // a longer string adds entries
      {"W+/GR", "W+/GR,N/W,N/N,N/N,N/W"},
      {",", "W/N,N/W,N/N,N/N,N/W"},
      {"W*/B,N/BG*", "W/B*,N/BG*,N/N,N/N,N/BG*"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorSpecText(ApplyColorString(DefaultColorSpec(), c.colour)), c.result)
        << '"' << c.colour << '"';
  }
  // A shorter string keeps the later entries of the current setting.
  ColorSpec spec = ApplyColorString(DefaultColorSpec(), "W+/B,GR+/R,B/B,G/G,R/R");
  EXPECT_EQ(ColorSpecText(ApplyColorString(spec, "N/W")), "N/W,GR+/R,B/B,G/G,R/R");
}

TEST(ColorString, CanonicalEntryText) {
  EXPECT_EQ(ColorEntryText(0x97), "W/B*");
  EXPECT_EQ(ColorEntryText(0x6F), "W+/GR");
  EXPECT_EQ(ColorEntryText(0x3E), "GR+/BG");
  EXPECT_EQ(ColorEntryText(0x05), "BR/N");
  EXPECT_EQ(ColorEntryText(0x08), "N+/N");
  // Every attribute survives text form and parse.
  for (int a = 0; a < 256; ++a) {
    EXPECT_EQ(ParseColorEntry(ColorEntryText(static_cast<uint8_t>(a))), a) << a;
  }
}

TEST(ColorState, SetcolorSelectAndIndex) {
  ResetColors();
  EXPECT_EQ(SETCOLOR("N/W,W/N"), "W/N,N/W,N/N,N/N,N/W");
  EXPECT_EQ(SETCOLOR(), "N/W,W/N,N/N,N/N,W/N");
  EXPECT_EQ(CurrentAttribute(), 0x70);
  EXPECT_EQ(COLORSELECT(1), 0);
  EXPECT_EQ(CurrentAttribute(), 0x07);
  EXPECT_EQ(COLORSELECT(9), 1);  // out of range: ignored
  EXPECT_EQ(CurrentAttribute(), 0x07);
  SETCOLOR("B/W");  // any SETCOLOR selects index 0 again
  EXPECT_EQ(CurrentAttribute(), 0x71);
  EXPECT_EQ(ColorAttribute(1), 0x07);
  EXPECT_EQ(ColorAttribute(7), 0x00);
  EXPECT_EQ(AttributeOf("GR+/B,W/N"), 0x1E);
  EXPECT_EQ(AttributeOf(""), 0x71);
  EXPECT_EQ(AttributeOf(",W/N"), 0x71);
  ResetColors();

  EXPECT_EQ(HB_COLORINDEX("W+/B, N/W ,,GB/B", 0), "W+/B");
  EXPECT_EQ(HB_COLORINDEX("W+/B, N/W ,,GB/B", 1), "N/W");
  EXPECT_EQ(HB_COLORINDEX("W+/B, N/W ,,GB/B", 2), "");
  EXPECT_EQ(HB_COLORINDEX("W+/B, N/W ,,GB/B", 3), "GB/B");
  EXPECT_EQ(HB_COLORINDEX("W+/B, N/W ,,GB/B", 4), "");
  EXPECT_EQ(HB_COLORINDEX("W+/B", -1), "");
}

TEST(ColorState, IsColorDecision) {
  EXPECT_TRUE(DecideIsColor(256, false, false));
  EXPECT_TRUE(DecideIsColor(8, false, false));
  EXPECT_FALSE(DecideIsColor(0, false, false));
  EXPECT_FALSE(DecideIsColor(-1, false, false));
  EXPECT_FALSE(DecideIsColor(256, true, false));
  EXPECT_FALSE(DecideIsColor(256, false, true));
}

// Monochrome: the pairs the program's colour strings set side by side stay apart.
TEST(MonoStyle, PairsThatDifferInColourDifferInMonochrome) {
  const auto style = [](const char* entry) { return MonoStyleOf(*ParseColorEntry(entry)); };
  struct Case {
    const char* entry;
    MonoStyle want;
  };
  const Case cases[] = {
      {"W/N", {}},
      {"W+/N", {.bold = true}},
      {"N/W", {.reverse = true}},
      {"N/BG", {.reverse = true, .bold = true}},
      {"U/W", {.reverse = true, .underline = true}},
      {"B/BG", {.reverse = true, .bold = true, .underline = true}},
      {"W+/R", {.bold = true}},
      {"W+/B", {.bold = true, .underline = true}},
      {"N/N", {.hidden = true}},
      {"W/W", {.hidden = true, .reverse = true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(style(c.entry), c.want) << c.entry;
  }
  const std::pair<const char*, const char*> apart[] = {
      {"N/W", "N/BG"},   // a browse cell and the highlighted one
      {"B/W", "B/BG"},   // the same for an editable column
      {"N/W", "U/W"},    // a menu entry and its hot letter
      {"U/W", "W/N"},    // the current entry, greyed or not
      {"W+/R", "W+/B"},  // an alert and its current button
      {"R/W", "R/BG"},   // tagged rows
  };
  for (const auto& [a, b] : apart) {
    EXPECT_FALSE(style(a) == style(b)) << a << " " << b;
  }
}

}  // namespace
}  // namespace tavix::rt::term
