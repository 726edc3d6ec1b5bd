// NTX key encoding: the bytes an index stores for a key value, and back. Character keys are
// the text padded with blanks or cut; dates are DTOS (8 blanks when empty); logicals T/F;
// numbers are the DBF numeric text of the key's width and decimals with leading blanks as
// '0' and, for negative numbers, the '-' as '0' and every digit d mapped to 0x5C - d, so that
// byte order is numeric order. Keys compare byte by byte. Pure code: no I/O.
#ifndef TAVIX_RT_RDD_NTX_KEY_H_
#define TAVIX_RT_RDD_NTX_KEY_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "rt/base/status.h"
#include "rt/base/value.h"

namespace tavix::rt::rdd {

enum class NtxKeyType : char { kChar = 'C', kNumeric = 'N', kDate = 'D', kLogical = 'L' };

struct NtxKeySpec {
  NtxKeyType type = NtxKeyType::kChar;
  uint16_t size = 0;
  uint16_t decimals = 0;
};

// The key type, size and decimals of an index whose key expression gives `v` (on the blank
// record): text its length (at most 256), numbers width + decimals + 1 (decimals > 0) or the
// width, dates 8, logicals 1. kInvalidArgument for other types and for an empty text.
base::Result<NtxKeySpec> KeySpecOf(const base::Value& v);

// The type of a value as a key type, or false when it cannot be a key (memo texts count as
// character keys).
bool KeyTypeOf(const base::Value& v, NtxKeyType* type);

// Writes the key bytes of `v` into `out` (out.size() == spec.size). False, writing nothing,
// when v's type is not the key's type.
bool EncodeKey(const NtxKeySpec& spec, const base::Value& v, std::span<uint8_t> out);
// The numeric key of `n` with the key's width and decimals (out.size() = width).
void EncodeNumericKey(const base::Number& n, int decimals, std::span<uint8_t> out);

// The key of a numeric field of width out.size() and `decimals` read straight from the
// field's stored text, when that text is the form the key's formatting gives back for its
// value: blanks, then digits (15 at most, so that the value is exact), with the point and
// `decimals` digits in their place. False, writing nothing, for any other text (signs,
// blanks among digits, an empty field), which must go through the value.
bool NumericKeyFromText(std::span<const uint8_t> text, int decimals, std::span<uint8_t> out);

// The value a key's bytes stand for (character keys: the bytes; numbers with the key's
// width and decimals; dates; logicals).
base::Value DecodeKey(const NtxKeySpec& spec, std::span<const uint8_t> bytes);

// The bytes a seek compares with the keys: character values compare only their own length
// (cut to the key size; "" matches every key); numbers, dates and logicals the whole key.
// False when v's type is not the index's.
bool EncodeSeekKey(const NtxKeySpec& spec, const base::Value& v, std::string* out);

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_KEY_H_
