/*
 * Checks the NTX key codec against fixed byte vectors and against its own slower paths. Numeric,
 * date, logical and character keys are encoded with EncodeKey, decoded with DecodeKey, and
 * compared with the text a field of the same width and decimals would hold. KeySpecOf derives a
 * key spec from a sample value. NumericKeyFromText reads a numeric field's text directly, and its
 * output must equal the key built from the value DecodeNumber returns. EncodeSeekKey yields the
 * unpadded bytes used for prefix seeks.
 */
#include "rt/rdd/ntx_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/dbf_record.h"
#include "rt/rdd/rdd_testutil.h"

namespace tavix::rt::rdd {
namespace {

using base::Number;
using base::Value;
using testing::Hex;

// Fills the buffer with '?' first, so any byte EncodeKey leaves unwritten shows up in the compared
// string; a failed encode is reported but the string is still returned.
std::string Key(const NtxKeySpec& spec, const Value& v) {
  std::string out(spec.size, '?');
  EXPECT_TRUE(EncodeKey(spec, v, std::span(reinterpret_cast<uint8_t*>(out.data()), out.size())));
  return out;
}

// Numeric keys N(6,2): the bytes of the format sheet's vector, the order they sort in, and
// the values they decode to.
TEST(NtxKey, NumericVectorEncodesSortsAndDecodes) {
  // N(6,2): six characters in all, two of them decimals, so "012.50" fills the width exactly.
  const NtxKeySpec spec{NtxKeyType::kNumeric, 6, 2};
  struct Case {
    double v;
    std::string bytes;
  } cases[] = {
      {-12.5, "\x2C\x2B\x2A\x2E\x27\x2C"},
      {-0.5, "\x2C\x2C\x2C\x2E\x27\x2C"},
      {0, "000.00"},
      {12.5, "012.50"},
  };
  std::string previous;
  for (const Case& c : cases) {
    std::string k = Key(spec, Value::Dbl(c.v, 2));
    EXPECT_EQ(Hex(k), Hex(c.bytes)) << c.v;
    // Each case is listed in ascending value, so a plain string comparison of consecutive keys
    // checks that byte order matches numeric order.
    EXPECT_LT(previous, k) << c.v;  // byte order is numeric order
    previous = k;
    Value back = DecodeKey(spec, AsBytes(k));
    EXPECT_DOUBLE_EQ(back.number().AsDouble(), c.v);
    // Decoding must restore the field's width and decimals, not only the number.
    EXPECT_EQ(base::STR(back.number()), base::FormatField(c.v, 6, 2)) << "width and decimals";
  }
  // A value that rounds to -0 is stored as positive zero; overflow as asterisks.
  EXPECT_EQ(Key(spec, Value::Dbl(-0.001, 3)), "000.00");
  EXPECT_EQ(Key(spec, Value::Dbl(1000.5, 1)), "******");
  EXPECT_EQ(Key(spec, Value::Dbl(-100.0, 1)), "******");
}

TEST(NtxKey, EveryDigitOfANegativeKeyIsMirrored) {
  const NtxKeySpec spec{NtxKeyType::kNumeric, 12, 2};
  // "   -12345.67": blanks become 0, the sign 0, then every digit d becomes 0x5C - d.
  EXPECT_EQ(Key(spec, Value::Dbl(-12345.67, 2)), ",,,,+*)('.&%");
  // The widest negative value, "-99999999.99", fills all 12 characters and leaves no leading
  // blank.
  EXPECT_EQ(Key(spec, Value::Dbl(-99999999.99, 2)), ",########.##");
  // An integer is laid out with the spec's two decimals, and its leading blanks turn into '0' just
  // as a positive double's do.
  EXPECT_EQ(Key(spec, Value::Int(42)), "000000042.00");
}

// A numeric field's key read straight from its text is the key of its value whenever the
// text qualifies; texts that do not (signs, blanks among digits, blanks, too many digits)
// are left to the value.
TEST(NtxKey, NumericKeyFromFieldTextEqualsTheKeyOfItsValue) {
  struct Case {
    const char* text;
    int decimals;
    bool taken;
  } cases[] = {
      {"       1", 0, true},
      {"12345678", 0, true},
      {"00000012", 0, true},
      {"  0.50", 2, true},
      {"123.45", 2, true},
      {"   .50", 2, false},
      {"      -5", 0, false},
      {" -1.25", 2, false},
      {"        ", 0, false},
      {" 1 2    ", 0, false},
      {"  12.5 ", 2, false},
      {"  12,50", 2, false},
      {"12345678901234567", 0, false},
      {"123456789012345", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const DbfField f{.name = "N",
                     .type = 'N',
                     .length = static_cast<uint8_t>(text.size()),
                     .decimals = static_cast<uint8_t>(c.decimals),
                     .offset = 0};
    const NtxKeySpec spec{NtxKeyType::kNumeric, static_cast<uint16_t>(text.size()),
                          static_cast<uint16_t>(c.decimals)};
    // Pre-filled with '?' so a rejected text can be shown to leave the buffer untouched.
    std::string fast(text.size(), '?');
    bool taken = NumericKeyFromText(
        AsBytes(text), c.decimals, std::span(reinterpret_cast<uint8_t*>(fast.data()), fast.size()));
    EXPECT_EQ(taken, c.taken);
    if (taken) {
      // For accepted texts, the reference path is the full decode of the field followed by
      // EncodeKey at the same width and decimals.
      EXPECT_EQ(fast, Key(spec, Value(DecodeNumber(f, AsBytes(text)))));
    } else {
      EXPECT_EQ(fast, std::string(text.size(), '?')) << "nothing written";
    }
  }
  // Every value a field stores in its own form, at several widths and decimals.
  for (int decimals : {0, 1, 3}) {
    const int width = 12;
    const NtxKeySpec spec{NtxKeyType::kNumeric, width, static_cast<uint16_t>(decimals)};
    // A fixed seed makes the 2000 generated values the same on every run.
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 2000; ++i) {
      // One xorshift64 step with the shifts 13, 7 and 17.
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      // Dividing by 10^(decimals + i%5) gives values with up to four more fraction digits than the
      // field keeps, so FormatField has to round. Even the largest, such as 99999999.999 at three
      // decimals, fits 12 characters, which is why every text must be accepted.
      const double v = static_cast<double>(x % 100000000000ull) / std::pow(10.0, decimals + i % 5);
      const std::string text = base::FormatField(v, width, decimals);
      std::string fast(width, '?');
      ASSERT_TRUE(NumericKeyFromText(AsBytes(text), decimals,
                                     std::span(reinterpret_cast<uint8_t*>(fast.data()), width)))
          << text;
      const DbfField f{.name = "N",
                       .type = 'N',
                       .length = width,
                       .decimals = static_cast<uint8_t>(decimals),
                       .offset = 0};
      ASSERT_EQ(fast, Key(spec, Value(DecodeNumber(f, AsBytes(text))))) << text;
    }
  }
}

TEST(NtxKey, SpecsFromThePhantomValue) {
  struct Case {
    Value v;
    NtxKeyType type;
    int size, decimals;
  } cases[] = {
      {Value(std::string(10, ' ')), NtxKeyType::kChar, 10, 0},
      {Value(std::string(300, ' ')), NtxKeyType::kChar, 256, 0},
      {Value(Number::Sized(0, 7, 2)), NtxKeyType::kNumeric, 10, 2},  // an N(10,2) field
      {Value(Number::SizedInt(0, 8)), NtxKeyType::kNumeric, 8, 0},
      {Value(base::Date{}), NtxKeyType::kDate, 8, 0},
      {Value(false), NtxKeyType::kLogical, 1, 0},
  };
  for (const Case& c : cases) {
    // The spec comes from the value alone. A 300-byte string is capped at a 256-byte key, and an
    // empty string, NIL or a list gives an error status.
    auto spec = KeySpecOf(c.v);
    ASSERT_TRUE(spec.ok()) << spec.status().ToString();
    EXPECT_EQ(spec->type, c.type);
    EXPECT_EQ(spec->size, c.size);
    EXPECT_EQ(spec->decimals, c.decimals);
  }
  EXPECT_FALSE(KeySpecOf(Value(std::string())).ok());  // zero length
  EXPECT_FALSE(KeySpecOf(Value()).ok());               // NIL
  EXPECT_FALSE(KeySpecOf(Value::NewList()).ok());
}

TEST(NtxKey, DatesLogicalsAndTexts) {
  const NtxKeySpec date{NtxKeyType::kDate, 8, 0};
  // Dates encode as eight YYYYMMDD digits, so text order matches date order.
  EXPECT_EQ(Key(date, Value(base::MakeDate(1752, 9, 14))), "17520914");
  EXPECT_EQ(Key(date, Value(base::Date{})), "        ");  // before every real date
  EXPECT_EQ(Key({NtxKeyType::kDate, 10, 0}, Value(base::MakeDate(2024, 2, 29))),
            std::string("20240229\0\0", 10));
  EXPECT_EQ(Key({NtxKeyType::kLogical, 1, 0}, Value(true)), "T");
  EXPECT_EQ(Key({NtxKeyType::kChar, 5, 0}, Value("ab")), "ab   ");
  EXPECT_EQ(Key({NtxKeyType::kChar, 2, 0}, Value("abc")), "ab");
  std::string out(4, '?');
  // A number offered for a character key is refused, and the buffer keeps its '?' bytes.
  EXPECT_FALSE(EncodeKey({NtxKeyType::kChar, 4, 0}, Value::Int(1),
                         std::span(reinterpret_cast<uint8_t*>(out.data()), 4)));
  EXPECT_EQ(out, "????");
}

TEST(NtxKey, SeekBytesOfCharactersArePrefixes) {
  std::string s;
  // Seek keys are not padded to the key size, so "Ber" matches every key that begins with those
  // three bytes.
  ASSERT_TRUE(EncodeSeekKey({NtxKeyType::kChar, 20, 0}, Value("Ber"), &s));
  EXPECT_EQ(s, "Ber");
  // A seek value longer than the key is cut to the key size, six bytes here.
  ASSERT_TRUE(EncodeSeekKey({NtxKeyType::kChar, 6, 0}, Value("CANOPO   EXTRA"), &s));
  EXPECT_EQ(s, "CANOPO");
  ASSERT_TRUE(EncodeSeekKey({NtxKeyType::kNumeric, 12, 2}, Value::Dbl(1.495, 3), &s));
  EXPECT_EQ(s, "000000001.50");  // rounded as a field would store it
  // A string value for a numeric key is refused.
  EXPECT_FALSE(EncodeSeekKey({NtxKeyType::kNumeric, 12, 2}, Value("1"), &s));
}

}  // namespace
}  // namespace tavix::rt::rdd
