// Text functions of the runtime (padding, trimming, substrings, search and replace, letter
// case, SOUNDEX), the default text form of any value, and the text comparisons the
// expression operators use. Pure functions: arguments are already checked by the caller;
// letter case follows the active code page, the display of numbers and dates the settings.
#ifndef TAVIX_RT_BASE_TEXT_H_
#define TAVIX_RT_BASE_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rt/base/codepage.h"

#include "rt/base/value.h"

namespace tavix::rt::base {

// The runtime's default text form of a value (HB_VALTOSTR): numbers in their display form
// (leading blanks kept), dates by DTOC, ".T."/".F.", "NIL", text and memo as they are; ""
// for lists, blocks, hashes and objects.
std::string ValueToText(const Value& v);

// PADR / PADL / PADC: the value's text cut to its first n characters or padded with `fill`
// on the right / left / both sides (PADC puts the odd extra character on the right).
// Numbers use their display form without leading blanks, dates DTOC; other types and n <= 0
// give "".
std::string PADR(const Value& v, int64_t n, char fill = ' ');
std::string PADL(const Value& v, int64_t n, char fill = ' ');
std::string PADC(const Value& v, int64_t n, char fill = ' ');

// LTRIM strips leading blanks, TABs, LFs and CRs; RTRIM (and TRIM) trailing blanks only;
// ALLTRIM does both.
std::string LTRIM(std::string_view s);
std::string RTRIM(std::string_view s);
std::string TRIM(std::string_view s);
std::string ALLTRIM(std::string_view s);

// SUBSTR(s, start [, count]): start 0 acts as 1; a negative start counts from the end (and
// from 1 when it reaches before the start); a start past the end or count <= 0 gives "".
std::string SUBSTR(std::string_view s, int64_t start, std::optional<int64_t> count = {});
// LEFT / RIGHT: the first / last n characters; n <= 0 gives "", n beyond the length s.
std::string LEFT(std::string_view s, int64_t n);
std::string RIGHT(std::string_view s, int64_t n);

// AT / RAT: 1-based position of the first / last occurrence of `sub` in `s`; 0 when absent
// or `sub` is empty.
int64_t AT(std::string_view sub, std::string_view s);
int64_t RAT(std::string_view sub, std::string_view s);

// STRTRAN: replaces non-overlapping occurrences of `find`, left to right, starting with
// occurrence number `start` (default 1) and replacing `count` of them (default all). An empty
// `find` returns s unchanged; start <= 0 or count <= 0 give "".
std::string STRTRAN(std::string_view s, std::string_view find, std::string_view repl = {},
                    std::optional<int64_t> start = {}, std::optional<int64_t> count = {});

// STUFF: deletes `del` characters at `start` and inserts `ins` there. start < 1 acts as 1,
// a start past the end appends, a negative `del` deletes to the end.
std::string STUFF(std::string_view s, int64_t start, int64_t del, std::string_view ins);

// REPLICATE / SPACE: n copies (n <= 0 gives ""). REQUIRES: the result fits in memory; the
// caller limits n.
std::string REPLICATE(std::string_view s, int64_t n);
std::string SPACE(int64_t n);

// UPPER / LOWER by the active code page's letter case ("EN": ASCII letters only).
std::string UPPER(std::string_view s);
std::string LOWER(std::string_view s);

// SOUNDEX: the letter and three digits of the phonetic code; "0000" without letters.
std::string SOUNDEX(std::string_view s);

// The "-" operator on texts: the left text's trailing blanks move to the end of the result.
std::string TextMinus(std::string_view a, std::string_view b);

// Plain byte order (-1, 0, 1): sorting, and "==" ordering.
int CompareText(std::string_view a, std::string_view b);
// The order the operators = != < <= > >= see (-1, 0, 1). EXACT off: bytes are compared over
// the shorter length, and a left text longer than an equal right one still counts as equal
// ("abc" = "ab"). EXACT on: trailing blanks of the longer text are ignored down to the
// other's length, then a shorter text is smaller.
int CompareTextRelational(std::string_view a, std::string_view b, bool exact);
// The order of two texts (-1, 0, 1) by the collation of `page`: letters sort by their base
// letter without regard to case or marks (é and E between d and f), other characters by
// their Unicode code point; only texts equal that way are ordered by their characters'
// code points (marks and case), and then by bytes.
int CollateText(std::string_view a, std::string_view b, const CodePage& page = ActiveCodePage());
// "=" on texts: CompareTextRelational(a, b, exact) == 0.
bool TextEquals(std::string_view a, std::string_view b, bool exact);
// "==" on texts: same length and same bytes, whatever EXACT says.
bool TextEqualsExactly(std::string_view a, std::string_view b);

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_TEXT_H_
