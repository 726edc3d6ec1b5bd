/*
 * Turns key values into the fixed-width bytes an NTX index stores, and back. KeySpecOf fixes the
 * type, size and decimals once, from the key expression's value on the blank record. EncodeKey and
 * EncodeSeekKey then write each later value to that spec and refuse a value of another type.
 * Numeric keys start as the DBF field text and are rewritten so that byte order is numeric order.
 * NumericKeyFromText gives the same bytes straight from a field's stored text when that text is
 * already plain, and DecodeKey undoes the negative mapping.
 */
#include "rt/rdd/ntx_key.h"

#include <algorithm>
#include <cstring>

#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/dbf_record.h"
#include "rt/rdd/ntx_format.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;
using base::Value;

namespace {

constexpr uint8_t kNegativeMark = 0x2C;  // a negative key starts with the mapped '0'
// Mirrored digits fall in 0x23..0x2C, all below '0' (0x30), so every negative key sorts before
// every non-negative one, and larger magnitudes sort lower.
constexpr uint8_t kDigitMirror = 0x5C;   // digit d is stored as 0x5C - d in negative keys

// Text longer than `out` is cut; shorter text is padded with `pad` up to the full key size.
void FillText(std::string_view text, std::span<uint8_t> out, uint8_t pad) {
  size_t n = std::min(text.size(), out.size());
  std::memcpy(out.data(), text.data(), n);
  std::fill(out.begin() + static_cast<ptrdiff_t>(n), out.end(), pad);
}

}  // namespace

bool KeyTypeOf(const Value& v, NtxKeyType* type) {
  if (v.IsText()) {
    *type = NtxKeyType::kChar;
  } else if (v.IsNumber()) {
    *type = NtxKeyType::kNumeric;
  } else if (v.IsDate()) {
    *type = NtxKeyType::kDate;
  } else if (v.IsLogical()) {
    *type = NtxKeyType::kLogical;
  } else {
    return false;
  }
  return true;
}

Result<NtxKeySpec> KeySpecOf(const Value& v) {
  NtxKeySpec spec;
  if (!KeyTypeOf(v, &spec.type)) {
    return Status::Error(ErrorKind::kInvalidArgument,
                         std::string("a key of type ") + v.TypeLetter() + " cannot be indexed");
  }
  switch (spec.type) {
    case NtxKeyType::kChar:
      if (v.text().empty()) {
        return Status::Error(ErrorKind::kInvalidArgument, "the key expression gives empty text");
      }
      // Capping at kMaxKeySize means later values longer than the key are cut by FillText, not
      // rejected.
      spec.size = static_cast<uint16_t>(std::min(v.text().size(), ntx::kMaxKeySize));
      break;
    case NtxKeyType::kNumeric: {
      const base::Number& n = v.number();
      // The point and the decimal digits are added to the width when there are decimals.
      size_t size = n.width + (n.dec > 0 ? n.dec + 1u : 0u);
      spec.size = static_cast<uint16_t>(std::min(size, ntx::kMaxKeySize));
      // Decimals are kept only when the size leaves room for the point plus at least one digit
      // before it, which a cap at kMaxKeySize may not leave.
      spec.decimals = spec.size > n.dec + 1u ? n.dec : 0;
      break;
    }
    case NtxKeyType::kDate:
      spec.size = 8;
      break;
    case NtxKeyType::kLogical:
      spec.size = 1;
      break;
  }
  return spec;
}

void EncodeNumericKey(const base::Number& n, int decimals, std::span<uint8_t> out) {
  std::string text = base::FormatField(n, static_cast<int>(out.size()), decimals);
  size_t i = 0;
  // Leading blanks become '0' so that positive keys compare digit by digit, e.g. width 3 value 5
  // gives "005".
  while (i < text.size() && text[i] == ' ') {
    text[i++] = '0';
  }
  // Example at width 3: -5 formats as " -5", then "0-5", then "005", and mirroring gives bytes
  // 0x2C 0x2C 0x27. For -3 the bytes are 0x2C 0x2C 0x29, so -5 sorts lower.
  if (i < text.size() && text[i] == '-') {
    text[i] = '0';
    for (char& c : text) {
      if (c >= '0' && c <= '9') {
        c = static_cast<char>(kDigitMirror - c);
      }
    }
  }
  FillText(text, out, '0');
}

bool NumericKeyFromText(std::span<const uint8_t> text, int decimals, std::span<uint8_t> out) {
  constexpr int kExactDigits = 15;
  const size_t n = text.size();
  if (n != out.size() || n == 0) {
    return false;
  }
  // Example: n = 8 with decimals = 2 puts the point at index 5.
  const size_t point = decimals > 0 ? n - static_cast<size_t>(decimals) - 1 : n;
  if (decimals > 0 && (static_cast<size_t>(decimals) + 1 >= n || text[point] != '.')) {
    return false;
  }
  size_t i = 0;
  while (i < point && text[i] == ' ') {
    ++i;
  }
  if (i == point) {
    return false;  // no digit before the point
  }
  int digits = 0;
  for (size_t k = i; k < n; ++k) {
    if (k == point) {
      continue;
    }
    if (text[k] < '0' || text[k] > '9') {
      return false;
    }
    ++digits;
  }
  // Beyond 15 digits the value may not round-trip exactly, so the caller must encode through the
  // value instead.
  if (digits > kExactDigits) {
    return false;
  }
  std::fill(out.begin(), out.begin() + static_cast<ptrdiff_t>(i), '0');
  std::memcpy(out.data() + i, text.data() + i, n - i);
  return true;
}

bool EncodeKey(const NtxKeySpec& spec, const Value& v, std::span<uint8_t> out) {
  NtxKeyType type;
  if (!KeyTypeOf(v, &type) || type != spec.type) {
    return false;
  }
  switch (type) {
    case NtxKeyType::kChar:
      FillText(v.text(), out, ' ');
      break;
    case NtxKeyType::kNumeric:
      EncodeNumericKey(v.number(), spec.decimals, out);
      break;
    case NtxKeyType::kDate:
      FillText(base::DTOS(v.date()), out, 0x00);
      break;
    case NtxKeyType::kLogical:
      FillText(v.logical() ? "T" : "F", out, ' ');
      break;
  }
  return true;
}

Value DecodeKey(const NtxKeySpec& spec, std::span<const uint8_t> bytes) {
  switch (spec.type) {
    case NtxKeyType::kChar:
      return Value(std::string(AsText(bytes)));
    case NtxKeyType::kNumeric: {
      std::string text(AsText(bytes));
      // Every byte but '.' is mirrored back, including the 0x2C mark, which becomes '0' and is
      // then replaced by the sign.
      if (!bytes.empty() && bytes[0] == kNegativeMark) {
        for (char& c : text) {
          if (c != '.') {
            c = static_cast<char>(kDigitMirror - c);
          }
        }
        text[0] = '-';
      }
      DbfField f{.name = "",
                 .type = 'N',
                 .length = spec.size,
                 .decimals = static_cast<uint8_t>(spec.decimals),
                 .offset = 0};
      return Value(DecodeNumber(f, AsBytes(text)));
    }
    case NtxKeyType::kDate:
      return Value(base::STOD(AsText(bytes.first(std::min<size_t>(bytes.size(), 8)))));
    case NtxKeyType::kLogical:
      return Value(!bytes.empty() && bytes[0] == 'T');
  }
  return Value();
}

bool EncodeSeekKey(const NtxKeySpec& spec, const Value& v, std::string* out) {
  NtxKeyType type;
  if (!KeyTypeOf(v, &type) || type != spec.type) {
    return false;
  }
  // Character seeks are not padded, so they compare only their own length as a prefix of each key.
  if (type == NtxKeyType::kChar) {
    *out = v.text().substr(0, spec.size);
    return true;
  }
  // Other types are pre-filled with zeros and then fully written, so they compare the whole key
  // width.
  out->assign(spec.size, '\0');
  EncodeKey(spec, v, std::span(reinterpret_cast<uint8_t*>(out->data()), out->size()));
  return true;
}

}  // namespace tavix::rt::rdd
