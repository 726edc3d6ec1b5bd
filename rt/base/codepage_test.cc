/*
 * Tests code page conversion and the catalogue through public calls only: cp437 bytes to UTF-8 and
 * back, console glyphs for control bytes, the missing byte for bad or unknown UTF-8, and, for the
 * 90 catalogue ids, offering, table ids, iconv-built tables, case maps and selection. The active
 * page is global, so the catalogue fixture selects "EN" again after each test.
 */
#include "rt/base/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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
  // The string is built with an explicit length because a "\0" literal would convert to an empty
  // string.
  EXPECT_EQ(ToUtf8(std::string(1, '\0'), Cp437()), "\xE2\x80\x87");  // figure space
}

TEST(CodePageTest, UnknownAndBrokenUtf8BecomeTheMissingByte) {
  // The euro sign has no cp437 byte, a lead byte at the end is incomplete and 0xFF starts no
  // sequence; each gives one '?' and the next byte still converts.
  EXPECT_EQ(FromUtf8("€x", Cp437()), "?x");
  EXPECT_EQ(FromUtf8("a\xC3", Cp437()), "a?");
  EXPECT_EQ(FromUtf8("\xFFz", Cp437()), "?z");
}

// Selects "EN" again after each test: the active page is global.
class CodePageCatalogueTest : public ::testing::Test {
 protected:
  void TearDown() override { SelectCodePage("EN"); }
  // Fails the test for an id that is not offered but still returns a page, cp437, so the caller
  // can go on.
  static const CodePage& Page(std::string_view id) {
    const CodePage* p = FindCodePage(id);
    EXPECT_NE(p, nullptr) << id;
    return p ? *p : Cp437();
  }
};

TEST_F(CodePageCatalogueTest, NinetyPagesOfferedOrReportedMissing) {
  std::vector<std::string> offered = CodePageList();
  std::vector<std::string> missing = UnavailableCodePages();
  EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
  std::set<std::string> all(offered.begin(), offered.end());
  all.insert(missing.begin(), missing.end());
  EXPECT_EQ(all.size(), 90u);
  // With the set size also 90, equal counts mean no id repeats and none is both offered and
  // missing.
  EXPECT_EQ(offered.size() + missing.size(), 90u);
  for (const char* id : {"EN", "UTF8", "IT850", "ITISO", "ITISB", "HR646", "RU866", "BGMIK"}) {
    EXPECT_TRUE(std::binary_search(offered.begin(), offered.end(), id)) << id;
  }
  for (const std::string& id : missing) {
    EXPECT_EQ(FindCodePage(id), nullptr) << id;
    EXPECT_EQ(CodePageTableId(id), "") << id;
  }
}

TEST_F(CodePageCatalogueTest, TableIds) {
  // Lookup is exact and case sensitive: "en" finds nothing, while UTF8 and SV437C share cp437's
  // table.
  const std::pair<const char*, const char*> cases[] = {
      {"EN", "cp437"},         {"UTF8", "cp437"},      {"SV437C", "cp437"}, {"IT850", "cp850"},
      {"ITISB", "iso8859-1b"}, {"ITISO", "iso8859-1"}, {"BGMIK", "bg-mik"}, {"RUKOI8", "koi-8"},
      {"UAKOI8", "koi-8u"},    {"HR646", "iso646-yu"}, {"NOSUCH", ""},      {"en", ""},
  };
  for (const auto& [id, table] : cases) {
    EXPECT_EQ(CodePageTableId(id), table) << id;
  }
}

TEST_F(CodePageCatalogueTest, IconvTablesMapBytes) {
  struct Case {
    const char* page;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"IT850", "\x82\x85\x90", "éàÉ"},
      {"ITISO", "\xE9\xB3", "é³"},
      {"ITISB", "\xE9\xB3\xC4\xDB\x80\x7F", "é│─█€⌂"},
      {"RU866", "\xA0\x80", "аА"},
      {"PLWIN", "\xB9\xA5", "ąĄ"},
      {"HR646", "@[", "ŽŠ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.bytes, Page(c.page)), c.utf8) << c.page;
    EXPECT_EQ(FromUtf8(c.utf8, Page(c.page)), c.bytes) << c.page;
  }
}

TEST_F(CodePageCatalogueTest, BytesWithoutCharacterShowCp437) {
  // Control bytes everywhere, bytes above 127 on the 7-bit table, undefined cp1252 bytes.
  EXPECT_EQ(ToUtf8("\x01\x1F", Page("ITISO")), "☺▼");
  // HR646 is a 7-bit table, so its bytes above 127 borrow the cp437 glyphs.
  EXPECT_EQ(ToUtf8("\x82\xB3", Page("HR646")), "é│");
  EXPECT_EQ(ToUtf8("\x81", Page("ITWIN")), "ü");
  // A real character wins over a borrowed glyph when converting back.
  EXPECT_EQ(FromUtf8("ü", Page("ITWIN")), "\xFC");
  // HR646 shows another letter at 0x40 and holds '@' at no byte of its own, so '@' becomes the
  // missing byte.
  EXPECT_EQ(FromUtf8("@", Page("HR646")), "?");
  // Tab and newline pass unchanged although the table draws those bytes with borrowed glyphs.
  EXPECT_EQ(FromUtf8("a\tb\n", Page("ITISO")), "a\tb\n");
  for (const std::string& id : CodePageList()) {
    const CodePage& p = Page(id);
    for (int b = 0; b < 256; ++b) {
      char32_t cp = p.to_unicode[b];
      EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << id << " byte " << b;
    }
  }
}

TEST_F(CodePageCatalogueTest, LetterCase) {
  const CodePage& en = Cp437();
  EXPECT_EQ(en.upper['a'], 'A');
  EXPECT_EQ(en.lower['Z'], 'z');
  EXPECT_EQ(en.upper[0x82], 0x82);  // é stays under "EN"
  EXPECT_EQ(en.upper[0x87], 0x87);
  EXPECT_EQ(Page("UTF8").upper[0x82], 0x82);
  EXPECT_EQ(Page("IT850").upper[0x82], 0x90);
  // IT437 shares cp437's table but gets derived case maps, so é pairs with É; EN and UTF8 keep
  // ASCII-only case.
  EXPECT_EQ(Page("IT437").upper[0x82], 0x90);
  EXPECT_EQ(Page("ITISO").upper[0xE9], 0xC9);
  EXPECT_EQ(Page("ITISO").upper[0xF7], 0xF7);  // the division sign has no case
  EXPECT_EQ(Page("RU866").upper[0xA0], 0x80);
  EXPECT_EQ(Page("ELISO").lower[0xC1], 0xE1);
  EXPECT_EQ(Page("PLWIN").lower[0xA5], 0xB9);
  // Every pair goes both ways.
  for (const std::string& id : CodePageList()) {
    const CodePage& p = Page(id);
    for (int b = 0; b < 256; ++b) {
      if (p.upper[b] != b) {
        EXPECT_EQ(p.lower[p.upper[b]], b) << id << " byte " << b;
      }
    }
  }
}

TEST_F(CodePageCatalogueTest, SelectReturnsThePreviousPage) {
  EXPECT_EQ(SelectCodePage("IT850"), "EN");
  EXPECT_EQ(ActiveCodePage().id, "IT850");
  // An unknown id returns the current id and leaves it active.
  EXPECT_EQ(SelectCodePage("NOSUCH"), "IT850");
  EXPECT_EQ(ActiveCodePage().id, "IT850");
  EXPECT_EQ(SelectCodePage("EN"), "IT850");
  EXPECT_EQ(&ActiveCodePage(), &Cp437());
}

TEST_F(CodePageCatalogueTest, Utf8PageKeepsUtf8AndShowsStrayBytesAsCp437) {
  const CodePage& u = Page("UTF8");
  EXPECT_TRUE(u.utf8);
  EXPECT_EQ(ToUtf8("città", u), "città");
  // The lone 0x85 and the trailing incomplete 0xC3 are not UTF-8, so each shows its cp437 glyph.
  EXPECT_EQ(ToUtf8("\x85x\xC3", u), "àx├");
  EXPECT_EQ(FromUtf8("città", u), "città");
}

}  // namespace
}  // namespace tavix::rt::base
