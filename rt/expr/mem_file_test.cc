// .MEM codec: the byte-exact vectors of the format, reading files without the type high
// bit, damage (cut at every length, unknown type) and save/restore through the variables.
#include "rt/expr/mem_file.h"

#include <gtest/gtest.h>

#include "rt/expr/expr_testutil.h"
#include "rt/expr/memvar.h"
#include "rt/os/memory_fs.h"

namespace tavix::rt::expr {
namespace {

using base::Value;
using testing::Describe;

// Turns a list of byte values into a string, so test vectors can be written as numbers.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) {
    s.push_back(static_cast<char>(c));
  }
  return s;
}

// Builds a descriptor with a one-letter name; the type byte is taken exactly as given, with or
// without its high bit.
std::string Descriptor(char name, int type, int b16, int b17) {
  std::string d(32, '\0');
  d[0] = name;
  d[11] = static_cast<char>(type);
  d[16] = static_cast<char>(b16);
  d[17] = static_cast<char>(b17);
  return d;
}

// The four variables of the format's example, in its order.
std::vector<MemEntry> ExampleEntries() {
  return {{"X", Value("AB")},
          {"Y", base::Number::Sized(12.5, 10, 1)},
          {"D", base::Date{2451545}},
          {"L", Value(true)}};
}

std::string ExampleFile() {
  // Entry sizes are 35, 40, 40 and 33 bytes. With the 0x1A end byte, the file is 149 bytes long.
  return Descriptor('X', 0xC3, 3, 0) + Bytes({0x41, 0x42, 0x00}) +
         Descriptor('Y', 0xCE, 0x0C, 0x01) + Bytes({0, 0, 0, 0, 0, 0, 0x29, 0x40}) +
         Descriptor('D', 0xC4, 1, 0) + Bytes({0, 0, 0, 0x80, 0x2C, 0xB4, 0x42, 0x41}) +
         Descriptor('L', 0xCC, 1, 0) + Bytes({0x01}) + Bytes({0x1A});
}

TEST(MemFile, EncodesTheExampleByteForByte) {
  std::string file = EncodeMem(ExampleEntries());
  EXPECT_EQ(file.size(), 149u);
  EXPECT_EQ(file, ExampleFile());
  std::vector<MemEntry> later = {{"Q", base::Date{2460385}}};
  // A second date checks the encoding of another day number; its 8 value bytes start right after
  // the 32-byte descriptor.
  EXPECT_EQ(EncodeMem(later).substr(32, 8), Bytes({0, 0, 0, 0x80, 0x70, 0xC5, 0x42, 0x41}));
}

TEST(MemFile, DecodesWithAndWithoutTheTypeHighBit) {
  std::string plain = ExampleFile();
  // These are the type-byte offsets of the four descriptors: 11, 46, 86 and 126. Each descriptor
  // starts where the previous entry ends.
  for (size_t at : {11u, 32u + 3 + 11, 32u * 2 + 3 + 8 + 11, 32u * 3 + 3 + 16 + 11}) {
    plain[at] = static_cast<char>(plain[at] & 0x7F);
  }
  for (const std::string& file : {ExampleFile(), plain}) {
    DecodedMem d = DecodeMem(file);
    EXPECT_TRUE(d.complete);
    ASSERT_EQ(d.entries.size(), 4u);
    EXPECT_EQ(d.entries[0].name, "X");
    EXPECT_EQ(Describe(d.entries[0].value), "\"AB\"");
    EXPECT_EQ(Describe(d.entries[1].value), "N12.5 d10.1");
    EXPECT_EQ(Describe(d.entries[2].value), "D2451545");
    EXPECT_EQ(Describe(d.entries[3].value), ".T.");
  }
}

TEST(MemFile, IgnoresBytesAfterTheNameAndUnusedFields) {
  std::string d = Descriptor('A', 0xCC, 1, 0);
  d[1] = '\0';
  d[2] = 'J';  // Clipper leaves arbitrary bytes after the NUL
  d[12] = 7;
  d[20] = 9;
  DecodedMem r = DecodeMem(d + Bytes({0x05, 0x1A}));
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].name, "A");
  EXPECT_EQ(Describe(r.entries[0].value), ".T.");
}

TEST(MemFile, EveryCutLengthKeepsTheWholeEntriesBeforeIt) {
  std::string file = ExampleFile();
  for (size_t n = 0; n <= file.size(); ++n) {
    DecodedMem d = DecodeMem(std::string_view(file).substr(0, n));
    // Entries end at offsets 35, 75, 115 and 148. An entry counts only once its value is complete.
    // A cut at 148 (without the 0x1A) still yields all four entries.
    size_t whole = n >= 148 ? 4 : n >= 32 * 3 + 19 ? 3 : n >= 32 * 2 + 11 ? 2 : n >= 35 ? 1 : 0;
    EXPECT_EQ(d.entries.size(), whole) << n;
  }
}

TEST(MemFile, StopsAtAnUnknownType) {
  std::string file = ExampleFile();
  // After masking the high bit, this type is none of C, N, D or L. Decoding therefore stops at the
  // second descriptor, at offset 35, and keeps only X.
  file[32 + 3 + 11] = static_cast<char>(0xD4);  // the second entry becomes a timestamp
  DecodedMem d = DecodeMem(file);
  EXPECT_FALSE(d.complete);
  EXPECT_EQ(d.stop_offset, 35u);
  ASSERT_EQ(d.entries.size(), 1u);
}

TEST(MemFile, LongTextsAndNamesAreCut) {
  std::vector<MemEntry> e = {{"averylongname", Value(std::string(70000, 'x'))}};
  std::string file = EncodeMem(e);
  // Expected size: 32 descriptor bytes, plus 65534 text bytes, plus a NUL, plus the end byte. The
  // length 65535 splits into 0xFF in both byte 16 and byte 17.
  EXPECT_EQ(file.size(), 32u + 65535 + 1);
  // The name is upper-cased and cut to 10 characters, so byte 10 is NUL.
  EXPECT_EQ(file.substr(0, 11), std::string("AVERYLONGN") + '\0');
  EXPECT_EQ(static_cast<unsigned char>(file[16]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(file[17]), 0xFF);
  DecodedMem d = DecodeMem(file);
  ASSERT_EQ(d.entries.size(), 1u);
  EXPECT_EQ(d.entries[0].value.text().size(), 65534u);
}

class MemVarsTest : public ::testing::Test {
 protected:
  // Clearing the variables both before and after each test keeps the shared variable table from
  // leaking between tests.
  void SetUp() override { MemvarClearAll(); }
  void TearDown() override { MemvarClearAll(); }
};

TEST_F(MemVarsTest, SavesVisibleVariablesInNameOrderAndRestoresAdditively) {
  MemvarPublic("Y");
  MemvarSet("Y", base::Number::Sized(12.5, 10, 1));
  MemvarSet("L", Value(true));
  MemvarSet("X", Value("AB"));
  MemvarSet("D", base::Date{2451545});
  MemvarSet("LIST", Value::NewList({Value::Int(1)}));  // not saved
  std::string file = EncodeVisibleMemvars();
  EXPECT_EQ(file.size(), 149u);
  // The list is skipped and the rest are sorted as D, L, X, Y. L starts at 40 (after D's 40 bytes)
  // and X starts at 73. The file is the same 149 bytes as the example.
  EXPECT_EQ(file.substr(0, 1), "D");
  EXPECT_EQ(file.substr(32 + 8, 1), "L");
  EXPECT_EQ(file.substr(32 * 2 + 8 + 1, 1), "X");

  MemvarClearAll();
  MemvarSet("KEEP", Value::Int(1));
  MemvarSet("X", Value("old"));
  RestoreMemvars(DecodeMem(file).entries);
  // KEEP was not in the file and keeps its value, which shows the restore is additive. X is
  // overwritten by the saved value.
  EXPECT_EQ(Describe(*FindMemvar("KEEP")), "N1 i10.0");
  EXPECT_EQ(Describe(*FindMemvar("X")), "\"AB\"");
  EXPECT_EQ(Describe(*FindMemvar("Y")), "N12.5 d10.1");
}

TEST_F(MemVarsTest, FileRoundTripAndFaults) {
  os::MemoryFileSystem fs;
  MemvarSet("PRN", Value("LPT1"));
  ASSERT_TRUE(SaveMemFile("SETPRINT.MEM", fs).ok());
  // Expected size: one descriptor, "LPT1" plus its NUL, and the end byte.
  EXPECT_EQ(fs.GetFile("SETPRINT.MEM").value().size(), 32u + 5 + 1);
  MemvarSet("PRN", Value("none"));
  ASSERT_TRUE(RestoreMemFile("setprint.mem", fs).ok());
  EXPECT_EQ(Describe(*FindMemvar("PRN")), "\"LPT1\"");

  EXPECT_EQ(RestoreMemFile("MISSING.MEM", fs).kind(), base::ErrorKind::kNotFound);

  std::string damaged = ExampleFile();
  // An unknown type on the second entry makes RestoreMemFile report kCorrupt at that descriptor's
  // offset, 35.
  damaged[32 + 3 + 11] = 'Q';
  ASSERT_TRUE(fs.PutFile("BAD.MEM", damaged).ok());
  base::Status s = RestoreMemFile("BAD.MEM", fs);
  EXPECT_EQ(s.kind(), base::ErrorKind::kCorrupt);
  EXPECT_EQ(s.offset(), 35u);
  EXPECT_EQ(Describe(*FindMemvar("X")), "\"AB\"");  // what precedes the damage is restored

  fs.FailNthWrite(1);
  // An injected write failure must make SaveMemFile return a non-ok status.
  EXPECT_FALSE(SaveMemFile("SETPRINT.MEM", fs).ok());
}

}  // namespace
}  // namespace tavix::rt::expr
