/*
 * Tests the print device layer in a temporary directory: how device names resolve, which profile
 * file each device gets, how commands become bytes through the fallback set and through saved
 * profiles, how port settings map, output to a queue through lp, and a device that cannot be
 * opened. The module state lasts for the whole run, so each test starts and ends with
 * ResetDeviceForTesting. A print file is only written when PRDEV closes it, so file contents are
 * checked after PRDEV("OFF").
 */
#include "lib/prt/device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "lib/db/db_testutil.h"
#include "lib/prt/ports.h"
#include "lib/prt/profile.h"
#include "rt/base/settings.h"
#include "rt/os/stand_in_testutil.h"
#include "rt/term/keys.h"

namespace tavix::lib::prt {
namespace {

namespace key = rt::term::key;
namespace os = rt::os;
using os::PrintTarget;

class DeviceTest : public testutil::TableTest {
 protected:
  // The reset comes after the base SetUp, so every test starts with no chosen device, no last
  // device and no remembered profile file.
  void SetUp() override {
    TableTest::SetUp();
    ResetDeviceForTesting();
  }
  // An output still open is closed before the base TearDown runs, and no file is put in place.
  void TearDown() override {
    ResetDeviceForTesting();
    TableTest::TearDown();
  }
  // Scans every recorded screen frame; Find gives a negative value when the text is absent.
  bool WasShown(std::string_view text) const {
    for (const auto& f : tones_->frames) {
      if (f.Find(text) >= 0) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(DeviceTest, DeviceNames) {
  std::set<std::string> all_out = {"OUT.PRN"};
  for (int n = 1; n <= 99; ++n) {
    all_out.insert("OUT" + std::to_string(n) + ".PRN");
  }
  struct Case {
    std::string name;
    std::set<std::string> existing;
    // Only used when `name` is "?"; it is what the ask callback returns.
    std::string answer;  // to "?"
    std::optional<std::string> device;
  } cases[] = {
      {"AUTO", {}, "", "OUT.PRN"},
      {"AUTO", {"OUT.PRN", "OUT1.PRN"}, "", "OUT2.PRN"},
      {"AUTO.PRN", {"OUT.PRN", "OUT2.PRN"}, "", "OUT1.PRN"},
      {"AUTO", all_out, "", "OUT99.PRN"},
      {"OUT", {"OUT.PRN"}, "", "OUT.PRN"},
      {"?", {}, "  LISTA  ", "LISTA.PRN"},
      {"?", {}, "    ", std::nullopt},
      {"?", {}, "AUTO", "OUT.PRN"},
      {"ASCI", {}, "", "ASCI.TXT"},
      {"ASCIIFILE", {}, "", "ASCI.TXT"},
      {"LPT2", {}, "", "LPT2"},
      {"PRNLIST", {}, "", "PRNLIST"},
      {"REP.LST", {}, "", "REP.LST"},
      {"\\\\SRV\\STAMPE\\X", {}, "", "\\\\SRV\\STAMPE\\X"},
  };
  for (const Case& c : cases) {
    const auto exists = [&](std::string_view n) { return c.existing.count(std::string(n)) > 0; };
    EXPECT_EQ(ResolveDeviceName(c.name, exists, [&] { return c.answer; }), c.device) << c.name;
  }
}

TEST_F(DeviceTest, ProfileFileOfEachDevice) {
  // LPTX is neither a port nor a new name, so OUT1.MEM from the case before stays. ".PRN" keeps
  // its leading dot and gives ".PRN.MEM".
  const std::pair<const char*, const char*> cases[] = {
      {"LPT1", "1.MEM"},    {"LPT2.PRN", "2.MEM"}, {"OUT1.PRN", "OUT1.MEM"}, {"LPTX", "OUT1.MEM"},
      {"ASCI.TXT", "ASCI"}, {"PRN", "PRN.MEM"},    {".PRN", ".PRN.MEM"},
  };
  for (const auto& [device, file] : cases) {
    EXPECT_EQ(PRDRIVER(device), file) << device;
  }
  // With no argument, PRDRIVER returns the name remembered last.
  EXPECT_EQ(PRDRIVER(), ".PRN.MEM");
  EXPECT_EQ(SETDEV(), "AUTO");
  EXPECT_EQ(SETDEV("LPT3"), "LPT3");
  EXPECT_EQ(SETDEV(), "LPT3");
}

TEST_F(DeviceTest, CommandsTranslateThroughTheProfileOfTheDevice) {
  // No profile file: the fallback set.
  ASSERT_TRUE(PRDEV("on ", "OUT"));
  EXPECT_EQ(LASTPRDEV(), "OUT.PRN");
  EXPECT_TRUE(rt::base::settings().printer);
  EXPECT_FALSE(rt::base::settings().console);
  // No OUT.MEM or setprint.mem exists yet, so the fallback set applies and RESET gives 27 64. Only
  // BEGINCOMPR has an undo.
  EXPECT_EQ(SETPRINT("RESET,BEGINCOMPR"), ",ENDCOMPR");
  EXPECT_EQ(SETPRINT(",ENDCOMPR"), ",BEGINCOMPR");
  EXPECT_EQ(SETPRINT(""), "");
  // The expected bytes hold only one reset, so the lower-case "reset" is ignored like BOGUS. "!"
  // is sent after the command bytes.
  EXPECT_EQ(SETPRINT("BOGUS,reset,INTERLINE8,ENDDOUBL", "!"), ",INTERLINE6,BEGINDOUBL");
  // "##" becomes the page in two characters: " 3", then " 4". "c" has none and takes no number,
  // but it still counts toward the 3 lines returned.
  EXPECT_EQ(PRTHEADER({"a ##", "b ##", "c"}, 3), 3);
  EXPECT_EQ(PRTSKIPPG({"--"}, true), 0);
  EXPECT_EQ(dir_.ReadFile("OUT.PRN"), "");  // put in place only at the close
  ASSERT_TRUE(PRDEV("OFF"));
  EXPECT_TRUE(rt::base::settings().console);
  // The file holds the raw bytes in sending order (27 64, 15, 18, 27 0, 27 87 0, "!"), then each
  // line with CR LF in front, and ends with the form feed from PRTSKIPPG.
  EXPECT_EQ(dir_.ReadFile("OUT.PRN"),
            std::string("\x1B@\x0F\x12\x1B\x00\x1B\x57\x00!", 10) +
                "\r\na  3\r\nb  4\r\nc\r\n--\r\n* STAMPA INTERROTTA *\x0C");

  // setprint.mem is used when the device has no file of its own, 2.MEM for LPT2.
  PrinterProfile p;
  p.BEGINCOMPR = "065";
  ASSERT_TRUE(SaveProfile("SETPRINT.MEM", p).ok());
  // After the close, the profile file is OUT.MEM, which does not exist, so the saved setprint.mem
  // is read. Each three-digit code gives one byte.
  EXPECT_EQ(GETPRINT("BEGINCOMPR"), "A");
  p.BEGINCOMPR = "066067";
  ASSERT_TRUE(SaveProfile("2.MEM", p).ok());
  PRDRIVER("LPT2");
  // LPT2 gives 2.MEM, which now exists and takes the place of setprint.mem.
  EXPECT_EQ(GETPRINT("BEGINCOMPR,RESET"), "BC");  // an empty RESET sends nothing
  PRDRIVER("ASCI");
  // For ASCI no profile is read, so even a command the files define gives no bytes.
  EXPECT_EQ(GETPRINT("BEGINCOMPR"), "");
  PRDRIVER("LPT1");
  EXPECT_EQ(FORMFEED(), "");  // setprint.mem's FORMFEED is empty
}

TEST_F(DeviceTest, AsciPrintsPlainTextAndSaysWhere) {
  // Enter is typed ahead for the screens that PRDEV shows during the test.
  Type({key::kEnter});
  ASSERT_TRUE(PRDEV("ON", "ASCI"));
  // The undo list is still built for ASCI, but no bytes reach the file.
  EXPECT_EQ(SETPRINT("RESET,BEGINCOMPR"), ",ENDCOMPR");
  PrintLine("riga");
  PRDEV("OFF");
  // Only the line output reaches ASCI.TXT.
  EXPECT_EQ(dir_.ReadFile("ASCI.TXT"), "\r\nriga");
  // The message uses the full path of the file in the current directory.
  EXPECT_TRUE(WasShown("Stampato su " + dir_.Child("ASCI.TXT")));
}

TEST_F(DeviceTest, PortSettings) {
  const os::PrintSystem with_default{.lp = "/usr/bin/lp", .default_queue = true};
  const os::PrintSystem no_default{.lp = "/usr/bin/lp", .default_queue = false};
  const os::PrintSystem no_lp{};
  struct Case {
    std::string port, setting;
    os::PrintSystem system;
    std::optional<PrintTarget> target;  // nullopt: refused
  } cases[] = {
      {"PRN", "", with_default, PrintTarget{PrintTarget::Kind::kQueue, ""}},
      {"LPT1", " ", with_default, PrintTarget{PrintTarget::Kind::kQueue, ""}},
      {"LPT1", "", no_default, PrintTarget{PrintTarget::Kind::kFile, "LPT1.PRN"}},
      {"PRN", "", no_lp, PrintTarget{PrintTarget::Kind::kFile, "PRN.PRN"}},
      {"LPT2", "", with_default, PrintTarget{PrintTarget::Kind::kFile, "LPT2.PRN"}},
      {"LPT1", "queue:HP_LaserJet", no_default,
       PrintTarget{PrintTarget::Kind::kQueue, "HP_LaserJet"}},
      {"LPT1", "QUEUE:", no_default, PrintTarget{PrintTarget::Kind::kQueue, ""}},
      {"LPT2", "file:liste/lpt2.txt", no_lp,
       PrintTarget{PrintTarget::Kind::kFile, "liste/lpt2.txt"}},
      {"LPT3", "device:/dev/usb/lp0", no_lp,
       PrintTarget{PrintTarget::Kind::kDevice, "/dev/usb/lp0"}},
      {"LPT3", "/dev/usb/lp1", no_lp, PrintTarget{PrintTarget::Kind::kDevice, "/dev/usb/lp1"}},
      {"PRN", "C:\\LISTE\\PRN.TXT", no_lp,
       PrintTarget{PrintTarget::Kind::kFile, "C:\\LISTE\\PRN.TXT"}},
      {"LPT1", "queu:HP", with_default, std::nullopt},
      {"LPT1", "file:", with_default, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto target = MapPort(c.port, c.setting, c.system);
    EXPECT_EQ(target.ok() ? std::optional<PrintTarget>(*target) : std::nullopt, c.target)
        << c.port << "=" << c.setting;
  }
  // The name is cut at its first dot. LPT0 is out of the digit range, and PRNX is not exactly PRN.
  const std::pair<const char*, const char*> ports[] = {
      {"lpt1.prn", "LPT1"}, {"PRN", "PRN"}, {"LPT9", "LPT9"}, {"LPT0", ""},
      {"LPTX", ""},         {"PRNX", ""},   {"OUT.PRN", ""},
  };
  for (const auto& [device, port] : ports) {
    EXPECT_EQ(PortOf(device), port) << device;
  }
}

TEST_F(DeviceTest, APortSetToAQueueSendsTheBytesToLp) {
  os::StandInPrograms programs;
  programs.AddLp();
  // The lp program added here comes first on PATH. It records its arguments and its input, and
  // prints a reply.
  os::ScopedEnvironment path("PATH", programs.Path() + ":/usr/bin:/bin");
  os::ScopedEnvironment setting("TAVIX_LPT1", "queue:HP");
  Type({key::kEnter});
  ASSERT_TRUE(PRDEV("ON", "LPT1"));
  SETPRINT("RESET");
  PrintLine("riga");
  ASSERT_TRUE(PRDEV("OFF"));
  // The bytes go to lp as raw output, to the queue named by the setting.
  EXPECT_EQ(programs.Read("lp.args"), "-d\nHP\n-o\nraw\n");
  // No 1.MEM or setprint.mem exists, so RESET uses the fallback bytes 27 64.
  EXPECT_EQ(programs.Read("lp.input"), "\x1B@\r\nriga");
  EXPECT_TRUE(WasShown("Inviato alla coda HP"));
  // The reply from lp is shown to the operator.
  EXPECT_TRUE(WasShown("request id is HP-7"));
}

TEST_F(DeviceTest, AnUnwritableDeviceIsToldAndChangesNothing) {
  // Opening and closing OUT first gives a last device and a profile file, so the test can check
  // that the failed open leaves them alone.
  ASSERT_TRUE(PRDEV("ON", "OUT"));
  ASSERT_TRUE(PRDEV("OFF"));
  // The usb directory does not exist, so the device path cannot be opened.
  os::ScopedEnvironment setting("TAVIX_LPT2", "device:" + dir_.Child("usb/lp0"));
  Type({key::kEnter});
  EXPECT_FALSE(PRDEV("ON", "LPT2"));
  EXPECT_TRUE(WasShown("STAMPANTE NON DISPONIBILE"));
  EXPECT_TRUE(WasShown("LPT2: " + dir_.Child("usb/lp0")));
  EXPECT_EQ(LASTPRDEV(), "OUT.PRN");
  // The failed open does not remember the LPT2 profile file.
  EXPECT_EQ(PRDRIVER(), "OUT.MEM");
  EXPECT_FALSE(rt::base::settings().printer);
  PrintLine("lost");  // goes nowhere
  EXPECT_TRUE(PRDEV("OFF"));
  EXPECT_TRUE(rt::base::settings().console);
  // No file for LPT2 and no usb directory were created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);  // OUT.PRN only
}

}  // namespace
}  // namespace tavix::lib::prt
