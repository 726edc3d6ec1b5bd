// The code page test on the headless screen: the table list, then the glyph list a window at
// a time, each page's bytes drawn under that page.
#include "app/code_page.h"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/app_testutil.h"
#include "app/dispatch.h"
#include "rt/base/codepage.h"

namespace tavix::app {
namespace {

namespace base = rt::base;

using CodePageTest = AppTest;

std::string Replacements(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "\xEF\xBF\xBD";  // U+FFFD
  }
  return out;
}

// The cells of a frame's row from a column on, as UTF-8.
std::string Cells(const lib::testutil::WaitRecorder::Frame& f, int row, int col, int count) {
  const std::string& r = f.rows[static_cast<size_t>(row)];
  size_t at = 0;
  auto next = [&r](size_t i) {
    ++i;
    while (i < r.size() && (static_cast<unsigned char>(r[i]) & 0xC0) == 0x80) {
      ++i;
    }
    return i;
  };
  for (int c = 0; c < col; ++c) {
    at = next(at);
  }
  size_t end = at;
  for (int c = 0; c < count; ++c) {
    end = next(end);
  }
  return r.substr(at, end - at);
}

TEST_F(CodePageTest, EveryOfferedTableOnceWithItsLastPage) {
  const std::map<std::string, std::string> tables = GET_LIST_OF_REAL_CODEPAGES();
  std::set<std::string> expected;
  for (const std::string& id : base::CodePageList()) {
    expected.insert(base::CodePageTableId(id));
  }
  ASSERT_EQ(tables.size(), expected.size());
  for (const auto& [table, id] : tables) {
    EXPECT_EQ(base::CodePageTableId(id), table);
  }
  EXPECT_EQ(tables.at("cp437"), "UTF8");  // of EL437 EN IT437 SV437C UTF8
  EXPECT_EQ(tables.at("iso8859-1b"), "ITISB");
}

TEST_F(CodePageTest, TablesThenGlyphsUnderEachPageAWindowAtATime) {
  const std::map<std::string, std::string> tables = GET_LIST_OF_REAL_CODEPAGES();
  lib::testutil::WaitRecorder& rec = RecordWaits();
  FillPattern();
  const auto before = Shown();
  Feed({'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'});
  Dispatch(kCodePage);
  EXPECT_TRUE(AllKeysRead());
  EXPECT_EQ(base::ActiveCodePage().id, "EN");
  EXPECT_EQ(Differences(Shown(), before), 0);
  // One pause after the tables, one after every ten pages of the 82, one at the end.
  ASSERT_EQ(rec.frames.size(), 10u);

  // The tables, growing upwards from the window's last interior row (51).
  const auto& list = rec.frames[0];
  EXPECT_EQ(list.Column(1, "┌───"), 1);
  EXPECT_EQ(list.Column(52, "└─Premi un tasto──"), 1);
  int row = 51 - static_cast<int>(tables.size()) + 1;
  EXPECT_EQ(Cells(list, row - 2, 1, 14), "│Code Page:EN ");
  EXPECT_EQ(Cells(list, row - 1, 1, 28), "│DB Code Page:<undefined U> ");
  for (const auto& [table, id] : tables) {
    EXPECT_EQ(Cells(list, row++, 2, static_cast<int>(table.size()) + 1), table + " ");
  }

  // Pages 1-10: UTF8 first, its bytes above 127 shown as replacement characters.
  const auto& first = rec.frames[1];
  EXPECT_EQ(Cells(first, 2, 2, 5), "UTF8 ");
  EXPECT_EQ(Cells(first, 3, 2, 76),
            "      ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEF");
  EXPECT_EQ(Cells(first, 4, 2, 76),
            "      GHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂" + Replacements(13));
  EXPECT_EQ(Cells(first, 5, 2, 76), "      " + Replacements(70));
  EXPECT_EQ(Cells(first, 6, 2, 52), "      " + Replacements(45) + " ");
  EXPECT_EQ(Cells(first, 7, 2, 6), "BG866 ");
  EXPECT_EQ(Cells(first, 10, 43, 3), "░▒▓");  // cp866 keeps the shades at 176-178
  if (base::FindCodePage("CSKAMC") == nullptr) {
    EXPECT_EQ(Cells(first, 42, 2, 23), "CSKAMC non disponibile ");
  }
  EXPECT_EQ(Cells(first, 47, 2, 6), "CSWIN ");
  EXPECT_EQ(Cells(first, 50, 43, 3), "°±˛");  // Windows-1250 at 176-178

  // Pages 11-20 end with EN: cp437's shades at 176-178, in the third slice (a page's rows
  // are its id and the bytes 1-70, 71-140, 141-210, 211-255).
  const auto& second = rec.frames[2];
  EXPECT_EQ(Cells(second, 47, 2, 3), "EN ");
  EXPECT_EQ(Cells(second, 50, 43, 3), "░▒▓");
  // Pages 31-40: HR646 has nothing above 127, so the cp437 glyphs show.
  const auto& fourth = rec.frames[4];
  EXPECT_EQ(Cells(fourth, 7, 2, 6), "HR646 ");
  EXPECT_EQ(Cells(fourth, 10, 43, 3), "░▒▓");
  // Pages 41-50: ITISB has cp437's lines from 177 on, ITISO Latin-1 signs.
  const auto& fifth = rec.frames[5];
  EXPECT_EQ(Cells(fifth, 22, 2, 6), "ITISB ");
  EXPECT_EQ(Cells(fifth, 25, 43, 3), "°▒▓");
  EXPECT_EQ(Cells(fifth, 27, 2, 6), "ITISO ");
  EXPECT_EQ(Cells(fifth, 30, 43, 3), "°±²");
}

}  // namespace
}  // namespace tavix::app
