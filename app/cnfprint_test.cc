// The printer configuration screen driven with keys, the profile file read back.
#include "app/cnfprint.h"

#include <gtest/gtest.h>

#include "app/commands_testutil.h"
#include "rt/term/keys.h"

namespace tavix::app {
namespace {

namespace key = rt::term::key;
namespace prt = lib::prt;

class CnfprintTest : public CommandTest {
 protected:
  // Runs the entry `id` over the keys typed.
  void Run(int id, std::initializer_list<int> keys) {
    // Clears the frames recorded by earlier runs, so Form() finds this run's screen.
    tones_->turns.clear();
    Type(keys);
    CNFPRINT(id);
    EXPECT_TRUE(AllKeysRead());
  }
  // Reads the saved file back; a file that cannot be loaded fails the test.
  prt::PrinterProfile Saved() {
    prt::PrinterProfile p;
    EXPECT_TRUE(prt::LoadProfile("SETPRINT.MEM", p).ok());
    return p;
  }
  // The screen of the form the first time the operator saw it.
  const lib::testutil::WaitRecorder::Frame& Form() {
    for (const auto& f : tones_->turns) {
      if (f.Find("Configurazione stampante:") >= 0) {
        return f;
      }
    }
    ADD_FAILURE() << "no form shown";
    return tones_->turns.front();
  }
};

TEST_F(CnfprintTest, EpsonWithoutAFileShowsItsSetAndSavesIt) {
  // F10 saves at once without moving through the fields.
  Run(51, {key::kF10});
  const auto& f = Form();
  EXPECT_GE(f.Find("Configurazione stampante:EPSON"), 0);
  // On row 6 the label sits at column 2 and the stored digits at the field column 15.
  EXPECT_EQ(f.Column(6, "BEGINDOUBL"), 2);
  EXPECT_EQ(f.Column(6, "027087001"), 15);
  EXPECT_GE(f.Find("              1  2  3  4  5  6  7  8  9  10 11 12 13"), 0);
  EXPECT_EQ(f.Column(23, "EPSON"), 15);
  EXPECT_EQ(Saved(), prt::BuiltinProfile(prt::Printer::kEpson));
}

TEST_F(CnfprintTest, ASavedProfileIsShownAsItIsUnderAnotherEntry) {
  ASSERT_TRUE(prt::SaveProfile("SETPRINT.MEM", prt::BuiltinProfile(prt::Printer::kEpson)).ok());
  const std::string before = dir_.ReadFile("SETPRINT.MEM");
  // Esc with nothing changed leaves without asking, so the file must be byte-for-byte the same.
  Run(54, {key::kEsc});
  const auto& f = Form();
  EXPECT_GE(f.Find("Configurazione stampante:HP_LASER"), 0);
  // The profile names EPSON, so the HP entry shows digits and keeps the Epson items.
  EXPECT_EQ(f.Column(4, "015 "), 15);  // code mode: digits, no HP default filled in
  EXPECT_EQ(f.Column(23, "EPSON"), 15);
  EXPECT_EQ(dir_.ReadFile("SETPRINT.MEM"), before);
}

TEST_F(CnfprintTest, CustomStartsEmptyAndAPrinterFillsItsSetOverIt) {
  Run(50, {key::kF10});
  const std::string& row = Form().rows[4];
  // A custom profile shows the label padded to 13 columns and then an empty 39-column field, with
  // no digits anywhere on the row.
  EXPECT_NE(row.find("BEGINCOMPR" + std::string(3 + 39, ' ')), std::string::npos) << row;
  EXPECT_EQ(row.find_first_of("0123456789"), std::string::npos) << row;
  prt::PrinterProfile custom = Saved();
  EXPECT_EQ(custom.PRT_TYPE, "");
  EXPECT_EQ(custom.BEGINCOMPR, "");
  // The custom save left PRT_TYPE empty, so the Epson entry now takes its whole built-in set.
  Run(51, {key::kF10});
  EXPECT_EQ(Saved(), prt::BuiltinProfile(prt::Printer::kEpson));
}

TEST_F(CnfprintTest, HpTextModeShowsEscAndSavesTheSameFileTwice) {
  // The built-in HP profile names HP_LASER, so the form opens in HP text mode with ESC shown as
  // "<esc>".
  Run(54, {key::kF10});
  const auto& f = Form();
  EXPECT_EQ(f.Column(4, "<esc>&k2S<esc>&l8D"), 15);
  EXPECT_EQ(f.Column(19, "<esc>E "), 15);
  EXPECT_EQ(f.Column(20, "<esc>(10U<esc>(s0p15h0s0b4099T"), 15);
  EXPECT_EQ(f.Column(21, "<esc>&l1O"), 15);
  const prt::PrinterProfile saved = Saved();
  EXPECT_EQ(saved.BEGINCOMPR, "027038107050083027038108056068");
  EXPECT_EQ(saved.RESET_ESC, "\x1B(10U\x1B(s0p15h0s0b4099T");
  EXPECT_EQ(saved, prt::BuiltinProfile(prt::Printer::kHpLaser));
  const std::string first = dir_.ReadFile("SETPRINT.MEM");
  // Showing and storing round-trip exactly: a second save without edits writes an identical file.
  Run(54, {key::kF10});
  EXPECT_EQ(dir_.ReadFile("SETPRINT.MEM"), first);
}

TEST_F(CnfprintTest, CodeFieldsTakeDigitsOnly) {
  // The picture refuses 'A' and the space, leaving only "065" in the first code field.
  Run(51, {'A', ' ', '0', '6', '5', key::kF10});
  EXPECT_EQ(Saved().BEGINCOMPR, "065");
}

TEST_F(CnfprintTest, EscAsksBeforeDroppingChanges) {
  // Unchanged: Esc leaves at once and saves nothing.
  Run(51, {key::kEsc});
  EXPECT_FALSE(WasShown("Uscire senza salvare le modifiche?"));
  EXPECT_EQ(dir_.ReadFile("SETPRINT.MEM"), "");
  // Changed: "No" goes back to the form (the change is still there), "Si" leaves unsaved.
  Run(51, {'0', '6', key::kEsc, 'N', key::kEsc, 'S'});
  EXPECT_TRUE(WasShown("Uscire senza salvare le modifiche?"));
  EXPECT_EQ(dir_.ReadFile("SETPRINT.MEM"), "");
  Run(51, {'0', '6', '6', key::kEsc, 'N', key::kF10});
  EXPECT_EQ(Saved().BEGINCOMPR, "066");
}

TEST_F(CnfprintTest, AnItemThatIsNotInCodeFormShowsAndSavesEmptyInHpTextMode) {
  prt::PrinterProfile hp = prt::BuiltinProfile(prt::Printer::kHpLaser);
  // Five digits are not whole three-digit groups, so decoding complains, the field shows empty and
  // Enter then F10 store it empty while ENDCOMPR stays as it was.
  hp.BEGINCOMPR = "02703";
  ASSERT_TRUE(prt::SaveProfile("SETPRINT.MEM", hp).ok());
  Run(54, {key::kEnter, key::kF10});
  EXPECT_TRUE(WasShown("Non e' in formato corretto per ascii2chr"));
  EXPECT_EQ(Saved().BEGINCOMPR, "");
  EXPECT_EQ(Saved().ENDCOMPR, hp.ENDCOMPR);
}

}  // namespace
}  // namespace tavix::app
