// Text functions and text comparisons. Positions are 1-based as xBase code sees them;
// out-of-range positions and counts are clamped, never an error.
#include "rt/base/text.h"

#include <algorithm>
#include <cstring>

#include "rt/base/codepage.h"
#include "rt/base/date.h"
#include "rt/base/number_format.h"

namespace tavix::rt::base {

namespace {

// Used only by LTRIM; RTRIM strips blanks alone.
bool IsLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text a PADx pads, or nullopt for the types it does not take.
std::optional<std::string> PadSource(const Value& v) {
  switch (v.type()) {
    case Type::kText:
    case Type::kMemo:
      return v.text();
    case Type::kNumber: {
      std::string s = DisplayNumberText(v.number());
      // An all-blank text makes find_first_not_of return npos, and the min with size() erases all
      // of it.
      s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
      return s;
    }
    case Type::kDate:
      return DTOC(v.date());
    default:
      return std::nullopt;
  }
}

// Pads to n with `left` fill characters in front (the rest behind); cuts to n first.
std::string Pad(const Value& v, int64_t n, char fill, int side) {
  std::optional<std::string> s = PadSource(v);
  // Types PadSource does not take and non-positive widths both give an empty text, never an error.
  if (!s || n <= 0) {
    return {};
  }
  const size_t width = static_cast<size_t>(n);
  if (s->size() >= width) {
    s->resize(width);
    return *s;
  }
  const size_t extra = width - s->size();
  // PADR passes side -1 (no fill in front), PADL 1 (all fill in front), PADC 0 (half, rounded
  // down): PADC("ab", 5) has extra 3, left 1, giving " ab  ".
  const size_t left = side < 0 ? 0 : side > 0 ? extra : extra / 2;
  std::string out(left, fill);
  out += *s;
  out.append(extra - left, fill);
  return out;
}

// Replaces every byte by map[byte]; the length never changes, so the tables map one byte to one
// byte.
std::string MapBytes(std::string_view s, const std::array<uint8_t, 256>& map) {
  std::string out(s);
  for (char& c : out) {
    c = static_cast<char>(map[static_cast<uint8_t>(c)]);
  }
  return out;
}

// SOUNDEX digit of an upper-case letter.
int SoundexCode(char c) {
  static constexpr char kCodes[] = "01230120022455012623010202";  // A..Z
  // The caller passes only 'A'..'Z', so c - 'A' stays within the 26 table entries.
  return kCodes[c - 'A'] - '0';
}

}  // namespace

std::string ValueToText(const Value& v) {
  switch (v.type()) {
    case Type::kNil:
      return "NIL";
    case Type::kLogical:
      return v.logical() ? ".T." : ".F.";
    case Type::kNumber:
      return DisplayNumberText(v.number());
    case Type::kText:
    case Type::kMemo:
      return v.text();
    case Type::kDate:
      return DTOC(v.date());
    default:
      return {};
  }
}

std::string PADR(const Value& v, int64_t n, char fill) { return Pad(v, n, fill, -1); }
std::string PADL(const Value& v, int64_t n, char fill) { return Pad(v, n, fill, 1); }
std::string PADC(const Value& v, int64_t n, char fill) { return Pad(v, n, fill, 0); }

std::string LTRIM(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsLeadingSpace(s[i])) {
    ++i;
  }
  return std::string(s.substr(i));
}

std::string RTRIM(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') {
    --n;
  }
  return std::string(s.substr(0, n));
}

// Same as RTRIM: trailing blanks only.
std::string TRIM(std::string_view s) { return RTRIM(s); }

// LTRIM first, then RTRIM: "\t a \t" loses its leading TAB and blank, but the trailing TAB stops
// RTRIM.
std::string ALLTRIM(std::string_view s) { return RTRIM(LTRIM(s)); }

std::string SUBSTR(std::string_view s, int64_t start, std::optional<int64_t> count) {
  const int64_t len = static_cast<int64_t>(s.size());
  // A negative start counts back from the end: for "abcdef", -2 becomes 6 - 2 + 1 = 5 ("ef"), and
  // -10 becomes max(-3, 1) = 1.
  if (start < 0) {
    start = std::max<int64_t>(len + start + 1, 1);
  } else if (start == 0) {
    start = 1;
  }
  if (start > len || (count && *count <= 0)) {
    return {};
  }
  // Characters from start to the end; count is clamped to this, so SUBSTR("abcdef", 5, 10) gives
  // "ef".
  const int64_t available = len - start + 1;
  const int64_t n = count ? std::min(*count, available) : available;
  return std::string(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

std::string LEFT(std::string_view s, int64_t n) {
  if (n <= 0) {
    return {};
  }
  return std::string(s.substr(0, static_cast<size_t>(std::min<int64_t>(n, s.size()))));
}

std::string RIGHT(std::string_view s, int64_t n) {
  if (n <= 0) {
    return {};
  }
  const size_t k = static_cast<size_t>(std::min<int64_t>(n, s.size()));
  return std::string(s.substr(s.size() - k));
}

int64_t AT(std::string_view sub, std::string_view s) {
  if (sub.empty()) {
    return 0;
  }
  size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : static_cast<int64_t>(p) + 1;
}

int64_t RAT(std::string_view sub, std::string_view s) {
  if (sub.empty()) {
    return 0;
  }
  size_t p = s.rfind(sub);
  return p == std::string_view::npos ? 0 : static_cast<int64_t>(p) + 1;
}

std::string STRTRAN(std::string_view s, std::string_view find, std::string_view repl,
                    std::optional<int64_t> start, std::optional<int64_t> count) {
  if (find.empty()) {
    return std::string(s);
  }
  // These checks follow the empty-find check, so STRTRAN(s, "", x, 0) still returns s and not "".
  if ((start && *start <= 0) || (count && *count <= 0)) {
    return {};
  }
  const int64_t first = start.value_or(1);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  int64_t seen = 0;
  int64_t replaced = 0;
  // Once count replacements are done the search stops and the rest of s is copied unchanged. Each
  // search resumes after the previous match, so matches never overlap: "aaa" with "aa" gives one
  // match.
  for (size_t f; (!count || replaced < *count) && (f = s.find(find, pos)) != s.npos;) {
    out.append(s.substr(pos, f - pos));
    // Occurrences before number `start` are copied back as they were: "xaxaxa" with start 2 and
    // count 1 keeps the first x, replaces the second and stops, giving "xayaxa".
    if (++seen >= first) {
      out.append(repl);
      ++replaced;
    } else {
      out.append(find);
    }
    pos = f + find.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string STUFF(std::string_view s, int64_t start, int64_t del, std::string_view ins) {
  const size_t len = s.size();
  // The 0-based insertion point, clamped to 0..len: start 0 gives 0, a start past the end gives
  // len (append).
  const size_t at = static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(start, 1) - 1, len));
  // Clamped so at + cut never passes len: STUFF("abcdef", 2, 3, "XY") has at 1 and cut 3, giving
  // "a" + "XY" + "ef".
  const size_t cut = del < 0 ? len - at : static_cast<size_t>(std::min<int64_t>(del, len - at));
  std::string out(s.substr(0, at));
  out.append(ins);
  out.append(s.substr(at + cut));
  return out;
}

std::string REPLICATE(std::string_view s, int64_t n) {
  std::string out;
  // An empty s returns early as well, since any number of empty copies is empty.
  if (n <= 0 || s.empty()) {
    return out;
  }
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    out.append(s);
  }
  return out;
}

std::string SPACE(int64_t n) { return n <= 0 ? std::string() : std::string(n, ' '); }

std::string UPPER(std::string_view s) { return MapBytes(s, ActiveCodePage().upper); }
std::string LOWER(std::string_view s) { return MapBytes(s, ActiveCodePage().lower); }

// Letters only; the first is kept, then the digit of each letter whose code is non-zero and
// differs from the previous letter's. Every letter, coded 0 or not, becomes "previous";
// other characters are skipped without touching it.
std::string SOUNDEX(std::string_view s) {
  // previous starts at -1, a value no letter code has, so the first coded letter after the kept
  // one is never taken as a repeat.
  std::string out;
  int previous = -1;
  for (char c : s) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c < 'A' || c > 'Z') {
      continue;
    }
    const int code = SoundexCode(c);
    if (out.empty()) {
      out.push_back(c);
    } else if (code != 0 && code != previous) {
      out.push_back(static_cast<char>('0' + code));
      if (out.size() == 4) {
        break;
      }
    }
    // A letter coded 0 also becomes previous, so the same code on both sides of it is written
    // twice; a non-letter between them changes nothing.
    previous = code;
  }
  // Pads short codes with '0'; without letters the result is "0000".
  out.resize(4, '0');
  return out;
}

std::string TextMinus(std::string_view a, std::string_view b) {
  size_t n = a.size();
  while (n > 0 && a[n - 1] == ' ') {
    --n;
  }
  std::string out(a.substr(0, n));
  out.append(b);
  // The blanks cut from a are added back after b, keeping the total length: ("ab  ", "cd") gives
  // "abcd  ".
  out.append(a.size() - n, ' ');
  return out;
}

int CompareText(std::string_view a, std::string_view b) {
  // Reduced to -1, 0 or 1 because std::string_view::compare only promises the sign.
  int r = a.compare(b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CompareTextRelational(std::string_view a, std::string_view b, bool exact) {
  if (exact) {
    // Trailing blanks of the longer text do not count, down to the other's length.
    std::string_view& longer = a.size() > b.size() ? a : b;
    const size_t floor = std::min(a.size(), b.size());
    while (longer.size() > floor && longer.back() == ' ') {
      longer.remove_suffix(1);
    }
  }
  const size_t n = std::min(a.size(), b.size());
  // memcmp compares unsigned bytes, so bytes above 0x7F sort after every ASCII character.
  const int r = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (r != 0) {
    return r < 0 ? -1 : 1;
  }
  // With a common prefix, an equal length is equal in both modes; with EXACT off a shorter right
  // text also counts as equal: "abc" vs "ab" is 0, "ab" vs "abc" is -1.
  if (a.size() == b.size() || (!exact && b.size() < a.size())) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

namespace {

// The base letter of the accented Latin letters U+00C0..U+017F ('.' for none).
constexpr std::string_view kLatin1Bases =
    "AAAAAA.CEEEEIIIIDNOOOOO.OUUUUY..aaaaaa.ceeeeiiiidnooooo.ouuuuy.y";
constexpr std::string_view kLatinExtendedABases =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi..JjKk.LlLlLlLlLlNnNnNnnNnOoOoOo..RrRrRr"
    "SsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// The weight a character sorts by first: its base letter in upper case, or the character
// itself.
char32_t PrimaryWeight(char32_t c) {
  // ASCII starts as itself; code points beyond the two tables start as '.', so they keep their own
  // value below.
  char base = c < 0x80 ? static_cast<char>(c) : '.';
  if (c >= 0xC0 && c < 0xC0 + kLatin1Bases.size()) {
    base = kLatin1Bases[c - 0xC0];
  } else if (c >= 0x100 && c < 0x100 + kLatinExtendedABases.size()) {
    base = kLatinExtendedABases[c - 0x100];
  }
  if (base >= 'a' && base <= 'z') {
    base = static_cast<char>(base - 'a' + 'A');
  }
  // A '.' entry, or a non-ASCII character outside the tables, keeps its own code point; ASCII '.'
  // stays '.'.
  return base == '.' && c >= 0x80 ? c : static_cast<char32_t>(static_cast<unsigned char>(base));
}

int Sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// The characters of a text: through the page's table, or decoded as UTF-8 on the UTF8 page
// (a byte that does not start a valid sequence stands for itself).
std::u32string Characters(std::string_view s, const CodePage& page) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (!page.utf8) {
      out.push_back(page.to_unicode[b]);
      continue;
    }
    // Lead bytes 0xC2..0xDF expect one continuation byte, 0xE0..0xEF two, 0xF0..0xF7 three;
    // continuation bytes, 0xC0, 0xC1 and 0xF8 and above give 0 and stand for themselves.
    const size_t extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
    char32_t c = extra == 3 ? b & 0x07u : extra == 2 ? b & 0x0Fu : b & 0x1Fu;
    size_t k = 1;
    // Stops at the end of the text or at the first byte not of the form 10xxxxxx.
    for (; extra > 0 && k <= extra && i + k < s.size(); ++k) {
      const unsigned char n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) {
        break;
      }
      // For "\xC3\x89": c starts as 0x03, then (0x03 << 6) | 0x09 = 0xC9.
      c = (c << 6) | (n & 0x3Fu);
    }
    // A sequence cut short by a bad byte or the end of the text yields only its lead byte, and
    // decoding goes on at the next byte.
    if (extra == 0 || k != extra + 1) {
      out.push_back(b);
      continue;
    }
    out.push_back(c);
    i += extra;
  }
  return out;
}

}  // namespace

int CollateText(std::string_view a, std::string_view b, const CodePage& page) {
  const std::u32string ca = Characters(a, page);
  const std::u32string cb = Characters(b, page);
  // First pass by base letter, second by full code point; the second runs only when the first
  // finds the texts equal, length included.
  for (bool primary : {true, false}) {
    const size_t n = std::min(ca.size(), cb.size());
    for (size_t i = 0; i < n; ++i) {
      const char32_t wa = primary ? PrimaryWeight(ca[i]) : ca[i];
      const char32_t wb = primary ? PrimaryWeight(cb[i]) : cb[i];
      if (wa != wb) {
        return Sign(static_cast<int64_t>(wa) - static_cast<int64_t>(wb));
      }
    }
    // A proper prefix is smaller in either pass: "AB" before "ABC".
    if (ca.size() != cb.size()) {
      return ca.size() < cb.size() ? -1 : 1;
    }
  }
  // Different byte texts can decode to the same characters, so the bytes decide last and the
  // result is 0 only for identical bytes.
  return CompareText(a, b);
}

bool TextEquals(std::string_view a, std::string_view b, bool exact) {
  return CompareTextRelational(a, b, exact) == 0;
}

bool TextEqualsExactly(std::string_view a, std::string_view b) { return a == b; }

}  // namespace tavix::rt::base
