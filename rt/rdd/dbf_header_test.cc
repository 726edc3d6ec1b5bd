// The header codec against the format's test vectors and the reference tables.
#include "rt/rdd/dbf_header.h"

#include <gtest/gtest.h>

#include "rt/rdd/bytes.h"
#include "rt/rdd/rdd_testutil.h"

namespace tavix::rt::rdd {
namespace {

using base::ErrorKind;
using testing::Hex;

std::string Zeros(size_t n) { return std::string(n, '\0'); }

// NewHeader builds the header for two fields, and the end-of-file mark is added here so the bytes
// compare with a whole empty table file of 98 + 1 = 99 bytes.
TEST(DbfHeader, NewTableMatchesTheDriversBytes) {
  auto fields = MakeFields(testing::NameAmountFields(), "T.DBF");
  ASSERT_TRUE(fields.ok());
  DbfHeader h = NewHeader(std::move(*fields), 2024, 3, 15);
  std::string bytes = EncodeHeader(h) + "\x1A";
  // Date bytes 0x7C 0x03 0x0F are 124 years past 1900, month 3, day 15. 0x62 = 98 = 32 + 32 * 2 +
  // 2 is the header length, and 0x13 = 19 = 1 + 10 + 8 is the record length. Each descriptor is 11
  // name bytes, the type letter, 4 zero bytes, then width, decimals and 14 zero bytes.
  std::string want = std::string("\x03\x7C\x03\x0F\x00\x00\x00\x00\x62\x00\x13\x00", 12) +
                     Zeros(20) + "NAME" + Zeros(7) + "C" + Zeros(4) + "\x0A" + Zeros(15) +
                     "AMOUNT" + Zeros(5) + "N" + Zeros(4) + "\x08\x02" + Zeros(14) +
                     std::string("\x0D\x00\x1A", 3);
  EXPECT_EQ(bytes.size(), 99u);
  EXPECT_EQ(Hex(bytes), Hex(want));
}

// Width 300 is 0x012C, so the descriptor at byte 32 holds 0x2C in its width byte (16) and 0x01 in
// its decimals byte (17). Decoding must rebuild 300 and report no decimals for a C field.
TEST(DbfHeader, LongCharacterFieldUsesTheDecimalsByteAsHighByte) {
  auto fields = MakeFields(std::vector<FieldSpec>{{"CLONG", 'C', 300, 0}, {"X", 'L', 1, 0}}, "T");
  ASSERT_TRUE(fields.ok());
  std::string bytes = EncodeHeader(NewHeader(std::move(*fields), 2024, 1, 1));
  EXPECT_EQ(Hex(bytes.substr(32 + 16, 2)), "2C 01");
  auto h = DecodeDbfHeader(AsBytes(bytes), "T", 1930);
  ASSERT_TRUE(h.ok()) << h.status().ToString();
  EXPECT_EQ(h->record_length, 1 + 300 + 1);
  EXPECT_EQ(h->fields[0].length, 300u);
  EXPECT_EQ(h->fields[0].decimals, 0);
  // Offsets count from the flag byte: X starts after 1 + 300 bytes.
  EXPECT_EQ(h->fields[1].offset, 301u);
}

TEST(DbfHeader, ReadsTheReferenceTable) {
  std::string bytes = testing::ReadReference("types.dbf");
  auto h = DecodeDbfHeader(AsBytes(bytes), "types.dbf", 1930);
  ASSERT_TRUE(h.ok()) << h.status().ToString();
  EXPECT_EQ(h->version, 0x83);
  EXPECT_EQ(h->info.memo, MemoType::kDbt);
  EXPECT_EQ(h->year, 2026);  // year byte 0x7E = 126 counts from 1900
  EXPECT_EQ(h->record_count, 40u);
  // 322 = 32 + 32 * 9 + 2 for the nine fields listed below.
  EXPECT_EQ(h->header_length, 322);
  // Each offset is the previous offset plus the previous width, starting at 1 (for example 12 +
  // 300 = 312 and 343 + 1 = 344). A wrong width decode therefore shifts every later entry.
  std::string layout;
  for (const DbfField& f : h->fields) {
    layout += f.name + ":" + f.type + std::to_string(f.length) + "." + std::to_string(f.decimals) +
              "@" + std::to_string(f.offset) + " ";
  }
  EXPECT_EQ(layout,
            "C1:C1.0@1 C10:C10.0@2 CLONG:C300.0@12 N5:N5.0@312 N12:N12.2@317 NNEG:N6.1@329 "
            "D:D8.0@335 L:L1.0@343 M:M10.0@344 ");
}

TEST(DbfHeader, VersionBytesAcceptedOrRejectedAsTheDriverDoes) {
  struct Case {
    uint8_t version;
    bool accepted;
    MemoType memo;
  };
  const Case cases[] = {
      {0x03, true, MemoType::kNone},  {0x83, true, MemoType::kDbt},
      {0x07, true, MemoType::kNone},  {0x87, true, MemoType::kDbt},
      {0xF5, true, MemoType::kFpt},   {0xE5, true, MemoType::kSmt},
      {0x86, true, MemoType::kDbt},   {0x30, true, MemoType::kNone},
      {0x8B, false, MemoType::kNone}, {0x04, false, MemoType::kNone},
      {0x05, false, MemoType::kNone}, {0x43, false, MemoType::kNone},
      {0x63, false, MemoType::kNone}, {0xB3, false, MemoType::kNone},
      {0xCB, false, MemoType::kNone}, {0x02, false, MemoType::kNone},
      {0xFB, false, MemoType::kNone}, {0x00, false, MemoType::kNone},
  };
  // Only byte 0 of a valid header changes between cases, so any refusal can come only from the
  // version byte.
  auto fields = MakeFields(testing::NameAmountFields(), "T");
  ASSERT_TRUE(fields.ok());
  std::string base = EncodeHeader(NewHeader(*fields, 2024, 1, 1));
  for (const Case& c : cases) {
    std::string bytes = base;
    bytes[0] = static_cast<char>(c.version);
    auto h = DecodeDbfHeader(AsBytes(bytes), "T", 1930);
    EXPECT_EQ(h.ok(), c.accepted) << std::hex << int{c.version};
    if (h.ok()) {
      EXPECT_EQ(h->info.memo, c.memo) << std::hex << int{c.version};
    } else {
      EXPECT_EQ(h.status().kind(), ErrorKind::kCorrupt);
      EXPECT_NE(h.status().message().find("version byte"), std::string::npos);
    }
  }
}

TEST(DbfHeader, TwoDigitYearsFollowTheEpoch) {
  auto fields = MakeFields(testing::NameAmountFields(), "T");
  ASSERT_TRUE(fields.ok());
  std::string bytes = EncodeHeader(NewHeader(*fields, 2024, 1, 1));
  // With epoch 1930, bytes below 100 land in 1930..2029, so 24 gives 2024, 95 gives 1995 and 30 is
  // the first year of the window. 124 is counted from 1900.
  const std::pair<uint8_t, int> cases[] = {{24, 2024}, {95, 1995}, {30, 1930}, {124, 2024}};
  for (auto [byte, year] : cases) {
    bytes[1] = static_cast<char>(byte);
    auto h = DecodeDbfHeader(AsBytes(bytes), "T", 1930);
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h->year, year) << int{byte};
  }
}

TEST(DbfHeader, StampChangesOnlyTheDriversBytes) {
  auto fields = MakeFields(testing::NameAmountFields(), "T");
  ASSERT_TRUE(fields.ok());
  std::string bytes = EncodeHeader(NewHeader(*fields, 2024, 1, 1));
  // Bytes 0..11 (version, date, count and lengths) are left as made. Bytes 12..31 get distinct
  // values so that any byte the stamp wrongly touches shows up.
  for (size_t i = 12; i < 32; ++i) {
    bytes[i] = static_cast<char>(0xA0 + i);  // reserved bytes other writers left
  }
  bytes[0] = 0x07;
  auto h = DecodeDbfHeader(AsBytes(bytes), "T", 1930);
  ASSERT_TRUE(h.ok());
  StampHeader(*h, 2025, 12, 31, 7);
  std::string out(reinterpret_cast<const char*>(h->prefix.data()), 32);
  // 0x07 becomes 0x03, 0x7D 0x0C 0x1F is 125 past 1900, December 31, and the count becomes 7. The
  // header and record lengths 0x62 and 0x13 are unchanged.
  EXPECT_EQ(Hex(out.substr(0, 12)), "03 7D 0C 1F 07 00 00 00 62 00 13 00");
  for (size_t i = 12; i < 32; ++i) {
    uint8_t want = static_cast<uint8_t>(0xA0 + i);
    // Byte 28 is the table-flags byte, and this is not a Visual FoxPro table, so only bit 0 is
    // kept. Here 0xBC & 0x01 = 0.
    if (i == 28) {
      want &= 0x01;  // only the production-index bit survives
    }
    EXPECT_EQ(static_cast<uint8_t>(out[i]), want) << "byte " << i;
  }
}

TEST(DbfHeader, FieldListsAreNormalisedOrRefused) {
  // Expected results: the name is trimmed and upper-cased, lower-case 'c' is accepted, and D, L
  // and M widths are forced to 8, 1 and 10. N 10.3 passes because 3 <= 10 - 2.
  auto ok = MakeFields(std::vector<FieldSpec>{{" name ", 'c', 5, 0},
                                              {"dt", 'D', 3, 0},
                                              {"ok", 'L', 9, 0},
                                              {"memo", 'M', 4, 0},
                                              {"n", 'N', 10, 3}},
                       "T");
  ASSERT_TRUE(ok.ok()) << ok.status().ToString();
  std::string got;
  for (const DbfField& f : *ok) {
    got += f.name + f.type + std::to_string(f.length) + " ";
  }
  EXPECT_EQ(got, "NAMEC5 DTD8 OKL1 MEMOM10 NN10 ");

  // Refused in order: no fields, an empty name, 11 characters, a space inside a name, a duplicate
  // after upper-casing, C widths 0 and 65536, N width 256, N 3.2 (2 > 3 - 2), type F, and an
  // unknown type.
  const std::vector<FieldSpec> bad[] = {
      {},
      {{"", 'C', 1, 0}},
      {{"ELEVENCHARS", 'C', 1, 0}},
      {{"TWO WORDS", 'C', 1, 0}},
      {{"A", 'C', 1, 0}, {"a", 'N', 2, 0}},
      {{"A", 'C', 0, 0}},
      {{"A", 'C', 65536, 0}},
      {{"A", 'N', 256, 0}},
      {{"A", 'N', 3, 2}},
      {{"A", 'F', 8, 2}},
      {{"A", 'X', 1, 0}},
  };
  for (const auto& specs : bad) {
    auto r = MakeFields(specs, "T");
    // Failures are labelled by the first field's name, or by "(empty)" for the list with no
    // fields.
    EXPECT_FALSE(r.ok()) << (specs.empty() ? "(empty)" : specs[0].name);
    if (!r.ok()) {
      EXPECT_EQ(r.status().kind(), ErrorKind::kInvalidArgument);
    }
  }
}

}  // namespace
}  // namespace tavix::rt::rdd
