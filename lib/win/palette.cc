/*
 * Chooses between a Colours pair's colour and mono strings by the screen's colour mode.
 */
#include "lib/win/palette.h"

#include "rt/term/colour.h"

namespace tavix::lib::win::palette {

std::string Colours::Pick() const { return std::string(rt::term::ISCOLOR() ? colour : mono); }

}  // namespace tavix::lib::win::palette
