// Message boxes (WINDISP, WINDOW, FLASH) and the monitor window (WINMONITOR).
#include "lib/win/message_box.h"

#include <algorithm>

#include "lib/win/output.h"
#include "lib/win/palette.h"
#include "lib/win/tones.h"
#include "rt/base/text.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/terminal.h"

namespace tavix::lib::win {

namespace term = rt::term;
namespace base = rt::base;

namespace {

// The box must be at least this footer's length less one wide, so the footer fits on the bottom
// edge.
constexpr std::string_view kFlashFooter = "\xFE\xFE Premi un tasto \xFE\xFE";

// Opens the box of WINDISP around `lines` at least `min_width` wide; `centre` lays each line
// out centred, otherwise the lines are written as they are.
WindowRecord OpenBox(const std::vector<std::string>& lines, bool centre, std::optional<int> row,
                     std::optional<int> col, int min_width) {
  // The width is the longest line, but never less than min_width.
  int w = min_width;
  for (const std::string& line : lines) {
    w = std::max(w, static_cast<int>(line.size()));
  }
  const int n = static_cast<int>(lines.size());
  // Centring uses integer division: with MYMAXROW() 24 and 3 lines the top is 10.
  int top = row.value_or((MYMAXROW() - n) / 2);
  int left = col.value_or((MYMAXCOL() - w) / 2);
  // The bottom row top + n + 1 leaves one frame row above and below the n lines. The right column
  // left + w + 3 makes w + 4 columns: a frame and a blank on each side of the text.
  WindowRecord box = WINOPEN(top, left, top + n + 1, left + w + 3,
                             {.frame_colour = palette::kMessageFrame.Pick(),
                              .body_colour = palette::kMessageBody.Pick(),
                              .frame_glyphs = std::string(kDefaultFrame),
                              .shadow = true});
  for (int i = 1; i <= n; ++i) {
    const std::string& line = lines[i - 1];
    // Centred lines are padded to w and then right-trimmed, so only the leading padding is
    // written.
    WINSAY(box, i, 2, centre ? base::RTRIM(base::PADC(base::Value(line), w)) : line);
  }
  return box;
}

void Flash(const std::vector<std::string>& lines, bool centre) {
  // The tone sounds before the box opens.
  term::TONE(tone::kAttention);
  WindowRecord box =
      OpenBox(lines, centre, std::nullopt, std::nullopt, static_cast<int>(kFlashFooter.size()) - 1);
  WINTIT(box, 1, kFlashFooter);
  // INKEY(0) waits for a key and consumes it, so the key does not reach the next read.
  term::INKEY(0);
  WINCLOSE(box);
}

}  // namespace

WindowRecord WINDISP(std::string_view text, std::optional<int> row, std::optional<int> col) {
  // A single text is written as it is; only the list form centres its lines.
  return OpenBox({std::string(text)}, false, row, col, 0);
}

WindowRecord WINDISP(const std::vector<std::string>& lines, std::optional<int> row,
                     std::optional<int> col) {
  return OpenBox(lines, true, row, col, 0);
}

WindowRecord WINDOW(std::string_view text) {
  term::TONE(tone::kAttention);
  return WINDISP(text);
}

WindowRecord WINDOW(const std::vector<std::string>& lines) {
  term::TONE(tone::kAttention);
  return WINDISP(lines);
}

void FLASH(std::string_view text) { Flash({std::string(text)}, false); }

void FLASH(const std::vector<std::string>& lines) { Flash(lines, true); }

WindowRecord WINMONITOR(std::string_view title, std::string_view footer, int height, int width,
                        std::string_view colour) {
  // An empty colour falls back to the monitor default, and a colour longer than 3 characters is
  // used unchanged.
  std::string frame_colour(colour.empty() ? palette::kMonitorFrame : colour);
  if (!colour.empty() && colour.size() <= 3) {
    // Example: "R" gives "N/R,R/N".
    frame_colour = "N/" + std::string(colour) + "," + std::string(colour) + "/N";
  }
  // The frame test uses the requested size before the clamps below, so only a request of exactly
  // MYMAXCOL() or MYMAXROW() drops the frame.
  std::string_view glyphs =
      width == MYMAXCOL() || height == MYMAXROW() ? std::string_view("") : kDefaultFrame;
  width = std::min(width, MYMAXCOL() - 3);
  height = std::min(height, MYMAXROW() - 3);
  // SETCOLOR() without argument supplies the current colour as the body colour.
  return WINOPEN(2, 2, 2 + height, 2 + width,
                 {.title = std::string(title),
                  .footer = std::string(footer),
                  .frame_colour = frame_colour,
                  .body_colour = term::SETCOLOR(),
                  .frame_glyphs = std::string(glyphs)});
}

}  // namespace tavix::lib::win
