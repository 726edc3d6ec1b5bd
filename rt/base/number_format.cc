// The digit generator. Integers print exactly. Doubles are taken apart the way the xBase
// runtime does it, in double arithmetic: integer digits right to left from repeated division
// by ten, fraction digits left to right from repeated multiplication by ten. At most 16
// significant digits are shown; rounding is decimal half up, with a tolerance that makes
// 1.005 (stored as 1.00499999...) round to 1.01 like the runtime does.
#include "rt/base/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "rt/base/number_format_internal.h"
#include "rt/base/settings.h"

namespace tavix::rt::base {

namespace {

constexpr int kShownDigits = 16;  // significant digits a double shows
// Fraction positions that can matter: the first non-zero fraction digit of a finite double
// is at position 324 at most, and rounding reads 17 digits past it.
constexpr int kMaxFraction = 360;
// Integer digits of the largest finite double.
constexpr int kMaxIntegerDigits = 320;

std::string Stars(int size) { return std::string(static_cast<size_t>(size), '*'); }

// The fraction's digits, produced on demand: f = f * 10, the integer part is the digit.
class FractionDigits {
 public:
  explicit FractionDigits(double f) : f_(f) {}
  // Digit at 1-based position k; positions past kMaxFraction are 0.
  int At(int k) {
    if (k > kMaxFraction) {
      return 0;
    }
    while (count_ < k) {
      f_ *= 10;
      double d = std::trunc(f_);
      f_ -= d;
      digits_[count_++] = static_cast<uint8_t>(d);
    }
    return digits_[k - 1];
  }

 private:
  double f_;
  int count_ = 0;
  std::array<uint8_t, kMaxFraction> digits_;
};

// Digits of the integral double `v` >= 0, most significant first. Returns the count, or -1
// when there are more than `max`.
int IntegerDigits(double v, int max, uint8_t* out) {
  int n = 0;
  while (v >= 1) {
    if (n >= max) {
      return -1;
    }
    double q = v / 10 + 0.01;
    double d = std::trunc((q - std::trunc(q)) * 10 + 0.01);
    out[n++] = static_cast<uint8_t>(d > 9 ? 9 : d);
    v = std::trunc(q);
  }
  std::reverse(out, out + n);
  return n;
}

// Adds one at out[pos], carrying left through 9s and over the point; a carry into a blank
// writes "1". Returns false when the carry runs out of room.
bool CarryUp(std::string& out, int pos) {
  for (int i = pos; i >= 0; --i) {
    char c = out[static_cast<size_t>(i)];
    if (c == '.') {
      continue;
    }
    if (c == '9') {
      out[static_cast<size_t>(i)] = '0';
      continue;
    }
    out[static_cast<size_t>(i)] = c == ' ' ? '1' : static_cast<char>(c + 1);
    return true;
  }
  return false;
}

// Puts "-" just left of the first shown character unless every digit is 0. Returns false
// when there is no room for it.
bool PlaceSign(std::string& out) {
  if (out.find_first_of("123456789") == std::string::npos) {
    return true;
  }
  size_t first = out.find_first_not_of(' ');
  if (first == 0 || first == std::string::npos) {
    return false;
  }
  out[first - 1] = '-';
  return true;
}

std::string FormatInteger(int64_t v, int size, int dec) {
  const int iw = dec > 0 ? size - dec - 1 : size;
  uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char digits[20];
  int n = 0;
  for (; a != 0; a /= 10) {
    digits[n++] = static_cast<char>('0' + a % 10);
  }
  if (iw < 0 || n > iw) {
    return Stars(size);
  }
  std::string out(static_cast<size_t>(size), ' ');
  for (int j = 0; j < n; ++j) {
    out[static_cast<size_t>(iw - 1 - j)] = digits[j];
  }
  if (n == 0 && iw >= 1) {
    out[static_cast<size_t>(iw - 1)] = '0';
  }
  if (dec > 0) {
    out[static_cast<size_t>(iw)] = '.';
    std::fill(out.begin() + iw + 1, out.end(), '0');
  }
  if (v < 0 && !PlaceSign(out)) {
    return Stars(size);
  }
  return out;
}

// Where the double's digits stand against the field.
struct DoubleLayout {
  int iw;     // integer field width
  int ni;     // integer digits of the value
  int first;  // fraction position of the first significant digit when ni == 0 (0: none)
  int shown;  // field positions from the first significant digit to the field's end
};

// Significance (1 = first non-zero digit) of fraction position k; 0 for leading zeros.
int FractionSignificance(const DoubleLayout& l, int k) {
  if (l.ni > 0) {
    return l.ni + k;
  }
  return (l.first > 0 && k >= l.first) ? k - l.first + 1 : 0;
}

// The field position (index into the text) that a round-up goes to, or -1 for none.
int RoundUpPosition(const DoubleLayout& l, const uint8_t* idig, FractionDigits& fd, int size,
                    int dec) {
  if (l.shown > kShownDigits) {
    // Positions past the 16th digit print as 0. When they reach the integer part or the first
    // decimal, the 17th digit decides a round-up of the 16th; otherwise nothing rounds.
    if (l.ni > kShownDigits || (l.ni == kShownDigits && dec > 0)) {
      int d17 = l.ni > kShownDigits ? idig[kShownDigits] : fd.At(1);
      return d17 >= 5 ? l.iw - l.ni + kShownDigits - 1 : -1;
    }
    return -1;
  }
  const int r = fd.At(dec + 1);
  bool up = r >= 5;
  if (r == 4 && l.shown < kShownDigits) {
    // 4 followed by 9s up to the 17th significant digit, the last of them at least 2.
    const int m = kShownDigits - l.shown;
    up = true;
    for (int t = 1; t <= m && up; ++t) {
      int d = fd.At(dec + 1 + t);
      up = t < m ? d == 9 : d >= 2;
    }
  }
  return up ? size - 1 : -1;
}

// The text of the integer `units` (units of the last decimal) in `size` characters with
// `dec` decimals, with a minus sign when `negative` and units != 0; asterisks when it does
// not fit.
std::string FormatUnits(uint64_t units, bool negative, int size, int dec) {
  const int iw = dec > 0 ? size - dec - 1 : size;
  std::string out(static_cast<size_t>(size), ' ');
  int pos = size - 1;
  for (int k = 0; k < dec; ++k, --pos, units /= 10) {
    out[static_cast<size_t>(pos)] = static_cast<char>('0' + units % 10);
  }
  if (dec > 0) {
    out[static_cast<size_t>(pos--)] = '.';
  }
  // The integer part; a zero integer part shows "0" when the field has room for it.
  int used = 0;
  do {
    if (used == iw) {
      if (units == 0 && used == 0) {
        break;
      }
      return Stars(size);
    }
    out[static_cast<size_t>(pos--)] = static_cast<char>('0' + units % 10);
    units /= 10;
    ++used;
  } while (units != 0);
  if (negative && !PlaceSign(out)) {
    return Stars(size);
  }
  return out;
}

// Values that are, within the noise of binary fractions, a whole number of units of the last
// shown decimal (every amount read from a numeric field, every typed literal) print as that
// number of units. The digit stream of FormatDouble gives the same text for them: the digits
// after the last shown one are all 0 (nothing rounds) or all 9 (the round-up gives the same
// units), and with at most 13 significant digits the 16-digit limit never applies.
// Returns false when the value needs the full digit stream.
bool FormatNearExact(double x, int size, int dec, std::string* out) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (dec > 9) {
    return false;
  }
  // Below 2^43 the product's own error stays under 2^-10 of a unit.
  const double scaled = std::fabs(x) * kPow10[dec];
  if (!(scaled < 8.0e12)) {
    return false;
  }
  const double units = std::nearbyint(scaled);
  if (std::fabs(scaled - units) > 1e-6) {
    return false;
  }
  *out = FormatUnits(static_cast<uint64_t>(units), std::signbit(x), size, dec);
  return true;
}

std::string FormatDouble(double x, int size, int dec) {
  const int iw = dec > 0 ? size - dec - 1 : size;
  if (!std::isfinite(x) || iw < 0) {
    return Stars(size);
  }
  if (std::string fast; FormatNearExact(x, size, dec, &fast)) {
    return fast;
  }
  return FormatDigitStream(x, size, dec);
}

}  // namespace

std::string FormatDigitStream(double x, int size, int dec) {
  const int iw = dec > 0 ? size - dec - 1 : size;
  if (!std::isfinite(x) || iw < 0) {
    return Stars(size);
  }
  double ip;
  FractionDigits fd(std::modf(std::fabs(x), &ip));
  std::array<uint8_t, kMaxIntegerDigits> idig;
  DoubleLayout l{iw, IntegerDigits(ip, std::min(iw, kMaxIntegerDigits), idig.data()), 0, 0};
  if (l.ni < 0) {
    return Stars(size);
  }
  if (l.ni == 0) {
    for (int k = 1; k <= dec + 1 && k <= kMaxFraction && l.first == 0; ++k) {
      l.first = fd.At(k) != 0 ? k : 0;
    }
  }
  l.shown = l.ni > 0 ? l.ni + dec : (l.first > 0 && l.first <= dec ? dec - l.first + 1 : 0);

  std::string out(static_cast<size_t>(size), ' ');
  for (int j = 0; j < l.ni; ++j) {
    out[static_cast<size_t>(iw - l.ni + j)] =
        j < kShownDigits ? static_cast<char>('0' + idig[static_cast<size_t>(j)]) : '0';
  }
  if (l.ni == 0 && iw >= 1) {
    out[static_cast<size_t>(iw - 1)] = '0';
  }
  if (dec > 0) {
    out[static_cast<size_t>(iw)] = '.';
    for (int k = 1; k <= dec; ++k) {
      int sig = FractionSignificance(l, k);
      int d = (sig == 0 || sig > kShownDigits) ? 0 : fd.At(k);
      out[static_cast<size_t>(iw + k)] = static_cast<char>('0' + d);
    }
  }
  int round_at = RoundUpPosition(l, idig.data(), fd, size, dec);
  if (round_at >= 0 && !CarryUp(out, round_at)) {
    return Stars(size);
  }
  if (std::signbit(x) && !PlaceSign(out)) {
    return Stars(size);
  }
  return out;
}

std::string FormatNumber(const Number& n, int size, int dec) {
  if (size <= 0) {
    return {};
  }
  dec = std::max(dec, 0);
  return n.is_int ? FormatInteger(n.i, size, dec) : FormatDouble(n.d, size, dec);
}

std::string DefaultNumberText(const Number& n) {
  return FormatNumber(n, n.dec > 0 ? n.width + 1 + n.dec : n.width, n.dec);
}

std::string DisplayNumberText(const Number& n) {
  if (!settings().fixed) {
    return DefaultNumberText(n);
  }
  const int dec = std::max(settings().decimals, 0);
  return FormatNumber(n, dec > 0 ? n.width + 1 + dec : n.width, dec);
}

std::string STR(const Number& n, std::optional<int> width, std::optional<int> dec) {
  if (!width) {
    return DefaultNumberText(n);
  }
  const int w = *width < 1 ? 10 : *width;
  const int d = (w == 1 || !dec || *dec <= 0) ? 0 : *dec;
  return FormatNumber(n, w, d);
}

std::string STRZERO(const Number& n, std::optional<int> width, std::optional<int> dec) {
  std::string s = STR(n, width, dec);
  size_t blanks = s.find_first_not_of(' ');
  if (blanks == std::string::npos) {
    blanks = s.size();
  }
  if (blanks < s.size() && s[blanks] == '-') {
    s[0] = '-';
    std::fill(s.begin() + 1, s.begin() + static_cast<std::ptrdiff_t>(blanks) + 1, '0');
  } else {
    std::fill(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(blanks), '0');
  }
  return s;
}

std::string FormatField(const Number& n, int width, int dec) {
  if (width <= 0) {
    return {};
  }
  if (dec > 0 && width < dec + 2) {
    return Stars(width);
  }
  return FormatNumber(n, width, dec);
}

std::string FormatField(double v, int width, int dec) {
  Number n;
  n.is_int = false;
  n.d = v;
  return FormatField(n, width, dec);
}

}  // namespace tavix::rt::base
