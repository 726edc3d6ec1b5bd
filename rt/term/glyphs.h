// What the screen's glyphs become on a terminal that cannot show them as Unicode: a terminal
// whose locale is not UTF-8 (LANG=C on the Linux console, an ISO 8859 xterm). There the lines,
// corners, shades, arrows and a few symbols are drawn with the terminal's alternate character
// set (terminfo acsc; curses itself falls back to + - | # when a terminal has none), letters the
// locale cannot encode lose their accent (à -> a), and every other glyph becomes a plain ASCII
// character that resembles it, or '?'. The double lines of the code page become single ones.
#ifndef TAVIX_RT_TERM_GLYPHS_H_
#define TAVIX_RT_TERM_GLYPHS_H_

#include <optional>
#include <string_view>

namespace tavix::rt::term {

enum class GlyphOutput {
  kUnicode,  // UTF-8: every glyph as it is
  kAscii,    // the locale's own characters, else the stand-ins above
};

// The output a locale's character set calls for: UTF-8 shows Unicode, anything else not.
GlyphOutput GlyphOutputForCodeset(std::string_view codeset);

// The setting's value: "unicode" or "ascii"; "auto" (follow the locale), or any other value,
// is nullopt (the settings refuse other values before this is asked).
std::optional<GlyphOutput> GlyphSetting(std::string_view value);

// The stand-in of a glyph outside ASCII: `acs` is the alternate-set character (as terminfo
// names it: 'q' a horizontal line, 'l' an upper left corner ...) when there is one, else 0
// and `ascii` is the plain character to show.
struct StandIn {
  char acs = 0;
  char ascii = '?';
};
StandIn StandInFor(char32_t glyph);

}  // namespace tavix::rt::term

#endif  // TAVIX_RT_TERM_GLYPHS_H_
