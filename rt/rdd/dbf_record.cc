/*
 * Converts between the bytes of DBF record fields and runtime values, with no shared state: every
 * function works only on the spans and values passed in. Decoding dispatches on the field type to
 * helpers for numeric text, fixed-position dates, logical bytes, little-endian integers, raw
 * doubles and day/millisecond time stamps. Encoding fills a fixed-width span with padded text,
 * FormatField numbers, DTOS dates or a T/F byte, and reports wrong types and overflowing numbers.
 * Memo pointers are read and written as right-aligned decimal block numbers, and reading them
 * fails on the exact bad byte. PlainNumberBytes builds N field bytes straight from a plainly
 * spelled number, leaving every other spelling to the value path.
 */
#include "rt/rdd/dbf_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/rdd/bytes.h"

namespace tavix::rt::rdd {

using base::Date;
using base::Number;
using base::Result;
using base::Status;
using base::Value;

namespace {

// Every power of ten up to 1e22 is exact in a double, so dividing a mantissa below 2^53 by one of
// them gives the correctly rounded quotient without strtod.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The numeric text at the start of `b` (after blanks): sign, digits, one point and, when
// `exponent`, an exponent. Sets *is_int when it has neither point nor exponent and fits
// 64 bits.
double ParseNumericText(std::span<const uint8_t> b, bool exponent, bool* is_int,
                        int64_t* int_value) {
  size_t i = 0;
  while (i < b.size() && b[i] == ' ') {
    ++i;
  }
  const size_t start = i;
  bool negative = false;
  if (i < b.size() && (b[i] == '-' || b[i] == '+')) {
    negative = b[i] == '-';
    ++i;
  }
  uint64_t mantissa = 0;
  // Leading zeros do not count, because digits grows only once the mantissa is non-zero: "000123"
  // counts 3. frac counts every digit after the point, so "0.05" gives mantissa 5 and frac 2, read
  // as 5 / 1e2.
  int digits = 0;  // significant digits gathered into the mantissa
  int frac = 0;    // of which after the point
  bool point = false;
  bool exact = true;  // every digit went into the mantissa
  for (; i < b.size(); ++i) {
    if (IsDigit(b[i])) {
      // Nineteen digits always fit a uint64_t. Digits past the nineteenth are dropped and clear
      // `exact`, which sends the text to strtod further down.
      if (digits < 19) {
        mantissa = mantissa * 10 + (b[i] - '0');
        if (mantissa != 0) {
          ++digits;
        }
        frac += point ? 1 : 0;
      } else {
        exact = false;
      }
    } else if (b[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Only F fields take an exponent. In an N field "1E3" stops at the E and reads as the integer 1.
  bool has_exponent = exponent && i < b.size() && (b[i] == 'E' || b[i] == 'e');
  *is_int = !point && !has_exponent && exact && mantissa <= static_cast<uint64_t>(INT64_MAX);
  if (*is_int) {
    *int_value = negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
    return static_cast<double>(*int_value);
  }
  // Fast path, e.g. "123.45": mantissa 12345 and frac 2 give 12345 / 1e2.
  if (exact && !has_exponent && mantissa < (uint64_t{1} << 53) && frac <= 22) {
    double v = static_cast<double>(mantissa) / kPow10[frac];
    return negative ? -v : v;
  }
  // Long or exponent forms: the C library reads them from a bounded copy.
  char buf[300];
  // The copy starts at the sign, and strtod stops at the first byte it cannot read. An overflow to
  // infinity reads as 0.
  size_t n = std::min(b.size() - start, sizeof(buf) - 1);
  std::memcpy(buf, b.data() + start, n);
  buf[n] = '\0';
  double v = std::strtod(buf, nullptr);
  return std::isfinite(v) ? v : 0.0;
}

// Writes the last two decimal digits of v, then sep, so any larger value wraps (hours only ever
// show two digits).
void AppendTwo(std::string& out, int v, char sep) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
  out += sep;
}

// "HH:MM:SS.fff" of milliseconds since midnight.
void AppendTimeOfDay(std::string& out, uint32_t ms) {
  // Worked example: 47655678 ms is 13 h, 794 min % 60 = 14, 47655 s % 60 = 15 and 678 ms, giving
  // "13:14:15.678".
  AppendTwo(out, static_cast<int>(ms / 3600000 % 100), ':');
  AppendTwo(out, static_cast<int>(ms / 60000 % 60), ':');
  AppendTwo(out, static_cast<int>(ms / 1000 % 60), '.');
  char buf[4];
  // ms % 1000 is below 1000, so "%03u" always writes three digits and buf holds them with the
  // terminator.
  std::snprintf(buf, sizeof(buf), "%03u", ms % 1000);
  out += buf;
}

std::string TimeStampText(std::span<const uint8_t> b) {
  std::string out;
  // A 4-byte field is a time of day alone. Otherwise bytes 0..3 hold the day number and bytes 4..7
  // the milliseconds.
  if (b.size() == 4) {
    AppendTimeOfDay(out, LoadU32(b, 0));
    return out;
  }
  int32_t day = static_cast<int32_t>(LoadU32(b, 0));
  uint32_t ms = LoadU32(b, 4);
  if (day == 0 && ms == 0) {
    return out;
  }
  out = base::DTOS(Date{day});
  // The dash at 6 goes in first so it does not shift the position 4 insert: "20240315" becomes
  // "202403-15", then "2024-03-15".
  out.insert(6, "-");
  out.insert(4, "-");
  out += ' ';
  AppendTimeOfDay(out, ms);
  return out;
}

// Reads up to eight bytes little-endian and sign-extends shorter fields from their top bit: FE FF
// FF FF gives -2.
int64_t SignedLittleEndian(std::span<const uint8_t> b) {
  uint64_t v = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    v |= static_cast<uint64_t>(b[i]) << (8 * i);
  }
  // The size check also keeps the shift below 64 bits for 8-byte fields.
  if (b.size() < 8 && (b.back() & 0x80)) {
    v |= ~uint64_t{0} << (8 * b.size());  // sign extension
  }
  return static_cast<int64_t>(v);
}

// The stored integer counts units of 10^-dec: 12345 with dec 2 reads 123.45.
Number ScaledInteger(int64_t v, int dec) {
  if (dec <= 0) {
    return Number::Int(v);
  }
  return Number::Double(static_cast<double>(v) / std::pow(10.0, dec), dec);
}

void SetText(Value& out, std::span<const uint8_t> b) {
  // assign reuses the text buffer `out` already owns, so walking a table does not allocate a new
  // string for each C field.
  if (out.type() == base::Type::kText) {
    out.text().assign(reinterpret_cast<const char*>(b.data()), b.size());
  } else {
    out = Value(std::string(AsText(b)));
  }
}

}  // namespace

bool IsWritableType(char type) {
  return type == 'C' || type == 'N' || type == 'F' || type == 'D' || type == 'L' || type == 'M';
}

Number DecodeNumber(const DbfField& f, std::span<const uint8_t> bytes) {
  bool is_int = false;
  int64_t iv = 0;
  // Only F fields let the parser read an exponent.
  double v = ParseNumericText(bytes, f.type == 'F', &is_int, &iv);
  int len = static_cast<int>(f.length);
  // With decimals the width excludes the decimals and the point: N(8,2) gives width 5. The v == 0
  // test turns a parsed -0.0 (e.g. "-0.00") into plain 0.
  if (f.decimals > 0) {
    return Number::Sized(v == 0 ? 0.0 : v, len - f.decimals - 1, f.decimals);
  }
  if (is_int) {
    return Number::SizedInt(iv, len);
  }
  // Texts with a point or too many digits, such as " 1.5 " in N(5), become doubles with the full
  // width and no decimals.
  return Number::Sized(v == 0 ? 0.0 : v, len, 0);
}

Date DecodeDate(std::span<const uint8_t> b) {
  // Year, month and day are read at fixed offsets 0, 4 and 6. A blank or any other non-digit byte
  // gives the empty date before MakeDate is reached.
  if (b.size() != 8) {
    return Date{};
  }
  int parts[3] = {0, 0, 0};
  static constexpr int kStart[] = {0, 4, 6};
  static constexpr int kLen[] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < kLen[p]; ++k) {
      uint8_t c = b[kStart[p] + k];
      if (!IsDigit(c)) {
        return Date{};
      }
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  return base::MakeDate(parts[0], parts[1], parts[2]);
}

void DecodeField(const DbfField& f, std::span<const uint8_t> b, Value& out) {
  switch (f.type) {
    case 'C':
      SetText(out, b);
      return;
    case 'N':
    case 'F':
      out = DecodeNumber(f, b);
      return;
    case 'D':
      out = DecodeDate(b);
      return;
    case 'L':
      // Only the first byte is read, so an L field must be at least one byte long.
      out = DecodeLogical(b[0]);
      return;
    case 'I':
    case '+':
    case '^':
      // I, + and ^ scale by the field's own decimals, while Y below always uses 4: 10000 reads as
      // 1.0.
      out = ScaledInteger(SignedLittleEndian(b), f.decimals);
      return;
    case 'B':
    case '8': {
      double d;
      // memcpy reinterprets the eight bytes as a double without breaking aliasing rules. NaN and
      // infinities read as 0.
      uint64_t bits = LoadU64(b, 0);
      std::memcpy(&d, &bits, sizeof d);
      out = Number::Double(std::isfinite(d) ? d : 0.0, f.decimals);
      return;
    }
    case 'Y':
      out = ScaledInteger(SignedLittleEndian(b), 4);
      return;
    case 'T':
    case '@':
    case '=':
      out = Value(TimeStampText(b));
      return;
    // Types this codec does not know come back as their raw bytes in text.
    default:
      SetText(out, b);
      return;
  }
}

Value DecodeField(const DbfField& f, std::span<const uint8_t> bytes) {
  // Starts from a fresh Value, so this form never reuses a text buffer.
  Value v;
  DecodeField(f, bytes, v);
  return v;
}

Result<uint32_t> DecodeMemoPointer(std::span<const uint8_t> b, const std::string& file,
                                   uint64_t at) {
  // An empty field, or one whose first byte is 0x00, means no memo, whatever follows.
  if (b.empty() || b[0] == 0) {
    return uint32_t{0};
  }
  uint64_t block = 0;
  bool nonzero = false;
  for (size_t i = 0; i < b.size(); ++i) {
    uint8_t c = b[i];
    bool bad = false;
    // Blanks may only lead. "  00 00012" reads 12 because `nonzero` is still false at its inner
    // blank, while "1         " fails on the blank after the 1.
    if (c == ' ') {
      bad = nonzero;
    } else if (IsDigit(c)) {
      block = block * 10 + (c - '0');
      nonzero = nonzero || c != '0';
      // The bound is checked after each digit, so the uint64_t never grows past about ten times
      // UINT32_MAX and cannot overflow.
      bad = block > UINT32_MAX;
    } else {
      bad = true;
    }
    if (bad) {
      std::string shown;
      // Unprintable bytes show as '?' in the message. The reported offset at + i points at the
      // byte that failed.
      for (uint8_t x : b) {
        shown += (x >= 32 && x < 127) ? static_cast<char>(x) : '?';
      }
      return Status::Corrupt(file, "memo pointer \"" + shown + "\" is not a block number", at + i);
    }
  }
  return static_cast<uint32_t>(block);
}

void EncodeMemoPointer(uint32_t block, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), ' ');
  if (block == 0) {
    return;
  }
  size_t i = out.size();
  // Digits go in from the right. If the number has more digits than the field, only its low digits
  // are written.
  while (block != 0 && i > 0) {
    out[--i] = static_cast<uint8_t>('0' + block % 10);
    block /= 10;
  }
}

void BlankField(const DbfField& f, std::span<uint8_t> out) {
  bool text = IsWritableType(f.type);
  // C N F D L M fields are blank-filled and every other type is zero-filled.
  std::fill(out.begin(), out.end(), text ? ' ' : 0);
}

bool AcceptsValue(char type, const Value& v) {
  switch (type) {
    case 'C':
    case 'M':
      return v.IsText();
    case 'N':
    case 'F':
      return v.IsNumber();
    case 'D':
      return v.IsDate();
    case 'L':
      return v.IsLogical();
    default:
      return false;
  }
}

StoreOutcome EncodeField(const DbfField& f, const Value& v, std::span<uint8_t> out) {
  // Copies at most the field's length and blank-pads the rest, so longer text is cut.
  auto put = [&out](std::string_view s) {
    size_t n = std::min(s.size(), out.size());
    std::memcpy(out.data(), s.data(), n);
    std::fill(out.begin() + static_cast<ptrdiff_t>(n), out.end(), ' ');
  };
  switch (f.type) {
    case 'C':
      if (!v.IsText()) {
        return StoreOutcome::kWrongType;
      }
      put(v.text());
      return StoreOutcome::kStored;
    case 'N':
    case 'F': {
      if (!v.IsNumber()) {
        return StoreOutcome::kWrongType;
      }
      std::string s = base::FormatField(v.number(), static_cast<int>(f.length), f.decimals);
      put(s);
      // FormatField gives asterisks when the number does not fit; those asterisks are stored and
      // reported as kTooWide. Example: 1234567.8 in N(8,2) gives "********".
      bool stars = !s.empty() && s.find_first_not_of('*') == std::string::npos;
      return stars ? StoreOutcome::kTooWide : StoreOutcome::kStored;
    }
    case 'D':
      if (!v.IsDate()) {
        return StoreOutcome::kWrongType;
      }
      put(base::DTOS(v.date()));
      return StoreOutcome::kStored;
    case 'L':
      if (!v.IsLogical()) {
        return StoreOutcome::kWrongType;
      }
      // An L field gets only its first byte written.
      out[0] = v.logical() ? 'T' : 'F';
      return StoreOutcome::kStored;
    default:
      // M and the read-only types land here, and their bytes are left as they were.
      return StoreOutcome::kWrongType;
  }
}

std::optional<std::string> PlainNumberBytes(const DbfField& f, std::string_view text) {
  constexpr size_t kExactDigits = 15;
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view number = text.substr(negative ? 1 : 0);
  const size_t point = number.find('.');
  const std::string_view whole = number.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
  const auto all_digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Refused spellings: an empty integer part (".5", "-", ""), leading zeros ("007"), non-digits
  // ("+5", "1e3", "1 2"), a trailing point ("1.") and more decimals than the field holds ("8.995"
  // in N(8,2)).
  if (whole.empty() || !all_digits(whole) || (whole.size() > 1 && whole[0] == '0') ||
      !all_digits(fraction) || (point != std::string_view::npos && fraction.empty()) ||
      fraction.size() > f.decimals) {
    return std::nullopt;
  }
  // Counts the integer digits (none for a lone "0") plus every decimal place the field shows. Up
  // to 15 of them round-trip through a double unchanged, so 16 digits are left to the value path.
  const size_t significant = (whole == "0" ? 0 : whole.size()) + f.decimals;
  if (significant > kExactDigits ||
      (negative && whole == "0" && fraction.find_first_not_of('0') == std::string_view::npos)) {
    return std::nullopt;
  }
  // Example: "-0.5" in N(8,2) has width 1 + 1 + 3 = 5, giving three blanks, then "-0", ".", "5"
  // and the padding zero: "   -0.50".
  const size_t width = (negative ? 1 : 0) + whole.size() + (f.decimals > 0 ? 1 + f.decimals : 0);
  // "12345678" in N(8,2) needs 11 bytes and is refused here.
  if (width > f.length) {
    return std::nullopt;
  }
  std::string out(f.length - width, ' ');
  out.reserve(f.length);
  if (negative) {
    out += '-';
  }
  out += whole;
  if (f.decimals > 0) {
    out += '.';
    out += fraction;
    out.append(f.decimals - fraction.size(), '0');
  }
  return out;
}

}  // namespace tavix::rt::rdd
