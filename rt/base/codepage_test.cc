#include "rt/base/codepage.h"

#include <gtest/gtest.h>

namespace tavix::rt::base {
namespace {

TEST(CodePageTest, Cp437GlyphsRoundTripThroughUtf8) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  Case cases[] = {
      {"abc", "abc"},
      {"\xDA\xC4\xBF", "┌─┐"},
      {"citt\x85", "città"},
      {"\xFE\x10\xFB\xF0", "■►√≡"},
      {"\xB0\xB1\xB2\xDB", "░▒▓█"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.bytes, Cp437()), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8, Cp437()), c.bytes);
  }
}

TEST(CodePageTest, ControlBytesShowConsoleGlyphs) {
  EXPECT_EQ(ToUtf8(std::string("\x01\x18\x7F", 3), Cp437()), "☺↑⌂");
  EXPECT_EQ(ToUtf8(std::string(1, '\0'), Cp437()), "\xE2\x80\x87");  // figure space
}

TEST(CodePageTest, UnknownAndBrokenUtf8BecomeTheMissingByte) {
  EXPECT_EQ(FromUtf8("€x", Cp437()), "?x");
  EXPECT_EQ(FromUtf8("a\xC3", Cp437()), "a?");
  EXPECT_EQ(FromUtf8("\xFFz", Cp437()), "?z");
}

}  // namespace
}  // namespace tavix::rt::base
