// The field codec: tables of stored bytes and values, both ways.
#include "rt/rdd/dbf_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/rdd/bytes.h"

namespace tavix::rt::rdd {
namespace {

using base::Number;
using base::Value;

// Builds a field named "F" of the given type, length and decimals.
DbfField Field(char type, uint32_t length, uint8_t decimals = 0) {
  return DbfField{"F", type, length, decimals, 1};
}

std::string Encode(const DbfField& f, const Value& v, StoreOutcome* outcome = nullptr) {
  // Pre-filled with '?' so a test can see which bytes EncodeField left untouched.
  std::string out(f.length, '?');
  StoreOutcome o = EncodeField(f, v, std::span(reinterpret_cast<uint8_t*>(out.data()), out.size()));
  if (outcome != nullptr) {
    *outcome = o;
  }
  return out;
}

TEST(DbfRecord, NumbersAreWrittenInTheDriversTextForm) {
  const DbfField n82 = Field('N', 8, 2);
  // Rounding goes to the field's two decimals: 8.995 gives "9.00", and -0.001 rounds to zero with
  // no minus.
  const std::pair<double, const char*> cases[] = {
      {123.45, "  123.45"}, {-1.5, "   -1.50"}, {0.5, "    0.50"},
      {-0.001, "    0.00"}, {5, "    5.00"},    {8.995, "    9.00"},
  };
  for (auto [v, text] : cases) {
    StoreOutcome o;
    EXPECT_EQ(Encode(n82, Value::Dbl(v, 2), &o), text) << v;
    EXPECT_EQ(o, StoreOutcome::kStored);
  }
  StoreOutcome o;
  EXPECT_EQ(Encode(n82, Value::Dbl(1234567.8, 1), &o), "********");
  EXPECT_EQ(o, StoreOutcome::kTooWide);
  // N(5) holds -9999 exactly, but -10000 needs six bytes and gives asterisks.
  EXPECT_EQ(Encode(Field('N', 5), Value::Int(-9999), &o), "-9999");
  EXPECT_EQ(o, StoreOutcome::kStored);
  EXPECT_EQ(Encode(Field('N', 5), Value::Int(-10000), &o), "*****");
  EXPECT_EQ(o, StoreOutcome::kTooWide);
}

// Numbers written plainly go to the field's bytes straight from their text: the same bytes as
// through the value, for every spelling it takes, and no answer for those it leaves.
TEST(DbfRecord, PlainNumbersGiveTheBytesOfTheirValue) {
  // The fixed seed makes every run draw the same cases.
  std::mt19937 random(1234);
  // The first digit is non-zero unless leading zeros are allowed, as they are in fractions.
  const auto digits = [&random](int n, bool leading_zero) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      s += static_cast<char>('0' + ((i == 0 && !leading_zero) ? 1 + random() % 9 : random() % 10));
    }
    return s;
  };
  int taken = 0;
  for (int i = 0; i < 200000; ++i) {
    // Fields N(1..20, 0..5), integer parts of 0..16 digits, a quarter of them negative, and half
    // with a fraction of 0..6 digits. A 0-digit fraction spells "1.", which the plain path
    // refuses.
    const DbfField f = Field('N', 1 + random() % 20, static_cast<uint8_t>(random() % 6));
    const int whole = static_cast<int>(random() % 17);
    std::string text = (random() % 4 == 0 ? "-" : "") + (whole == 0 ? "0" : digits(whole, false));
    if (random() % 2 == 0) {
      text += "." + digits(static_cast<int>(random() % 7), true);
    }
    const std::optional<std::string> plain = PlainNumberBytes(f, text);
    if (!plain) {
      continue;
    }
    ++taken;
    StoreOutcome o;
    // VAL turns the text into a number as the value path would, so both routes must agree byte for
    // byte.
    ASSERT_EQ(*plain, Encode(f, Value(base::VAL(text)), &o))
        << text << " N(" << f.length << "," << int{f.decimals} << ")";
    ASSERT_EQ(o, StoreOutcome::kStored);
  }
  // Requiring many accepted spellings keeps the comparison from passing on nothing.
  EXPECT_GT(taken, 50000);  // the spellings the import meets most go the short way
  const DbfField n82 = Field('N', 8, 2);
  // In order: leading zeros, a plus, an exponent, three decimals, two negative zeros, width 11
  // over 8, digits missing on one side of the point, no digits at all, 16 significant digits, and
  // an inner blank.
  for (const char* text : {"007", "+5", "1e3", "8.995", "-0", "-0.00", "12345678", "1.", ".5", "",
                           "-", "1234567890123456", "1 2"}) {
    EXPECT_EQ(PlainNumberBytes(n82, text), std::nullopt) << text;
  }
  // -0.5 is not negative zero and is taken.
  EXPECT_EQ(PlainNumberBytes(n82, "-0.5"), "   -0.50");
  // With no decimals, eight digits exactly fill N(8).
  EXPECT_EQ(PlainNumberBytes(Field('N', 8), "12345678"), "12345678");
}

TEST(DbfRecord, NumbersReadWithTheFieldsWidthAndDecimals) {
  struct Case {
    DbfField f;
    std::string bytes;
    double value;
    bool is_int;
    int width;
    int dec;
  };
  // Blanks and asterisks read 0 but keep the field's width and decimals. "  12a" stops at the 'a'.
  // Twenty nines overflow the 19-digit mantissa and reach strtod as a double, while nineteen
  // digits still fit an integer.
  const Case cases[] = {
      {Field('N', 8, 2), "  123.45", 123.45, false, 5, 2},
      {Field('N', 8, 2), "        ", 0, false, 5, 2},
      {Field('N', 8, 2), "********", 0, false, 5, 2},
      {Field('N', 8, 2), "   -0.50", -0.5, false, 5, 2},
      {Field('N', 5), "-9999", -9999, true, 5, 0},
      {Field('N', 5), "  12a", 12, true, 5, 0},
      {Field('N', 5), " 1.5 ", 1.5, false, 5, 0},
      {Field('N', 20), "99999999999999999999", 1e20, false, 20, 0},
      {Field('N', 19), "1234567890123456789", 1234567890123456789.0, true, 19, 0},
      {Field('F', 10, 1), "   1.5E+03", 1500, false, 8, 1},
      {Field('N', 6, 1), " -99.9", -99.9, false, 4, 1},
  };
  for (const Case& c : cases) {
    Number n = DecodeNumber(c.f, AsBytes(c.bytes));
    EXPECT_EQ(n.is_int, c.is_int) << c.bytes;
    EXPECT_DOUBLE_EQ(n.AsDouble(), c.value) << c.bytes;
    EXPECT_EQ(n.width, c.width) << c.bytes;
    EXPECT_EQ(n.dec, c.dec) << c.bytes;
  }
  // 12.5 from an N(8,2) field has its own text form "12.50" in 8 characters.
  Number twelve = DecodeNumber(Field('N', 8, 2), AsBytes("   12.50"));
  // STR reproduces the field bytes because the decoded number carries width 5 and 2 decimals.
  EXPECT_EQ(base::STR(twelve), "   12.50");
}

TEST(DbfRecord, EveryWritableTypeRoundTripsAtItsBoundaries) {
  struct Case {
    DbfField f;
    Value v;
    std::string bytes;
  };
  // A 300-byte field ending in 0xFF checks that long fields and bytes above 127 pass through
  // unchanged.
  const std::string c300 = std::string(299, 'x') + "\xFF";
  const Case cases[] = {
      {Field('C', 1), Value("A"), "A"},
      {Field('C', 5), Value("ab"), "ab   "},
      {Field('C', 3), Value("abcdef"), "abc"},
      {Field('C', 300), Value(c300), c300},
      {Field('C', 4), Value(base::Memo{"memo"}), "memo"},
      {Field('N', 1), Value::Int(9), "9"},
      {Field('N', 255), Value::Int(1), std::string(254, ' ') + "1"},
      {Field('N', 12, 2), Value::Dbl(-99999999.99, 2), "-99999999.99"},
      {Field('D', 8), Value(base::MakeDate(1752, 9, 14)), "17520914"},
      {Field('D', 8), Value(base::MakeDate(9999, 12, 31)), "99991231"},
      {Field('D', 8), Value(base::Date{}), "        "},
      {Field('L', 1), Value(true), "T"},
      {Field('L', 1), Value(false), "F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.f, c.v), c.bytes);
    Value back = DecodeField(c.f, AsBytes(c.bytes));
    if (c.f.type == 'C') {
      // DecodeField keeps trailing blanks, so the expected text is the value cut or blank-padded
      // to the field's length. The memo value comes back as plain text.
      std::string want = std::string(c.v.text().substr(0, c.f.length));
      want.resize(c.f.length, ' ');
      EXPECT_EQ(back.text(), want);
      EXPECT_EQ(back.type(), base::Type::kText);
    } else if (c.f.type == 'N') {
      EXPECT_DOUBLE_EQ(back.number().AsDouble(), c.v.number().AsDouble());
    } else if (c.f.type == 'D') {
      // Dates compare by day number, and the empty date round-trips through eight blanks.
      EXPECT_EQ(back.date().jdn, c.v.date().jdn);
    } else {
      EXPECT_EQ(back.logical(), c.v.logical());
    }
  }
}

TEST(DbfRecord, WrongTypesAreRefusedAndLeaveTheBytes) {
  const std::pair<DbfField, Value> cases[] = {
      {Field('C', 3), Value::Int(1)},     {Field('N', 3), Value("1")},
      {Field('D', 8), Value("20240101")}, {Field('L', 1), Value("T")},
      {Field('N', 3), Value()},           {Field('I', 4), Value::Int(1)},
  };
  for (const auto& [f, v] : cases) {
    StoreOutcome o;
    EXPECT_EQ(Encode(f, v, &o), std::string(f.length, '?')) << f.type;
    EXPECT_EQ(o, StoreOutcome::kWrongType) << f.type;
    EXPECT_FALSE(AcceptsValue(f.type, v)) << f.type;
  }
}

TEST(DbfRecord, DatesAndLogicalsReadLikeTheDriver) {
  // There is no 30 February, an inner blank is not a digit, and 2000 was a leap year.
  EXPECT_TRUE(DecodeDate(AsBytes("20240230")).empty());
  EXPECT_TRUE(DecodeDate(AsBytes("2024 101")).empty());
  EXPECT_TRUE(DecodeDate(AsBytes("        ")).empty());
  EXPECT_EQ(base::DTOS(DecodeDate(AsBytes("20000229"))), "20000229");
  for (char c : std::string("TtYy")) {
    EXPECT_TRUE(DecodeLogical(static_cast<uint8_t>(c))) << c;
  }
  for (char c : std::string("FfNn ?x")) {
    EXPECT_FALSE(DecodeLogical(static_cast<uint8_t>(c))) << c;
  }
}

TEST(DbfRecord, MemoPointersAreStrict) {
  // -1 marks a pointer that must fail. The zero-led case reads 0 without looking at its other
  // bytes, and 4294967296 is one past 32 bits.
  const std::pair<std::string, int64_t> cases[] = {
      {"         1", 1},          {"0000000001", 1},
      {"          ", 0},          {std::string("\0abcdefghi", 10), 0},
      {"4294967295", 4294967295}, {"  00 00012", 12},
      {"1         ", -1},         {"      1 2 ", -1},
      {"     -1   ", -1},         {"      12x3", -1},
      {"4294967296", -1},
  };
  for (const auto& [text, want] : cases) {
    auto r = DecodeMemoPointer(AsBytes(text), "T.DBF", 100);
    if (want < 0) {
      ASSERT_FALSE(r.ok()) << text;
      EXPECT_EQ(r.status().kind(), base::ErrorKind::kCorrupt);
      EXPECT_EQ(r.status().file(), "T.DBF");
      EXPECT_NE(r.status().message().find("memo pointer"), std::string::npos);
    } else {
      ASSERT_TRUE(r.ok()) << text;
      EXPECT_EQ(*r, want) << text;
    }
  }
  std::string out(10, '?');
  EncodeMemoPointer(1, std::span(reinterpret_cast<uint8_t*>(out.data()), 10));
  EXPECT_EQ(out, "         1");
  EncodeMemoPointer(0, std::span(reinterpret_cast<uint8_t*>(out.data()), 10));
  EXPECT_EQ(out, "          ");
}

TEST(DbfRecord, BinaryTypesReadAsSensibleValues) {
  auto bytes = [](std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); };
  // FE FF FF FF sign-extends to -2. The bytes 39 30 are 12345, which an I(2,2) field scales to
  // 123.45.
  Value i4 = DecodeField(Field('I', 4), AsBytes(bytes({0xFE, 0xFF, 0xFF, 0xFF})));
  EXPECT_EQ(i4.number().AsDouble(), -2);
  Value i2 = DecodeField(Field('I', 2, 2), AsBytes(bytes({0x39, 0x30})));
  EXPECT_DOUBLE_EQ(i2.number().AsDouble(), 123.45);
  double d = 2.5;
  std::string b8(8, '\0');
  std::memcpy(b8.data(), &d, 8);
  EXPECT_DOUBLE_EQ(DecodeField(Field('B', 8, 1), AsBytes(b8)).number().AsDouble(), 2.5);
  // 10000 in currency units of 10^-4 reads 1.0 with 4 decimals.
  Value y = DecodeField(Field('Y', 8), AsBytes(bytes({0x10, 0x27, 0, 0, 0, 0, 0, 0})));
  EXPECT_DOUBLE_EQ(y.number().AsDouble(), 1.0);
  EXPECT_EQ(y.number().dec, 4);
  // 2024-03-15 is day 2460385; 13:14:15.678 is 47655678 ms.
  std::string ts(8, '\0');
  StoreU32(std::span(reinterpret_cast<uint8_t*>(ts.data()), 8), 0, 2460385);
  StoreU32(std::span(reinterpret_cast<uint8_t*>(ts.data()), 8), 4, 47655678);
  EXPECT_EQ(DecodeField(Field('T', 8), AsBytes(ts)).text(), "2024-03-15 13:14:15.678");
  // An all-zero time stamp reads as empty text.
  EXPECT_EQ(DecodeField(Field('@', 8), AsBytes(std::string(8, '\0'))).text(), "");
  // A type the codec does not know comes back as its raw bytes.
  EXPECT_EQ(DecodeField(Field('0', 2), AsBytes(bytes({0x01, 0x41}))).text(),
            "\x01"
            "A");
}

}  // namespace
}  // namespace tavix::rt::rdd
