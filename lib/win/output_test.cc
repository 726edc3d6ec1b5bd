/*
 * Tests window output (WINPUSH, WINSAY, WINWAIT, WINPAUSA) on the headless terminal, with queued
 * keys and virtual time. RowRecorder replaces the fixture's driver through OutputTest::Record. It
 * logs each change of one screen row with the driver's time, so tests can compare the sequence of
 * footers and countdown steps. Other tests read cells, attributes, the colour, the cursor and
 * LASTKEY directly after each call.
 */
#include "lib/win/output.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lib/win/screen_testutil.h"
#include "rt/base/date.h"
#include "rt/base/settings.h"
#include "rt/term/colour.h"
#include "rt/term/driver_headless.h"
#include "rt/term/input.h"
#include "rt/term/terminal.h"

namespace tavix::lib::win {
namespace {

namespace term = rt::term;
namespace base = rt::base;

// A headless terminal that also records every new text one row shows, with the virtual time.
class RowRecorder : public term::HeadlessDriver {
 public:
  // Same size as the fixture's terminal, so row and column numbers mean the same.
  explicit RowRecorder(int row) : HeadlessDriver(53, 132), row_(row) {}
  void Present(const term::Screen& screen, const term::CursorState& cursor) override {
    HeadlessDriver::Present(screen, cursor);
    std::string text = RowText(row_);
    // Only changes are logged, so repeated presents of an unchanged row add no entry.
    if (seen_.empty() || seen_.back().second != text) {
      seen_.emplace_back(NowMs(), text);
    }
  }
  // The texts shown, from the `from`th column on, trailing blanks dropped.
  std::vector<std::pair<int64_t, std::string>> Seen(int from, int64_t start_ms) const {
    std::vector<std::pair<int64_t, std::string>> out;
    for (const auto& [ms, text] : seen_) {
      // Times are given relative to start_ms.
      out.emplace_back(ms - start_ms, Trim(text, from));
    }
    return out;
  }

 private:
  // Each skipped code point is one lead byte plus any continuation bytes (10xxxxxx), so frame
  // glyphs count as one column each.
  static std::string Trim(const std::string& utf8, int from) {
    // Skip `from` code points, then drop trailing blanks.
    size_t i = 0;
    for (int n = 0; n < from && i < utf8.size(); ++n) {
      do {
        ++i;
      } while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80);
    }
    std::string s = utf8.substr(i);
    // For an all-blank row, find_last_not_of gives npos and npos + 1 wraps to 0, so the result is
    // "".
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  int row_;
  std::vector<std::pair<int64_t, std::string>> seen_;
};

class OutputTest : public testutil::ScreenTest {
 protected:
  // Installs a recorder of screen row `row` as the terminal.
  RowRecorder& Record(int row) {
    // The reference is taken before ownership moves to SetDriver.
    auto driver = std::make_unique<RowRecorder>(row);
    RowRecorder& r = *driver;
    term::SetDriver(std::move(driver));
    // term_ is repointed so that the fixture's helpers read the new driver.
    term_ = &r;
    return r;
  }
};

TEST_F(OutputTest, WinpushGrowsUpDownOrClears) {
  // The frame is rows 5 and 12 and columns 10 and 30, so the interior is rows 6..11 and columns
  // 11..29.
  WindowRecord w =
      WINOPEN(5, 10, 12, 30, {.title = "Log", .body_colour = "W/B"});  // interior rows 6..11
  // A colour and a cursor position are set so the end of the test can check they come back.
  term::SETCOLOR("GR+/R");
  term::SETPOS(1, 2);
  WINPUSH(w, "uno");
  WINPUSH(w, "due");
  // Each push scrolls up and writes on row 11, so "uno" has moved to row 10.
  EXPECT_EQ(term_->TextAt(11, 11, 4), "due ");
  EXPECT_EQ(term_->TextAt(10, 11, 4), "uno ");
  EXPECT_EQ(term_->AttrAt(11, 11), 0x17);
  WINPUSH(w, "tre", 1, false, "W+/G");
  EXPECT_EQ(term_->AttrAt(11, 11), 0x2F);
  // Minus one scrolls down and writes on the top row, 6.
  WINPUSH(w, "quattro", -1);
  EXPECT_EQ(term_->TextAt(6, 11, 8), "quattro ");
  EXPECT_EQ(term_->TextAt(11, 11, 4), "due ");  // scrolled down one
  // Zero clears the interior; 30 characters are cut to 30 - 10 - 1 = 19.
  WINPUSH(w, std::string(30, 'x'), 0);          // cleared, first row, cut to the interior
  EXPECT_EQ(term_->TextAt(6, 10, 21), "│" + std::string(19, 'x') + "│");
  for (int r = 7; r <= 11; ++r) {
    EXPECT_EQ(term_->TextAt(r, 11, 19), std::string(19, ' ')) << r;
  }
  EXPECT_EQ(term::SETCOLOR(), "GR+/R,N/W,N/N,N/N,N/W");
  EXPECT_EQ(term::ROW(), 1);
  EXPECT_EQ(term::COL(), 2);
  // Without pause the count is never incremented.
  EXPECT_EQ(w.pushedLines, 0);  // counted only with pauses
}

TEST_F(OutputTest, WinpushPausesEveryInteriorHeightLessTwoLines) {
  // Row 16 is the bottom frame row, where the footer shows.
  RowRecorder& rec = Record(16);
  WindowRecord w =
      WINOPEN(5, 10, 16, 50, {.title = "Log", .footer = "Esc=Esce"});  // interior rows 6..15: ten
  term_->FeedKey('a');
  term_->FeedKey('b');
  for (int i = 1; i <= 20; ++i) {
    WINPUSH(w, "riga " + std::to_string(i), 1, true);
    // Two keys are pending before the 8th push, one until the 16th and none after; twenty pushes
    // leave 20 - 16 = 4 counted.
    size_t expected_pending = i < 8 ? 2 : i < 16 ? 1 : 0;
    ASSERT_EQ(term_->pending_input() + term::PendingEvents(), expected_pending) << i;
  }
  EXPECT_EQ(w.pushedLines, 4);
  EXPECT_EQ(w.footer, "Esc=Esce");
  std::vector<std::string> footers;
  // The first entry is "" because the row was blank before the window was drawn.
  for (const auto& [ms, text] : rec.Seen(11, 0)) {
    footers.push_back(text);
  }
  // The bottom row from column 11: the fill glyph, the text, fill up to column 49, the corner.
  auto edge = [](const std::string& text) {
    std::string line = "─" + text;
    for (size_t i = text.size(); i < 38; ++i) {
      line += "─";
    }
    return line + "┘";
  };
  EXPECT_EQ(footers,
            (std::vector<std::string>{"", edge("Esc=Esce"), edge("Premi un Tasto"),
                                      edge("Esc=Esce"), edge("Premi un Tasto"), edge("Esc=Esce")}));
}

TEST_F(OutputTest, WinpushPauseInAFramelessWindowStillWaits) {
  // Empty frame glyphs give a window without a frame, so the footer has nowhere to show.
  WindowRecord w = WINOPEN(5, 10, 16, 50, {.footer = "Piede", .frame_glyphs = ""});
  std::string bottom = term_->TextAt(16, 10, 41);
  for (int i = 1; i < 8; ++i) {
    WINPUSH(w, "x", 1, true);
  }
  // The eighth push reaches the threshold and, with no key queued, the driver throws while
  // waiting.
  EXPECT_THROW(WINPUSH(w, "x", 1, true), term::HeadlessDriver::InputExhausted);
  term_->FeedKey('k');
  // The count was reset to 0 before the throw, so it is set to 7 to make the next push pause
  // again.
  w.pushedLines = 7;
  WINPUSH(w, "x", 1, true);
  EXPECT_EQ(term::LASTKEY(), 'k');
  // The bottom row is unchanged: no footer was ever drawn.
  EXPECT_EQ(term_->TextAt(16, 10, 41), bottom);
}

TEST_F(OutputTest, WinsayWritesDisplayTextCutBeforeTheRightEdge) {
  // The date format decides how VAR2STR renders the date case.
  base::settings().SetDateFormat("dd-mm-yyyy");
  WindowRecord w = WINOPEN(5, 10, 12, 30, {.body_colour = "W/B"});
  term::SETPOS(0, 0);
  // Shape 2 is set to check it comes back after WINSAY hides the cursor.
  term::SETCURSOR(2);
  struct Case {
    base::Value value;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {true, ".t."},
      {base::Value::Int(7), "         7"},
      {base::MakeDate(2024, 3, 5), "05-03-2024"},
      {base::Value::NewList({true, "a", base::Value()}), "<array[3]>"},
      {std::string(40, 'z'), std::string(18, 'z')},  // columns 12..29: up to the right edge
  };
  for (const Case& c : cases) {
    WINSAY(w, 2, 2, c.value);
    // Row 7 = top 5 + 2, and column 12 = left 10 + 2.
    EXPECT_EQ(term_->TextAt(7, 12, static_cast<int>(c.shown.size())), c.shown);
  }
  EXPECT_EQ(term_->TextAt(7, 30, 1), "│");
  EXPECT_EQ(term_->AttrAt(7, 12), 0x17);
  EXPECT_EQ(term::ROW(), 0);
  EXPECT_EQ(term::COL(), 0);
  EXPECT_EQ(term::SETCURSOR(), 2);

  // A negative column blanks the rest of the row first.
  term::DISPOUTAT(8, 11, std::string(19, '#'));
  // Column -5 blanks columns 15..29, then writes "ab" at 15; columns 11..14 keep their '#'.
  WINSAY(w, 3, -5, "ab", "W+/R");
  EXPECT_EQ(term_->TextAt(8, 10, 21), "│####ab             │");
  EXPECT_EQ(term_->AttrAt(8, 15), 0x4F);
  EXPECT_EQ(term_->AttrAt(8, 29), 0x4F);
}

TEST_F(OutputTest, WinwaitCountsDownAndEndsOnEnter) {
  RowRecorder& rec = Record(10);
  WindowRecord w = WINOPEN(5, 10, 10, 70, {.footer = "Piede"});
  const int64_t start = term_->NowMs();
  // The last argument is the delay: 'x' arrives 1200 ms in and is read and dropped.
  term_->FeedKey('x', -1, -1, 1200);  // dropped
  term_->FeedKey(13, -1, -1, 2300);   // 3500 ms after the start
  WINWAIT(w, 10);
  // Enter ends the ten-second wait at 3500 ms.
  EXPECT_EQ(term_->NowMs() - start, 3500);
  EXPECT_EQ(term::LASTKEY(), 13);
  EXPECT_EQ(w.footer, "Piede");
  std::vector<std::pair<int64_t, std::string>> seen = rec.Seen(12, start);
  const std::string tail = "  ■■ Premi RETURN/INVIO ■■";
  std::vector<std::pair<int64_t, std::string>> expected = {
      {0, "Attendi: 10"},
      {0, "Attendi:00:00:10" + tail},
      {1000, "Attendi:00:00:09" + tail},
      {2000, "Attendi:00:00:08" + tail},
      {3000, "Attendi:00:00:07" + tail},
      {3500, "Piede"},
  };
  // Earlier entries from drawing the window are dropped by keeping only the last expected.size()
  // ones.
  ASSERT_GE(seen.size(), expected.size());
  seen.erase(seen.begin(), seen.end() - expected.size());
  for (auto& [ms, text] : seen) {
    // Each row is cut at its first fill glyph so only the footer text is compared.
    text = text.substr(0, text.find("─"));
  }
  for (auto& [ms, text] : expected) {
    text = text.substr(0, text.find("─"));
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(OutputTest, WinwaitRunsOutAndKeepsTheLastKey) {
  WindowRecord w = WINOPEN(5, 10, 10, 70, {.footer = "Piede"});
  term::SetLastKey(27);
  const int64_t start = term_->NowMs();
  WINWAIT(w, 3);
  // With no key, the full three seconds pass on the virtual clock.
  EXPECT_EQ(term_->NowMs() - start, 3000);
  EXPECT_EQ(term::LASTKEY(), 27);  // nothing was read
  EXPECT_EQ(term_->TextAt(10, 11, 6), "─Piede");

  term_->FeedKey('q', -1, -1, 500);
  WINWAIT(w, 2);
  // The 'q' at 500 ms is kept but does not end the wait: 3000 + 2000 ms.
  EXPECT_EQ(term_->NowMs() - start, 5000);  // other keys do not end it
  EXPECT_EQ(term::LASTKEY(), 'q');
}

TEST_F(OutputTest, WinwaitOfZeroPausesByTheLastKey) {
  WindowRecord w = WINOPEN(5, 10, 10, 70, {.footer = "Piede"});
  term::SetLastKey(23);  // Ctrl-W: no pause
  WINWAIT(w, 0);
  EXPECT_EQ(term_->TextAt(10, 11, 6), "─Piede");
  term::SetLastKey(13);
  // The throw comes before the footer is put back, so the pause's footer stays on screen.
  EXPECT_THROW(WINWAIT(w, 0), term::HeadlessDriver::InputExhausted);  // waits for a key
  EXPECT_EQ(term_->TextAt(10, 11, 15), "─Premi un tasto");
  // The footer is restored by hand before the next check.
  WINTIT(w, 1, "Piede");
  term_->FeedKey('z');
  WINWAIT(w, 0);
  EXPECT_EQ(term::LASTKEY(), 'z');
  EXPECT_EQ(term_->TextAt(10, 11, 6), "─Piede");
}

TEST_F(OutputTest, WinpausaByLastKey) {
  WindowRecord w = WINOPEN(5, 10, 10, 70, {.footer = "Piede"});
  // After Esc: the footer, a tone, and at most one second.
  term::SetLastKey(27);
  int64_t start = term_->NowMs();
  WINPAUSA(w);
  // The Esc pause waits at most one second of virtual time.
  EXPECT_EQ(term_->NowMs() - start, 1000);
  EXPECT_EQ(term_->tones(), 1);
  EXPECT_EQ(term_->TextAt(10, 11, 19), "─■■ INTERRUZIONE ■■");
  EXPECT_EQ(w.footer, "\xFE\xFE INTERRUZIONE \xFE\xFE");
  term_->FeedKey('k', -1, -1, 300);
  term::SetLastKey(27);
  start = term_->NowMs();
  WINPAUSA(w);
  // A key queued at 300 ms ends the Esc pause early.
  EXPECT_EQ(term_->NowMs() - start, 300);

  // After Ctrl-W: nothing at all.
  WINTIT(w, 1, "Piede");
  term::SetLastKey(23);
  term_->FeedKey('k');
  WINPAUSA(w);
  EXPECT_EQ(term_->TextAt(10, 11, 6), "─Piede");
  // Ctrl-W read nothing, so the queued key is still waiting.
  EXPECT_EQ(term::NEXTKEY(), 'k');

  // Otherwise: "Premi un tasto" and a key.
  term::SetLastKey(13);
  WINPAUSA(w);
  // The default case consumed the queued key.
  EXPECT_EQ(term::LASTKEY(), 'k');
  EXPECT_EQ(term_->TextAt(10, 11, 15), "─Premi un tasto");
  EXPECT_EQ(w.footer, "Premi un tasto");  // left as shown
}

}  // namespace
}  // namespace tavix::lib::win
