// Colour-string arithmetic: the inverse of a colour string (the default frame colour of a
// window), blinking, and exchanging two pairs of the current colour. Colour strings are
// lists of foreground/background pairs separated by ","; pairs may be empty.
#ifndef TAVIX_LIB_WIN_COLOURS_H_
#define TAVIX_LIB_WIN_COLOURS_H_

#include <optional>
#include <string>
#include <string_view>

namespace tavix::lib::win {

// Every pair with foreground and background exchanged ("W+/B" gives "B/W+"); empty pairs stay
// empty and keep their commas; a pair without "/" gets one appended ("W" gives "W/").
// No argument: the current colour (SETCOLOR()).
std::string GETINVERSO(std::optional<std::string_view> colour = std::nullopt);
// Sets GETINVERSO(colour) as the current colour; returns the previous one.
std::string INVERSO(std::optional<std::string_view> colour = std::nullopt);
// The string with "*" (blink) inserted before the "/" of the first pair ("W/B,N/W" gives
// "W*/B,N/W"; a first pair without "/" gets it at its end). A string without "," comes back
// unchanged.
std::string GETLAMPEGGIANTE(std::optional<std::string_view> colour = std::nullopt);
// Sets GETLAMPEGGIANTE(colour) as the current colour; returns the previous one.
std::string LAMPEGGIANTE(std::optional<std::string_view> colour = std::nullopt);
// Exchanges the first pair of the current colour with pair `n` (1-based; nothing is exchanged
// unless 1 <= n <= the number of pairs), sets the result and returns the previous colour.
std::string SWAPCOLORE(int n);

}  // namespace tavix::lib::win

#endif  // TAVIX_LIB_WIN_COLOURS_H_
