// The glyphs on each kind of terminal: the ncurses driver's output (into a sink) for the Linux
// console, xterm and tmux, in a UTF-8 locale and in one that is not.
#include "rt/term/glyphs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rt/base/codepage.h"
#include "rt/term/driver.h"
#include "rt/term/screen.h"

namespace tavix::rt::term {
namespace {

// What the driver sends for one screen whose first row holds the cp437 bytes `row`.
std::string Output(const std::string& terminal, GlyphOutput glyphs, std::string_view row) {
  std::string out;
  NcursesOptions o;
  o.term = terminal;
  o.glyphs = glyphs;
  o.sink = [&out](std::string_view s) { out += s; };
  o.handle_signals = false;
  o.sink_rows = 3;
  o.sink_cols = 20;
  std::string error;
  std::unique_ptr<Driver> driver = MakeNcursesDriver(o, &error);
  EXPECT_NE(driver, nullptr) << error;
  if (driver == nullptr) {
    return out;
  }
  Screen screen(3, 20);
  screen.Write(0, 0, row, 0x07);
  driver->Present(screen, {.row = 2, .col = 0, .shape = 0});
  driver.reset();
  return out;
}

// The characters a terminal shows for `out`, control sequences left out, with the stretches
// drawn from the alternate set between { and }.
std::string Visible(std::string_view out) {
  std::string text;
  bool acs = false;
  bool marked = false;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c == '\x0e' || c == '\x0f') {  // SO, SI
      acs = c == '\x0e';
      continue;
    }
    if (c == '\x1b' && i + 2 < out.size() && out[i + 1] == '(') {  // G0 designation
      acs = out[i + 2] == '0';
      i += 2;
      continue;
    }
    if (c == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {  // CSI ... final byte
      for (i += 2; i < out.size() && (out[i] < 0x40 || out[i] > 0x7e); ++i) {
      }
      continue;
    }
    if (c == '\x1b') {
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      continue;
    }
    if (acs != marked) {
      text += acs ? '{' : '}';
      marked = acs;
    }
    text += c;
  }
  return text;
}

TEST(TerminalGlyphs, EachTerminalShowsTheGlyphsOrTheirStandIns) {
  // ┌─░ à ► A in cp437.
  const std::string row =
      "\xDA\xC4\xB0\x85\x10"
      "A";
  struct Case {
    const char* terminal;
    GlyphOutput glyphs;
    std::string expected;  // a piece of the output
  };
  const Case cases[] = {
      {"linux", GlyphOutput::kUnicode, "┌─░à►A"},
      {"xterm", GlyphOutput::kUnicode, "┌─░à►A"},
      {"xterm-256color", GlyphOutput::kUnicode, "┌─░à►A"},
      {"tmux-256color", GlyphOutput::kUnicode, "┌─░à►A"},
      // The alternate set (SO/SI on the console and in tmux, ESC ( 0 and ESC ( B in xterm,
      // whose terminfo has no arrow, so that curses writes its own '>').
      {"linux", GlyphOutput::kAscii, "{lqa}a{+}A"},
      {"tmux-256color", GlyphOutput::kAscii, "{lqa}a{+}A"},
      {"xterm", GlyphOutput::kAscii, "{lqa}a>A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) +
                 (c.glyphs == GlyphOutput::kAscii ? " ascii" : " unicode"));
    const std::string out = Output(c.terminal, c.glyphs, row);
    EXPECT_NE(Visible(out).find(c.expected), std::string::npos) << Visible(out);
    if (c.glyphs == GlyphOutput::kAscii) {
      for (const char ch : out) {
        ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << out;
      }
    }
  }
}

TEST(TerminalGlyphs, EveryCp437GlyphHasAStandIn) {
  const base::CodePage& page = base::Cp437();
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = base::DisplayGlyph(page, static_cast<uint8_t>(b));
    const StandIn s = StandInFor(glyph);
    EXPECT_TRUE(s.acs != 0 || s.ascii != '?' || glyph == U'?' || glyph == U'¿') << "byte " << b;
    EXPECT_LT(static_cast<unsigned char>(s.ascii), 0x80);
  }
  // Double lines draw as single ones; accents go.
  EXPECT_EQ(StandInFor(U'╔').acs, 'l');
  EXPECT_EQ(StandInFor(U'╬').acs, 'n');
  EXPECT_EQ(StandInFor(U'Ç').ascii, 'C');
  EXPECT_EQ(StandInFor(U'ÿ').ascii, 'y');
  EXPECT_EQ(StandInFor(U'Ą').ascii, '?');  // a letter with no stand-in
}

TEST(TerminalGlyphs, TheLocaleOrTheSettingChooses) {
  EXPECT_EQ(GlyphOutputForCodeset("UTF-8"), GlyphOutput::kUnicode);
  EXPECT_EQ(GlyphOutputForCodeset("utf8"), GlyphOutput::kUnicode);
  EXPECT_EQ(GlyphOutputForCodeset("ANSI_X3.4-1968"), GlyphOutput::kAscii);
  EXPECT_EQ(GlyphOutputForCodeset("ISO-8859-15"), GlyphOutput::kAscii);
  EXPECT_EQ(GlyphSetting("Unicode"), GlyphOutput::kUnicode);
  EXPECT_EQ(GlyphSetting("ascii"), GlyphOutput::kAscii);
  EXPECT_EQ(GlyphSetting("auto"), std::nullopt);
}

}  // namespace
}  // namespace tavix::rt::term
