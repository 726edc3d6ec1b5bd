// TRANSFORM: a value laid out by a picture. A picture is an optional function part ("@"
// followed by letters, up to the first blank) and a template. Functions: ! upper case,
// B left-justify, C " CR" after positive numbers, X " DB" after negative numbers, ( and )
// parentheses around negative numbers, D and E date templates (E also swaps "." and "," in
// numbers), L or 0 zero fill, R insert template literals, S<n> keep n characters, Z blank
// when zero. Template characters: 9 # $ * digit positions, "." and "," in numbers;
// 9 # A N X L copy, ! upper-cases, Y gives Y/N for texts; Y, L and # for logicals.
// Pure: reads only settings() (date format, FIXED, DECIMALS) and the active code page.
#ifndef TAVIX_RT_BASE_TRANSFORM_H_
#define TAVIX_RT_BASE_TRANSFORM_H_

#include <optional>
#include <string>
#include <string_view>

#include "rt/base/value.h"

namespace tavix::rt::base {

// The value laid out by `picture` (an empty picture gives the default display form).
// Returns nullopt when the value's type cannot be transformed (NIL, list, block, hash,
// object); the caller raises the argument error.
std::optional<std::string> TRANSFORM(const Value& v, std::string_view picture);

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_TRANSFORM_H_
