// VAL, ROUND and INT: the numeric functions whose result width and decimals decide how the
// result prints. The arithmetic follows the xBase runtime step by step (its rounding adds a
// relative 2e-16 before truncating), so results match it at the last digit.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "rt/base/number_format.h"

namespace tavix::rt::base {

namespace {

constexpr double kCompensation = 1.0000000000000002;
constexpr double kTwo63 = 9223372036854775808.0;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

uint16_t Clamp16(size_t v) {
  return static_cast<uint16_t>(std::min<size_t>(v, std::numeric_limits<uint16_t>::max()));
}

bool FitsInt64(double v) { return v >= -kTwo63 && v < kTwo63; }

double Pow10(int n) {
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  return n <= 22 ? kExact[n] : std::pow(10.0, n);
}

// Digits with an optional point ("123", "12.5", ".5", "5.") as the nearest double; 0 when
// there are no digits.
double ParseDecimal(std::string_view t) {
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large (a non-zero digit before the point) or too small for a double.
    size_t point = t.find('.');
    std::string_view integer = t.substr(0, point);
    return integer.find_first_not_of('0') != std::string_view::npos
               ? std::numeric_limits<double>::infinity()
               : 0.0;
  }
  return r.ec == std::errc() ? v : 0.0;
}

// The digits as an exact integer; false when they do not fit 64 bits with the sign.
bool ParseInteger(std::string_view digits, bool negative, int64_t* out) {
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t v = 0;
  for (char c : digits) {
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (limit - d) / 10) {
      return false;
    }
    v = v * 10 + d;
  }
  *out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// ROUND's arithmetic on a double: scale so the rounding digit is the units, add 5 away from
// zero, drop the digit, compensate, truncate, scale back.
double RoundDouble(double v, int places) {
  if (!std::isfinite(v)) {
    return v;
  }
  const double p = Pow10(places >= 0 ? places : -places);
  if (!std::isfinite(p)) {
    return places > 0 ? v : 0.0;
  }
  double t = places >= 0 ? v * p * 10 : v / p * 10;
  if (!std::isfinite(t)) {
    return v;
  }
  t += v < 0 ? -5 : 5;
  t /= 10;
  t *= kCompensation;
  t = std::trunc(t);
  return places >= 0 ? t / p : t * p;
}

Number IntegerOrDouble(double v) {
  return FitsInt64(v) ? Number::Int(static_cast<int64_t>(v)) : Number::Double(v, 0);
}

// What VAL reads of a text. I counts leading blanks, the sign and the integer digits, plus
// every character up to the next "." when parsing stopped at a non-digit before any point;
// R counts the characters after that point, or from a stop after the point to the end.
struct NumberScan {
  size_t begin = 0;    // first digit (or the point)
  size_t int_end = 0;  // end of the integer digits
  size_t end = 0;      // end of the digits with the point and decimals right after them
  bool negative = false;
  bool point = false;  // a "." appears anywhere after the number's start
  size_t width_i = 0;  // I
  size_t dec = 0;      // decimal digits + R
};

NumberScan ScanNumber(std::string_view t) {
  const size_t n = t.size();
  NumberScan s;
  size_t i = 0;
  while (i < n && IsLeadingBlank(t[i])) {
    ++i;
  }
  s.width_i = i;
  if (i < n && (t[i] == '-' || t[i] == '+')) {
    s.negative = t[i] == '-';
    ++i;
    ++s.width_i;
  }
  s.begin = i;
  while (i < n && IsDigit(t[i])) {
    ++i;
  }
  s.int_end = s.end = i;
  s.width_i += s.int_end - s.begin;
  if (i < n && t[i] == '.') {
    s.point = true;
    for (++i; i < n && IsDigit(t[i]); ++i) {
      ++s.dec;
    }
    s.end = i;
    s.dec += n - i;
  } else if (i < n) {
    const size_t dot = t.find('.', i);
    s.width_i += (dot == t.npos ? n : dot) - i;
    if (dot != t.npos) {
      s.point = true;
      s.dec = n - dot - 1;
    }
  }
  return s;
}

// W from I and D: the standard width when I > 10, the text length without decimals, else I
// with a floor of 1 (2 for a negative value whose I is its sign).
size_t ValWidth(const NumberScan& s, size_t text_size, double value) {
  if (s.width_i > 10) {
    return Number::StandardWidth(value);
  }
  if (s.dec == 0) {
    return text_size;
  }
  if (s.width_i == 0) {
    return 1;
  }
  return value < 0 && s.width_i == 1 ? 2 : s.width_i;
}

}  // namespace

Number VAL(std::string_view t) {
  if (t.empty()) {
    return Number::SizedInt(0, 10);
  }
  const NumberScan s = ScanNumber(t);
  Number result;
  int64_t exact = 0;
  if (!s.point && ParseInteger(t.substr(s.begin, s.int_end - s.begin), s.negative, &exact)) {
    result.is_int = true;
    result.i = exact;
  } else {
    const double v = ParseDecimal(t.substr(s.begin, s.end - s.begin));
    result.is_int = false;
    result.d = s.negative ? -v : v;
  }
  result.width = Clamp16(ValWidth(s, t.size(), result.AsDouble()));
  result.dec = Clamp16(s.dec);
  return result;
}

Number ROUND(const Number& x, int places) {
  if (x.is_int) {
    if (places > 0) {
      return Number::Double(static_cast<double>(x.i), places);
    }
    if (places == 0 || places < -18) {
      return places == 0 ? Number::Int(x.i) : IntegerOrDouble(RoundDouble(x.AsDouble(), places));
    }
    // Exact half-away-from-zero on the integer.
    const uint64_t p = static_cast<uint64_t>(Pow10(-places));
    const uint64_t a = x.i < 0 ? 0 - static_cast<uint64_t>(x.i) : static_cast<uint64_t>(x.i);
    const uint64_t r = (a + p / 2) / p * p;
    if (r > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return Number::Double(x.i < 0 ? -static_cast<double>(r) : static_cast<double>(r), 0);
    }
    return Number::Int(x.i < 0 ? -static_cast<int64_t>(r) : static_cast<int64_t>(r));
  }
  const double r = RoundDouble(x.d, places);
  if (places > 0) {
    return Number::Double(r, places);
  }
  return std::isfinite(r) ? IntegerOrDouble(r) : Number::Double(r, 0);
}

Number INT(const Number& x) {
  if (x.is_int) {
    return x;
  }
  const double t = std::trunc(x.d * kCompensation);
  if (std::isfinite(t) && FitsInt64(t)) {
    return Number::SizedInt(static_cast<int64_t>(t), x.width);
  }
  return Number::Sized(t, x.width, 0);
}

std::optional<int64_t> Number::ToInt(int64_t lo, int64_t hi) const {
  int64_t v = i;
  if (!is_int) {
    const double t = std::trunc(d);
    if (!std::isfinite(t) || !FitsInt64(t)) {
      return std::nullopt;
    }
    v = static_cast<int64_t>(t);
  }
  if (v < lo || v > hi) {
    return std::nullopt;
  }
  return v;
}

}  // namespace tavix::rt::base
