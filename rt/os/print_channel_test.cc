#include "rt/os/print_channel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "rt/os/stand_in_testutil.h"
#include "rt/os/temp_dir_testutil.h"

namespace tavix::rt::os {
namespace {

using base::ErrorKind;

// The listing bytes, control codes and a NUL included.
const std::string kListing = std::string("\x1B@\x0F\r\nRIGA 1\r\nRIGA 2\x0C\0\x12", 21);

// Returns "ok" and stores the print system's answer, or returns the first error tagged with the
// step that failed.
std::string Send(const PrintTarget& target, const PrintSystem& system, std::string* answer) {
  auto channel = OpenPrintChannel(target, system);
  if (!channel.ok()) {
    return "open: " + channel.status().ToString();
  }
  // Splitting at byte 5 makes the channel join two writes. Together they stay below the chunk
  // size, so all bytes go out at Close.
  EXPECT_TRUE((*channel)->Write(kListing.substr(0, 5)).ok());
  EXPECT_TRUE((*channel)->Write(kListing.substr(5)).ok());
  auto end = (*channel)->Close();
  if (!end.ok()) {
    return "close: " + end.status().message();
  }
  *answer = *end;
  return "ok";
}

TEST(PrintChannelTest, AQueueGetsTheListingThroughLpWithItsNameAsOneArgument) {
  StandInPrograms programs;
  programs.AddLp();
  const PrintSystem system{.lp = programs.Child("lp")};
  std::string answer;
  // The queue name contains a shell separator. lp.args shows it arrived as one argument, and no
  // file named pwned was made.
  ASSERT_EQ(Send({PrintTarget::Kind::kQueue, "HP; touch pwned"}, system, &answer), "ok");
  EXPECT_EQ(answer, "request id is HP-7 (1 file(s))");
  EXPECT_EQ(programs.Read("lp.args"), "-d\nHP; touch pwned\n-o\nraw\n");
  EXPECT_EQ(programs.Read("lp.input"), kListing);
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  ASSERT_EQ(Send({PrintTarget::Kind::kQueue, ""}, system, &answer), "ok");
  EXPECT_EQ(programs.Read("lp.args"), "-o\nraw\n");  // the default queue
}

TEST(PrintChannelTest, ARefusedJobOrAMissingLpIsAFailure) {
  StandInPrograms programs;
  programs.AddLp("lp: The printer or class does not exist.", 1);
  std::string answer;
  EXPECT_EQ(Send({PrintTarget::Kind::kQueue, "NONE"}, {.lp = programs.Child("lp")}, &answer),
            "close: lp: The printer or class does not exist.");
  // An empty PrintSystem has no lp, so a queue fails already at open.
  EXPECT_EQ(Send({PrintTarget::Kind::kQueue, "HP"}, {}, &answer).substr(0, 5), "open:");
}

TEST(PrintChannelTest, ADeviceIsWrittenAsItIsAndMustExist) {
  ScopedTempDir dir;
  // An empty plain file serves as the device, so its content afterwards is exactly what was
  // written.
  dir.WriteFile("lp0", "");
  std::string answer;
  ASSERT_EQ(Send({PrintTarget::Kind::kDevice, dir.Child("lp0")}, {}, &answer), "ok");
  EXPECT_EQ(dir.ReadFile("lp0"), kListing);
  // The open must fail without creating the missing directory or the file.
  auto missing = OpenPrintChannel({PrintTarget::Kind::kDevice, dir.Child("usb/lp0")}, {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.status().kind(), ErrorKind::kNotFound);
  EXPECT_FALSE(std::filesystem::exists(dir.Child("usb")));
  // A directory cannot be opened for writing, so this open fails too.
  EXPECT_FALSE(OpenPrintChannel({PrintTarget::Kind::kDevice, dir.path()}, {}).ok());
}

TEST(PrintChannelTest, AFileIsPutInPlaceOnlyAtTheClose) {
  ScopedTempDir dir;
  dir.WriteFile("OUT.PRN", "old");
  // Opened by its lowercase name, the existing OUT.PRN is the file replaced, and it reads as the
  // old content until Close.
  auto channel = OpenPrintChannel({PrintTarget::Kind::kFile, dir.Child("out.prn")}, {});
  ASSERT_TRUE(channel.ok()) << channel.status().ToString();
  ASSERT_TRUE((*channel)->Write(kListing).ok());
  EXPECT_EQ(dir.ReadFile("OUT.PRN"), "old");
  ASSERT_TRUE((*channel)->Close().ok());
  EXPECT_EQ(dir.ReadFile("OUT.PRN"), kListing);
}

TEST(PrintChannelTest, TheDefaultQueueIsFoundFromTheEnvironmentOrLpstat) {
  ScopedEnvironment no_printer("PRINTER", std::nullopt);
  ScopedEnvironment no_lpdest("LPDEST", std::nullopt);
  StandInPrograms programs;
  EXPECT_EQ(ProbePrintSystem(programs.Path()).lp, std::nullopt);
  programs.AddLp();
  programs.Add("lpstat", "echo 'no system default destination'");
  PrintSystem s = ProbePrintSystem(programs.Path());
  EXPECT_EQ(s.lp, programs.Child("lp"));
  EXPECT_FALSE(s.default_queue);
  programs.Add("lpstat", "echo 'system default destination: HP'");
  EXPECT_TRUE(ProbePrintSystem(programs.Path()).default_queue);
  programs.Add("lpstat", "echo 'no system default destination'");
  // With LPDEST set, the default is found even though lpstat names none.
  ScopedEnvironment lpdest("LPDEST", "HP");
  EXPECT_TRUE(ProbePrintSystem(programs.Path()).default_queue);
}

}  // namespace
}  // namespace tavix::rt::os
