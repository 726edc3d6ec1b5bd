/*
 * Tests the printer profile module: the built-in sets and the fallback set, the byte layout of a
 * saved profile file, reading it back through both LoadProfile and the runtime's RESTORE, and
 * loading a file over an existing profile. Files live in the fixture's directory `dir_`, whose
 * ReadFile and WriteFile give the tests raw access to the bytes.
 */
#include "lib/prt/profile.h"

#include <gtest/gtest.h>

#include "lib/db/db_testutil.h"
#include "rt/expr/memvar.h"

namespace tavix::lib::prt {
namespace {

using rt::base::Value;

class ProfileTest : public testutil::TableTest {};

// The stored form of a byte sequence.
std::string Codes(std::initializer_list<int> bytes) {
  // Builds the stored code form of a byte list, three zero-padded decimal digits per byte, so {27,
  // 71} gives "027071"; `group` holds three digits and the NUL.
  std::string codes;
  for (int b : bytes) {
    char group[4];
    std::snprintf(group, sizeof group, "%03d", b);
    codes += group;
  }
  return codes;
}

// Mixes literal code strings with Codes(...) lists, checks that RESET_ESC holds raw bytes, and
// checks that features a printer lacks (Fujitsu superscript, HP double width, every CUSTOM item)
// are empty.
TEST_F(ProfileTest, BuiltinSets) {
  struct Case {
    Printer printer;
    std::string PrinterProfile::*item;
    std::string stored;
  } cases[] = {
      {Printer::kEpson, &PrinterProfile::BEGINDOUBL, "027087001"},
      {Printer::kEpson, &PrinterProfile::RESET, "018027087000027002027084027120000"},
      {Printer::kEpson, &PrinterProfile::PRT_TYPE, "EPSON"},
      {Printer::kIbm, &PrinterProfile::BEGINQUALI, Codes({27, 71})},
      {Printer::kIbm, &PrinterProfile::ENDMICRO, Codes({27, 2, 27, 84, 18})},
      {Printer::kFujitsu, &PrinterProfile::BEGINESPON, ""},
      {Printer::kFujitsu, &PrinterProfile::BEGINQUALI, Codes({27, 120, 1})},
      {Printer::kFujitsu, &PrinterProfile::PRT_TYPE, "FUJTSU"},
      {Printer::kHpLaser, &PrinterProfile::BEGINCOMPR, "027038107050083027038108056068"},
      {Printer::kHpLaser, &PrinterProfile::ENDDEPON,
       Codes({27, 38, 107, 48, 83, 27, 38, 108, 54, 68})},
      {Printer::kHpLaser, &PrinterProfile::RESET_ESC, "\x1B(10U\x1B(s0p15h0s0b4099T"},
      {Printer::kHpLaser, &PrinterProfile::LANDSCAPE, Codes({27, 38, 108, 49, 79})},
      {Printer::kHpLaser, &PrinterProfile::BEGINDOUBL, ""},
      {Printer::kCustom, &PrinterProfile::BEGINCOMPR, ""},
      {Printer::kCustom, &PrinterProfile::PRT_TYPE, ""},
  };
  for (const Case& c : cases) {
    // Streaming the printer name makes a failing case say which set it came from.
    EXPECT_EQ(BuiltinProfile(c.printer).*c.item, c.stored) << PrinterName(c.printer);
  }
  // The fallback keeps Epson items such as BEGINCOMPR "015" but uses ESC @ ("027064") as its reset
  // and leaves PORTRAIT empty.
  const PrinterProfile fallback = FallbackProfile();
  EXPECT_EQ(fallback.RESET, "027064");
  EXPECT_EQ(fallback.BEGINCOMPR, "015");
  EXPECT_EQ(fallback.PORTRAIT, "");
}

TEST_F(ProfileTest, TheFileHoldsTheTwentyItemsInNameOrderAndRoundTrips) {
  const PrinterProfile epson = BuiltinProfile(Printer::kEpson);
  ASSERT_TRUE(SaveProfile("SETPRINT.MEM", epson).ok());
  const std::string bytes = dir_.ReadFile("SETPRINT.MEM");

  // Twenty descriptors of 32 bytes, each text with its NUL, then 0x1A.
  size_t values = 0;
  // Each variable adds its text plus a NUL after its 32-byte descriptor, and one 0x1A byte ends
  // the file.
  for (const auto& e : ProfileEntries(epson)) {
    values += e.value.text().size() + 1;
  }
  ASSERT_EQ(bytes.size(), 20 * 32 + values + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  const std::string first(bytes, 0, 32 + 4);
  // The first descriptor holds the NUL-terminated name, then at offsets 16 and 17 the value length
  // as a little-endian 16-bit count (4 for "015" and its NUL), then zero padding to 32 bytes,
  // followed by the value itself.
  EXPECT_EQ(first, std::string("BEGINCOMPR\0\xC3\0\0\0\0\x04\0", 18) + std::string(14, '\0') +
                       std::string("015\0", 4));
  std::vector<std::string> names;
  // Walks the descriptors by skipping 32 bytes plus each stored length; the loop stops once fewer
  // than 32 bytes remain, so the closing 0x1A is never read as a descriptor.
  for (size_t at = 0; at + 32 <= bytes.size();) {
    names.emplace_back(bytes.c_str() + at);
    at += 32 + static_cast<unsigned char>(bytes[at + 16]) +
          256 * static_cast<unsigned char>(bytes[at + 17]);
  }
  // The order is by name rather than by screen order: INTERLINE6 comes before INTERLINE8, and
  // PRT_TYPE before RESET.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "BEGINCOMPR", "BEGINDEPON", "BEGINDOUBL", "BEGINESPON", "BEGINMICRO",
                       "BEGINQUALI", "ENDCOMPR",   "ENDDEPON",   "ENDDOUBL",   "ENDESPON",
                       "ENDMICRO",   "ENDQUALI",   "FORMFEED",   "INTERLINE6", "INTERLINE8",
                       "LANDSCAPE",  "PORTRAIT",   "PRT_TYPE",   "RESET",      "RESET_ESC"}));

  // Our reader, and the runtime's RESTORE, read back what was written.
  PrinterProfile read;
  // The file is loaded under a lower-case name, so finding it must not depend on case.
  ASSERT_TRUE(LoadProfile("setprint.mem", read).ok());
  EXPECT_EQ(read, epson);
  EXPECT_EQ(read.BEGINDOUBL, "027087001");
  {
    // The runtime restores the same file into memory variables; RESET must come back as the same
    // text the item held.
    rt::expr::PrivateScope scope;
    ASSERT_TRUE(rt::expr::RestoreMemFile("SETPRINT.MEM").ok());
    const Value* reset = rt::expr::FindMemvar("RESET");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), epson.RESET);
  }

  // The HP set keeps the ESC bytes of RESET_ESC as they are.
  ASSERT_TRUE(SaveProfile("SETPRINT.MEM", BuiltinProfile(Printer::kHpLaser)).ok());
  // The raw ESC bytes followed by their NUL appear in the file as they are, not converted into
  // three-digit codes.
  EXPECT_NE(dir_.ReadFile("SETPRINT.MEM").find(std::string("\x1B(10U\x1B(s0p15h0s0b4099T") + '\0'),
            std::string::npos);
}

// "formfeed" is lower case and still sets FORMFEED; its integer value empties the item; ZZNOTE and
// AANUM are not items, so they go to `others`; ENDCOMPR is missing from the file and keeps the
// Epson "018".
TEST_F(ProfileTest, LoadingKeepsWhatTheFileLacksAndOtherVariables) {
  const std::vector<rt::expr::MemEntry> entries = {
      {"BEGINCOMPR", Value("065")},
      {"formfeed", Value::Int(12)},  // not text: counts as empty
      {"ZZNOTE", Value("kept")},
      {"AANUM", Value::Int(3)},
  };
  ASSERT_TRUE(rt::expr::WriteMemFile("OTHER.MEM", entries).ok());
  PrinterProfile p = BuiltinProfile(Printer::kEpson);
  ASSERT_TRUE(LoadProfile("OTHER.MEM", p).ok());
  EXPECT_EQ(p.BEGINCOMPR, "065");
  EXPECT_EQ(p.FORMFEED, "");
  EXPECT_EQ(p.ENDCOMPR, "018");  // not in the file
  ASSERT_EQ(p.others.size(), 2u);
  const auto saved = ProfileEntries(p);
  // 22 is the twenty items plus the two others, all sorted together, so AANUM comes first and
  // ZZNOTE last.
  ASSERT_EQ(saved.size(), 22u);
  EXPECT_EQ(saved.front().name, "AANUM");
  EXPECT_EQ(saved.back().name, "ZZNOTE");

  // A file cut short in a value loads what precedes the damage and says so.
  const std::string whole = dir_.ReadFile("OTHER.MEM");
  // The 72 bytes keep the BEGINCOMPR descriptor with its four value bytes ("065" and NUL), then a
  // second descriptor with only four bytes after it.
  dir_.WriteFile("CUT.MEM", whole.substr(0, 32 + 4 + 32 + 4));
  PrinterProfile cut;
  EXPECT_EQ(LoadProfile("CUT.MEM", cut).kind(), rt::base::ErrorKind::kCorrupt);
  EXPECT_EQ(cut.BEGINCOMPR, "065");
  // A missing file reports kNotFound and leaves `cut` as it was.
  EXPECT_EQ(LoadProfile("NONE.MEM", cut).kind(), rt::base::ErrorKind::kNotFound);
}

}  // namespace
}  // namespace tavix::lib::prt
