#include "rt/ui/clipboard.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/os/temp_dir_testutil.h"
#include "rt/ui/ui_testutil.h"

namespace tavix::rt::ui {
namespace {

// A stand-in for a desktop clipboard tool: "-in" stores its input next to itself, "-out"
// prints it back; with FAIL present it fails.
constexpr char kFakeTool[] =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "echo noise >&2\n"
    "[ -e \"$dir/FAIL\" ] && exit 1\n"
    "for a in \"$@\"; do\n"
    "  case \"$a\" in\n"
    "    -in|--input) cat > \"$dir/clip\"; exit 0 ;;\n"
    "    -out|--output|--no-newline) cat \"$dir/clip\"; exit 0 ;;\n"
    "  esac\n"
    "done\n"
    "cat > \"$dir/clip\"\n";

void InstallTool(const os::ScopedTempDir& dir, const std::string& name) {
  dir.WriteFile(name, kFakeTool);
  std::filesystem::permissions(dir.Child(name), std::filesystem::perms::owner_all);
}

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    term_ = &FreshTerminal();
    previous_ = UseClipboardCommands(std::nullopt);
  }
  void TearDown() override { UseClipboardCommands(previous_); }
  term::HeadlessDriver* term_ = nullptr;
  std::optional<ClipboardCommands> previous_;
};

TEST_F(ClipboardTest, Osc52CarriesBase64OfUtf8) {
  EXPECT_EQ(Osc52Sequence("hello"), "\x1b]52;c;aGVsbG8=\x07");
  EXPECT_EQ(Osc52Sequence("a"), "\x1b]52;c;YQ==\x07");
  EXPECT_EQ(Osc52Sequence("ab"), "\x1b]52;c;YWI=\x07");
  EXPECT_EQ(Osc52Sequence(""), "\x1b]52;c;\x07");
}

// Without a desktop tool the text stays in the process; the terminal gets it through OSC 52
// as UTF-8 ("città" in cp437 carries byte 0x85).
TEST_F(ClipboardTest, LocalCopyAndTerminalWithoutTool) {
  EXPECT_EQ(GetClipboardText(), GetClipboardText());
  SetClipboardText("citt\x85");
  EXPECT_EQ(GetClipboardText(), "citt\x85");
  ASSERT_FALSE(term_->controls().empty());
  EXPECT_EQ(term_->controls().back(), Osc52Sequence("città"));
}

TEST_F(ClipboardTest, ChoosesTheDesktopTool) {
  os::ScopedTempDir wl;
  InstallTool(wl, "wl-copy");
  InstallTool(wl, "wl-paste");
  os::ScopedTempDir x;
  InstallTool(x, "xclip");
  InstallTool(x, "xsel");
  os::ScopedTempDir xsel_only;
  InstallTool(xsel_only, "xsel");
  const std::string both = wl.path() + ":" + x.path();
  struct Case {
    ClipboardEnvironment env;
    std::string copy;  // "" = none
  };
  const std::vector<Case> cases = {
      {{true, true, both}, wl.Child("wl-copy")},
      {{false, true, both}, x.Child("xclip")},
      {{true, true, x.path()}, x.Child("xclip")},  // Wayland without its tools falls back
      {{false, true, xsel_only.path()}, xsel_only.Child("xsel")},
      {{false, false, both}, ""},  // no display: no tool
      {{true, false, "/nonexistent"}, ""},
  };
  for (const Case& c : cases) {
    const std::optional<ClipboardCommands> found = FindClipboardCommands(c.env);
    EXPECT_EQ(found ? found->copy.program : "", c.copy) << c.env.path;
  }
}

TEST_F(ClipboardTest, CopiesAndPastesThroughTheTool) {
  os::ScopedTempDir dir;
  InstallTool(dir, "xclip");
  UseClipboardCommands(FindClipboardCommands({false, true, dir.path()}));
  SetClipboardText("citt\x85 1");
  EXPECT_EQ(dir.ReadFile("clip"), "città 1");
  dir.WriteFile("clip", "from another program \xE2\x82\xAC");  // the euro sign has no cp437 byte
  EXPECT_EQ(GetClipboardText(), "from another program ?");
  dir.WriteFile("FAIL", "");
  SetClipboardText("kept");
  EXPECT_EQ(GetClipboardText(), "kept");  // the tool fails: the copy in the process answers
}

}  // namespace
}  // namespace tavix::rt::ui
