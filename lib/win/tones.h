// The sounds of the window library and of the screens built on it, named once.
#ifndef TAVIX_LIB_WIN_TONES_H_
#define TAVIX_LIB_WIN_TONES_H_

#include "rt/term/terminal.h"

namespace tavix::lib::win::tone {

// BEEP, once per count.
inline constexpr rt::term::Tone kBeep{.frequency = 2000, .ticks = 1};
// A message box opens, an interruption is asked for, an edit is refused: a short high click.
inline constexpr rt::term::Tone kAttention{.frequency = 1400, .ticks = 0};

// A browse stands at the top or bottom of its records: a low click.
inline constexpr rt::term::Tone kEdge{.frequency = 125, .ticks = 0};
// A key the browse does not know, and the browse's help screen opening.
inline constexpr rt::term::Tone kUnknownKey{.frequency = 4800, .ticks = 0};
// An edit changed the key of the controlling order: the record moves in the browse.
inline constexpr rt::term::Tone kKeyChanged{.frequency = 5000, .ticks = 0};

}  // namespace tavix::lib::win::tone

#endif  // TAVIX_LIB_WIN_TONES_H_
