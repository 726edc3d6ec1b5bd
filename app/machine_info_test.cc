// The division check and the system figures on the headless screen.
#include "app/machine_info.h"

#include <string>

#include <gtest/gtest.h>

#include "app/app_testutil.h"
#include "app/dispatch.h"
#include "app/menu_bar.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/os/system.h"
#include "rt/term/colour.h"

namespace tavix::app {
namespace {

namespace base = rt::base;

using MachineInfoTest = AppTest;

TEST_F(MachineInfoTest, TheDivisionCheckPassesWithTwentyOneDecimals) {
  base::settings().decimals = 20;
  const base::Value d = DivisionCheck();
  ASSERT_TRUE(d.IsNumber());
  EXPECT_TRUE(d.number().IsZero());
  EXPECT_EQ(d.number().dec, 21);
}

TEST_F(MachineInfoTest, PentiumShowsProcessorVerdictAndFormula) {
  const std::string cpu = rt::os::ProcessorDescription().value_or("CPU non identificata");
  EXPECT_EQ(PCINFO(), cpu);
  // The frame and body colours in colour ("W/GR+": "+" brightens the foreground), then in
  // monochrome.
  const int attrs[2][2] = {{0x6F, 0x70}, {0x0F, 0x70}};
  for (int mono = 0; mono < 2; ++mono) {
    SCOPED_TRACE(mono ? "mono" : "colour");
    CREATEBAR();
    lib::testutil::WaitRecorder& rec = RecordWaits();
    rt::term::SetIsColor(mono == 0);
    base::settings().decimals = 9;
    Feed({'x'});
    Dispatch(kPentium);
    EXPECT_TRUE(AllKeysRead());
    const auto& f = rec.frames.back();
    EXPECT_EQ(f.Column(0, " File "), 1);  // run in the frame: the bar is drawn
    EXPECT_EQ(f.Column(10, "┌─Test BUG del Pentium──"), 5);
    EXPECT_EQ(f.Column(20, "└─Premi un tasto──"), 5);
    EXPECT_EQ(f.Column(15, "│pctype() rende:" + cpu.substr(0, 40)), 5);
    EXPECT_EQ(f.Column(17, "│ Promosso!  "), 5);
    // The formula ends in 0. and 21 zeros, cut at the window's edge.
    const std::string formula =
        "  Formula: 4195835 - ((4195835/3145727) * 3145727) = 0." + std::string(21, '0');
    EXPECT_EQ(f.Column(19, "│" + formula.substr(0, 69) + "│"), 5);
    EXPECT_EQ(f.Attr(10, 5), attrs[mono][0]);
    EXPECT_EQ(f.Attr(15, 6), attrs[mono][1]);
    EXPECT_EQ(base::settings().decimals, 20);  // left so
  }
}

TEST_F(MachineInfoTest, PcinspectShowsTheOpenFileLimitAndFreeMemory) {
  CREATEBAR();
  lib::testutil::WaitRecorder& rec = RecordWaits();
  Feed({'x'});
  Dispatch(kPcInspect);
  EXPECT_TRUE(AllKeysRead());
  const auto& f = rec.frames.back();
  EXPECT_EQ(f.Column(12, "┌─SYS INFO──"), 18);
  const std::string files = base::STR(base::Number::Int(rt::os::OpenFilesLimit()), 6);
  EXPECT_EQ(f.Column(18, "│ Filesmax()  := " + files + " "), 18);
  ASSERT_EQ(f.Column(19, "│ Allofree()  := "), 18);
  // Six characters: the KiB figure, or asterisks when it needs more (the usual case).
  const std::string memory = f.rows[19].substr(f.rows[19].find(":= ") + 3, 6);
  const int64_t kb = rt::os::AvailableMemoryKb();
  if (kb >= 1000000) {
    EXPECT_EQ(memory, "******");
  } else {
    EXPECT_EQ(memory.find('*'), std::string::npos);
    EXPECT_GT(std::stoll(memory), 0);
  }
}

}  // namespace
}  // namespace tavix::app
