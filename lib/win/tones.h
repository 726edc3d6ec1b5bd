// The sounds of the window library and of the screens built on it, named once.
#ifndef TAVIX_LIB_WIN_TONES_H_
#define TAVIX_LIB_WIN_TONES_H_

#include "rt/term/terminal.h"

namespace tavix::lib::win::tone {

// BEEP, once per count.
inline constexpr rt::term::Tone kBeep{.frequency = 2000, .ticks = 1};
// A message box opens, an interruption is asked for, an edit is refused: a short high click.
inline constexpr rt::term::Tone kAttention{.frequency = 1400, .ticks = 0};

}  // namespace tavix::lib::win::tone

#endif  // TAVIX_LIB_WIN_TONES_H_
