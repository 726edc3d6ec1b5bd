// The text forms of numbers: the digit generator every numeric text goes through (STR,
// STRZERO, TRANSFORM, numeric fields, numeric index keys), and the numeric functions whose
// result width and decimals the text forms depend on (VAL, ROUND, INT).
// Pure functions: no I/O, no errors raised; the only global read is settings().
#ifndef TAVIX_RT_BASE_NUMBER_FORMAT_H_
#define TAVIX_RT_BASE_NUMBER_FORMAT_H_

#include <optional>
#include <string>
#include <string_view>

#include "rt/base/value.h"

namespace tavix::rt::base {

// The digits of `n` right-aligned in `size` characters with `dec` decimals (the point and
// the decimals are inside `size`; the integer field is size - dec - 1 when dec > 0).
// Integers print exactly; doubles round half up in decimal at 16 significant digits
// (1.005 at 2 decimals gives "1.01") and never show more than 16 significant digits.
// A minus sign sits just left of the first digit and is left out when every shown digit is 0.
// Returns `size` asterisks when the value, its sign or a rounding carry does not fit, or the
// value is not finite. Returns "" when size <= 0; dec < 0 counts as 0.
std::string FormatNumber(const Number& n, int size, int dec);

// The default text form of a number: W characters when D = 0, else W + 1 + D (asterisks
// when the integer part with its sign does not fit in W).
std::string DefaultNumberText(const Number& n);

// The number text shown where no width is given (display of values, TRANSFORM with no digit
// positions): the default text form, or with SET FIXED on the width W with SET DECIMALS
// decimals.
std::string DisplayNumberText(const Number& n);

// STR(n [, width [, dec]]): no width gives the default text form; width < 1 counts as 10;
// dec <= 0 gives no decimals; with width 1 the decimals are ignored. Overflow gives asterisks
// over the whole width.
std::string STR(const Number& n, std::optional<int> width = {}, std::optional<int> dec = {});

// STRZERO(n [, width [, dec]]): STR with the same arguments, leading blanks turned into "0"
// and a minus sign moved to the first position ("-005"). Asterisks stay asterisks.
std::string STRZERO(const Number& n, std::optional<int> width = {}, std::optional<int> dec = {});

// The text a numeric field N(width, dec) holds: FormatNumber with the field's width and
// decimals. A value that does not fit, including a negative value whose sign has no room,
// gives `width` asterisks; so does every value when the field has no room for an integer
// digit (dec > 0 and width < dec + 2).
std::string FormatField(double v, int width, int dec);
std::string FormatField(const Number& n, int width, int dec);

// VAL(text): leading blanks/TAB/LF/CR, one optional sign, digits, optionally "." and digits;
// parsing stops at anything else. The result's width and decimals follow the text (see
// number_value.cc); an integer when no "." appears and the digits fit 64 bits.
Number VAL(std::string_view text);

// ROUND(x, places): half away from zero with the runtime's compensation of binary
// artefacts (ROUND(1.005, 2) = 1.01). places > 0 gives a double with `places` decimals;
// places <= 0 an integer (a double when the result is beyond 64 bits). Standard width.
Number ROUND(const Number& x, int places);

// INT(x): truncation toward zero with the runtime's compensation (INT(-3.7) = -3). An integer
// comes back unchanged; a double gives an integer with the argument's width.
Number INT(const Number& x);

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_NUMBER_FORMAT_H_
