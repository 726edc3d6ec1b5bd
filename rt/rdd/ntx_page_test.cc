/*
 * Tests the NTX page and header codec: the driver's max-items formula, a fresh page's offset
 * table, inserts and removals on a permuted table, the item copy round trip, and damaged pages and
 * headers reported as corrupt or unsupported. Most page tests use a C(10) layout view over a local
 * 1024-byte array. The header tests encode a header, patch bytes in it, and decode it again.
 */
#include "rt/rdd/ntx_page.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rt/rdd/bytes.h"

namespace tavix::rt::rdd {
namespace {

// Item size 18 is the 10-byte key plus 8 bytes, and 50 is MaxItemsFor(10).
constexpr NtxLayout kLayout{10, 18, 50};  // a C(10) key

// The returned view points into `b`, which must outlive it.
NtxPage View(NtxPageBytes& b) { return NtxPage(std::span<uint8_t, ntx::kPageSize>(b), kLayout); }

std::vector<uint8_t> K(const std::string& s) {
  // Pads with blanks to the 10-byte key, as a C(10) field stores text; callers pass at most 10
  // characters.
  std::string padded = s + std::string(10 - s.size(), ' ');
  return {padded.begin(), padded.end()};
}

std::string KeyText(const NtxPage& p, size_t k) {
  std::string s(AsText(p.key(k)));
  // Drops trailing blanks; for an all-blank key, find_last_not_of gives npos, adding 1 wraps to 0,
  // and the result is "".
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// True when all 51 entries fall on the item grid after the table and name 51 different slots.
bool IsPermutation(const NtxPage& p) {
  std::set<uint16_t> slots;
  for (size_t k = 0; k <= kLayout.max_items; ++k) {
    uint16_t s = p.slot(k);
    if ((s - ntx::FirstSlotOffset(kLayout.max_items)) % kLayout.item_size != 0) {
      return false;
    }
    slots.insert(s);
  }
  return slots.size() == kLayout.max_items + 1u;
}

TEST(NtxFormat, MaxItemsFollowTheDriversFormula) {
  struct Case {
    int key, max;
  } cases[] = {{1, 90},  {8, 54},  {10, 50}, {12, 44}, {13, 42},
               {20, 32}, {50, 16}, {100, 8}, {256, 2}};
  for (const Case& c : cases) {
    // For key size 10, 50 items fill the slots from 104 up to byte 1022 of the page.
    EXPECT_EQ(ntx::MaxItemsFor(c.key), c.max) << c.key;
    EXPECT_TRUE(ntx::FitsInPage(c.max, c.key)) << c.key;
    EXPECT_FALSE(ntx::FitsInPage(c.max + 2, c.key)) << c.key;
  }
}

TEST(NtxPage, FreshPageHasTheTableInPhysicalOrder) {
  NtxPageBytes b;
  // The 0xEE fill shows which bytes InitFresh leaves alone.
  b.fill(0xEE);
  NtxPage p = View(b);
  p.InitFresh();
  EXPECT_EQ(p.count(), 0);
  // The table of 52 two-byte entries ends at byte 104, where the first slot begins.
  EXPECT_EQ(p.slot(0), 2 * (50 + 2));
  EXPECT_EQ(p.slot(50), 2 * (50 + 2) + 50 * 18);
  EXPECT_EQ(p.child(0), 0u);
  EXPECT_EQ(b[p.slot(1)], 0xEE);  // the driver leaves the slots' old bytes
  EXPECT_TRUE(CheckNtxPage(b, kLayout, 1024, 4096, "T.NTX").ok());
}

// A page whose table is permuted lists keys in table order, and an insert takes the slot
// that entry count + 1 names.
TEST(NtxPage, ItemsAreReachedThroughThePermutedTable) {
  NtxPageBytes b{};
  NtxPage p = View(b);
  p.InitFresh();
  // Reverse the whole table: items now sit from the end of the page backwards.
  std::vector<uint16_t> slots;
  for (size_t k = 0; k <= 50; ++k) {
    slots.push_back(p.slot(k));
  }
  for (size_t k = 0; k <= 50; ++k) {
    StoreU16(b, 2 + 2 * k, slots[50 - k]);
  }
  p.InsertSlots(0, 1);
  p.SetItem(0, 0, 7, K("BRAVO"));
  p.InsertSlots(0, 1);
  p.SetItem(0, 0, 3, K("ALPHA"));
  // Entry count + 1 (3 here) names the next free slot, and the insert at position 2 is expected to
  // take it.
  uint16_t free_slot = p.slot(3);
  p.InsertSlots(2, 1);
  EXPECT_EQ(p.slot(2), free_slot);
  p.SetItem(2, 0, 9, K("CHARLIE"));
  ASSERT_EQ(p.count(), 3);
  EXPECT_EQ(KeyText(p, 0), "ALPHA");
  EXPECT_EQ(KeyText(p, 1), "BRAVO");
  EXPECT_EQ(KeyText(p, 2), "CHARLIE");
  EXPECT_EQ(p.recno(1), 7u);
  // Two front inserts pass entries 0 and 1 through swaps, leaving ALPHA in the slot first named by
  // entry 2, which is slots[48].
  EXPECT_EQ(p.slot(0), slots[48]);  // far from the first physical slot
  EXPECT_TRUE(IsPermutation(p));
  // Removing positions 0 and 1 swaps entries 0↔2 and 1↔3, so CHARLIE and the last-child item move
  // down to entries 0 and 1.
  p.RemoveSlots(0, 2);
  ASSERT_EQ(p.count(), 1);
  EXPECT_EQ(KeyText(p, 0), "CHARLIE");
  EXPECT_TRUE(IsPermutation(p));
}

// Opening k positions at the front swaps table entries from the top down, which is how the
// driver's pages come out of a final balance (entries n+1+s .. first, then n+1 ..).
TEST(NtxPage, InsertingSeveralSlotsFollowsTheDriversSwapOrder) {
  // 32 is MaxItemsFor(20) and 28 is 20 + 8.
  NtxLayout layout{20, 28, 32};
  NtxPageBytes b{};
  NtxPage p(std::span<uint8_t, ntx::kPageSize>(b), layout);
  p.InitFresh();
  // Only the table matters here, so the count is set without writing items.
  p.set_count(14);
  auto index_of = [&](size_t k) { return (p.slot(k) - ntx::FirstSlotOffset(32)) / 28; };
  p.InsertSlots(0, 9);
  std::vector<size_t> got;
  for (size_t k = 0; k < 24; ++k) {
    got.push_back(index_of(k));
  }
  // Positions 0..8 receive the free slots 15..23 in swap order, and the old positions 0..14, the
  // last-child item 14 included, follow at 9..23.
  std::vector<size_t> want = {18, 19, 20, 21, 22, 23, 15, 16, 17, 0,  1,  2,
                              3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14};
  EXPECT_EQ(got, want);
  EXPECT_EQ(p.count(), 23);
}

TEST(NtxPage, ItemsCopiedOutAndWrittenBack) {
  NtxPageBytes b{};
  NtxPage p = View(b);
  p.InitFresh();
  NtxItems items;
  for (int i = 0; i < 5; ++i) {
    // Children 2048..6144 and a last child of 8192 make a branch page whose children all lie
    // inside the 16384-byte file checked below.
    items.items.push_back({uint32_t(1024 * (i + 2)), uint32_t(i + 1), K(std::string(1, 'A' + i))});
  }
  items.last_child = 8192;
  WriteNtxItems(items, p);
  NtxItems back = ReadNtxItems(p);
  ASSERT_EQ(back.items.size(), 5u);
  EXPECT_EQ(back.items[4].recno, 5u);
  EXPECT_EQ(back.items[2].child, 4096u);
  EXPECT_EQ(back.last_child, 8192u);
  EXPECT_TRUE(CheckNtxPage(b, kLayout, 1024, 16384, "T.NTX").ok());
}

// A two-item branch page at offset 1024 in a 5120-byte file; its last child, 4096, is the last
// whole page that fits.
class NtxPageDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    NtxPage p = View(b_);
    p.InitFresh();
    NtxItems items;
    items.items.push_back({2048, 1, K("A")});
    items.items.push_back({3072, 2, K("B")});
    items.last_child = 4096;
    WriteNtxItems(items, p);
  }
  std::string Problem() {
    // Each damage test expects a kCorrupt status that names the file, and returns its message for
    // matching.
    base::Status s = CheckNtxPage(b_, kLayout, 1024, 5120, "T.NTX");
    EXPECT_EQ(s.kind(), base::ErrorKind::kCorrupt);
    EXPECT_EQ(s.file(), "T.NTX");
    return s.message();
  }
  NtxPageBytes b_{};
};

TEST_F(NtxPageDamage, RejectsKeyCountPastPageEnd) {
  // 51 is one more than the 50 items the layout allows.
  StoreU16(b_, 0, 51);
  EXPECT_NE(Problem().find("holds 51 keys"), std::string::npos);
}

TEST_F(NtxPageDamage, RejectsOffsetOutsideThePage) {
  // An item at 1020 would end at 1038, past the 1024-byte page.
  StoreU16(b_, 2 + 2 * 1, 1020);
  EXPECT_NE(Problem().find("outside the page"), std::string::npos);
}

TEST_F(NtxPageDamage, RejectsTwoEntriesNamingOneSlot) {
  // Entry 7 now names the same slot as entry 6, so the sorted offsets differ by 0.
  StoreU16(b_, 2 + 2 * 7, LoadU16(b_, 2 + 2 * 6));
  EXPECT_NE(Problem().find("overlapping"), std::string::npos);
}

TEST_F(NtxPageDamage, RejectsChildOutsideTheFile) {
  // Item 2 is the last-child item; 8192 + 1024 runs past the 5120-byte file.
  StoreU32(b_, LoadU16(b_, 2 + 2 * 2), 8192);
  EXPECT_NE(Problem().find("no page of the file"), std::string::npos);
}

TEST_F(NtxPageDamage, RejectsChildPointingToItsOwnPage) {
  StoreU32(b_, LoadU16(b_, 2), 1024);
  EXPECT_NE(Problem().find("points to page 1024"), std::string::npos);
}

TEST_F(NtxPageDamage, RejectsLeafAndBranchItemsMixed) {
  // A zero child on item 0 makes the page read as a leaf, so the nonzero children after it are
  // reported.
  StoreU32(b_, LoadU16(b_, 2), 0);
  EXPECT_NE(Problem().find("in a leaf page"), std::string::npos);
}

// --- Header ---

NtxPageBytes GoodHeader() {
  // The default signature and a root at 1024 give a header that decodes within a 2048-byte file.
  NtxHeader h;
  h.root = 1024;
  h.item_size = 18;
  h.key_size = 10;
  h.max_items = 50;
  h.half_page = 25;
  h.key_expr = "NAME";
  return EncodeNtxHeader(h);
}

TEST(NtxHeader, RoundTrip) {
  NtxHeader h;
  h.signature = 0x0016;
  h.version = 65535;
  h.root = 5120;
  h.next_free = 2048;
  h.item_size = 16;
  h.key_size = 8;
  h.decimals = 2;
  // 54 is MaxItemsFor(8), and item size 16 is 8 + 8.
  h.max_items = 54;
  h.half_page = 27;
  h.key_expr = "Str( N5, 5 ) + DToS( D )";
  h.unique = true;
  h.tag_name = "CLIENTI";
  NtxPageBytes b = EncodeNtxHeader(h);
  EXPECT_EQ(b[279], 0);  // the unique flag reads as a 16-bit value elsewhere
  // A root at 5120 ends at 6144, which fits the 8192-byte file.
  auto back = DecodeNtxHeader(b, 8192, "T.NTX");
  ASSERT_TRUE(back.ok()) << back.status().ToString();
  EXPECT_EQ(back->signature, 0x0016);
  EXPECT_EQ(back->version, 65535);
  EXPECT_EQ(back->root, 5120u);
  EXPECT_EQ(back->next_free, 2048u);
  EXPECT_EQ(back->key_expr, h.key_expr);
  EXPECT_TRUE(back->unique);
  EXPECT_EQ(back->tag_name, "CLIENTI");
}

TEST(NtxHeader, DamageIsNamed) {
  struct Case {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
    base::ErrorKind kind;
    const char* says;
  } cases[] = {
      {"bad signature", 0, {0x04, 0x00}, base::ErrorKind::kCorrupt, "bad signature 0x0004"},
      {"foreign bits", 0, {0x06, 0x08}, base::ErrorKind::kCorrupt, "bad signature"},
      {"large file", 0, {0x06, 0x02}, base::ErrorKind::kUnsupported, "large-file"},
      {"compound", 0, {0x06, 0x80}, base::ErrorKind::kUnsupported, "multi-tag"},
      {"partial", 0, {0x0E, 0x00}, base::ErrorKind::kUnsupported, "partial"},
      {"item size", 12, {19, 0}, base::ErrorKind::kCorrupt, "item size 19"},
      {"key size", 14, {0, 0}, base::ErrorKind::kCorrupt, "key size 0"},
      {"capacity", 18, {60, 0}, base::ErrorKind::kCorrupt, "max items 60"},
      {"root outside", 4, {0, 0x10, 0, 0}, base::ErrorKind::kCorrupt, "root page 4096"},
      {"root unaligned", 4, {0, 0x05, 0, 0}, base::ErrorKind::kCorrupt, "root page 1280"},
      {"free outside", 8, {0, 0x30, 0, 0}, base::ErrorKind::kCorrupt, "first free page"},
      {"control byte", 22, {0x01}, base::ErrorKind::kCorrupt, "key expression"},
  };
  for (const Case& c : cases) {
    NtxPageBytes b = GoodHeader();
    // Overwrites bytes of an otherwise valid header so that only one check can fail.
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<ptrdiff_t>(c.offset));
    auto h = DecodeNtxHeader(b, 2048, "T.NTX");
    ASSERT_FALSE(h.ok()) << c.name;
    EXPECT_EQ(h.status().kind(), c.kind) << c.name;
    EXPECT_EQ(h.status().file(), "T.NTX") << c.name;
    EXPECT_NE(h.status().message().find(c.says), std::string::npos)
        << c.name << ": " << h.status().message();
  }
  EXPECT_TRUE(DecodeNtxHeader(GoodHeader(), 2048, "T.NTX").ok());
  // 1000 bytes is less than the one header page.
  EXPECT_FALSE(DecodeNtxHeader(GoodHeader(), 1000, "T.NTX").ok());  // cut short
  NtxPageBytes summer = GoodHeader();
  // A header whose signature low byte is 0x03 must still decode.
  summer[0] = 0x03;
  EXPECT_TRUE(DecodeNtxHeader(summer, 2048, "T.NTX").ok());
}

}  // namespace
}  // namespace tavix::rt::rdd
