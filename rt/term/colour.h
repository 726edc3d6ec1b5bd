// Colours: the colour-string notation ("W+/B,N/W,,,GB/B") and the current colour of the
// program. The parser and the text form are pure functions; SETCOLOR, COLORSELECT and the
// attribute queries work on the one colour setting of the process. An attribute byte has the
// foreground in bits 0-2, its intensity in bit 3, the background in bits 4-6 and blink
// (shown as a bright background) in bit 7.
#ifndef TAVIX_RT_TERM_COLOUR_H_
#define TAVIX_RT_TERM_COLOUR_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::rt::term {

// Colour indexes of a colour string.
namespace colour {
constexpr int kStandard = 0;
constexpr int kEnhanced = 1;
constexpr int kBorder = 2;
constexpr int kBackground = 3;
constexpr int kUnselected = 4;
}  // namespace colour

// The attribute of one entry ("W+/B", "GB/N*", "15/1", "I"); nullopt when the entry holds
// no recognised character (empty, blanks), which leaves that position unchanged.
// Letters B G R add bits to the side being read (W = all, N clears it); "/" switches from
// foreground to background; "+" sets intensity and "*" blink wherever they stand; a number
// 0..15 (mod 16) sets the side, a background number >= 8 sets blink; "I" is N/W with the
// following letters going to the background; "X" is black on black; "U" (underline) is a
// blue foreground. Case and unknown characters are ignored.
std::optional<uint8_t> ParseColorEntry(std::string_view entry);

// A colour setting: one attribute per colour index.
using ColorSpec = std::vector<uint8_t>;

// The runtime's default setting "W/N,N/W,N/N,N/N,N/W".
ColorSpec DefaultColorSpec();
// `spec` changed by a colour string as SETCOLOR does: only the positions the string gives
// change (a longer string adds positions), entry 1 is copied to entry 4 unless the string
// gives entry 4 as well, and "" restores the default.
ColorSpec ApplyColorString(ColorSpec spec, std::string_view colour);
// Canonical text of one attribute: foreground letters, "+" if intense, "/", background
// letters, "*" if blink; N for black, W for white, otherwise B, G, R in that order.
std::string ColorEntryText(uint8_t attr);
// The canonical text of a whole setting, entries joined by ",".
std::string ColorSpecText(const ColorSpec& spec);

// SETCOLOR(): the current setting in canonical form.
std::string SETCOLOR();
// SETCOLOR(c): applies `c` (see ApplyColorString), selects index 0, returns the previous
// setting in canonical form.
std::string SETCOLOR(std::string_view colour);
// COLORSELECT(n): picks the entry used by later output; an index outside the setting is
// ignored. Returns the previously selected index.
int COLORSELECT(int index);
// HB_COLORINDEX(c, n): entry n (0-based) of `colour` as written, blanks trimmed; "" when the
// string has no such entry.
std::string HB_COLORINDEX(std::string_view colour, int index);

// The attribute of the selected entry: what output uses when no colour is given.
uint8_t CurrentAttribute();
// The attribute of entry `index` of the current setting (0 when the setting has none).
uint8_t ColorAttribute(int index);
// The attribute a colour argument of an output call means: entry 0 of `colour`, or the
// current attribute when `colour` gives none.
uint8_t AttributeOf(std::string_view colour);

// How a monochrome terminal shows an attribute, with the means it has: reverse video, bold,
// underline, or nothing at all. The lighter colour of the two is the text: reverse video when
// it is the background. It is bold when it is intense or a hue (neither black, grey nor
// white), and a blue on either side ("U" is blue) underlines; two sides alike in brightness
// show nothing. So the pairs of the program's colour strings that differ in colour differ in
// monochrome too: N/W and N/BG (a browse's cells and its highlight), B/W and B/BG, N/W and U/W
// (a menu entry and its hot letter), W+/R and W+/B (an alert's box and its current button).
struct MonoStyle {
  bool hidden = false;
  bool reverse = false;
  bool bold = false;
  bool underline = false;
  friend bool operator==(const MonoStyle&, const MonoStyle&) = default;
};
MonoStyle MonoStyleOf(uint8_t attr);

// Colour or monochrome, decided once at start from the terminal's colour count, the NO_COLOR
// environment variable (set and not empty) and the program's monochrome switch.
bool DecideIsColor(int terminal_colors, bool no_color_env, bool mono_switch);
// ISCOLOR(): the decision in force (true until the terminal is started).
bool ISCOLOR();
// Records the decision; returns the previous one.
bool SetIsColor(bool on);
// Back to the default setting, index 0, colour (tests).
void ResetColors();

}  // namespace tavix::rt::term

#endif  // TAVIX_RT_TERM_COLOUR_H_
