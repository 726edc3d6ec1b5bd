// The clipboard. The desktop tools run as child processes (never through a shell) with their
// error output discarded, so that they cannot write over the full-screen terminal, and with
// a time limit, so that a hung display cannot hang the program.
#include "rt/ui/clipboard.h"

#include <utility>

#include "rt/base/codepage.h"
#include "rt/os/env.h"
#include "rt/os/subprocess.h"
#include "rt/term/terminal.h"

namespace tavix::rt::ui {

namespace {

// Applies separately to reading a tool's output and to waiting for its exit, so a paste can take
// up to twice this long before giving up.
constexpr int kToolTimeoutMs = 2000;
// Terminals drop longer OSC strings; the copy kept in the process still holds the text.
constexpr size_t kMaxOsc52Bytes = 74994;

// Shared by every function here: `local` holds the last text copied, and `decided` tells a choice
// already made, whose result may be "no tool" (nullopt), apart from none made yet.
struct ClipboardState {
  std::string local;
  bool decided = false;
  std::optional<ClipboardCommands> commands;
};

ClipboardState& State() {
  static ClipboardState s;
  return s;
}

// Detection runs only once; a nullopt result is remembered too, so PATH is not searched again on
// each copy or paste.
const std::optional<ClipboardCommands>& Commands() {
  ClipboardState& s = State();
  if (!s.decided) {
    s.commands = FindClipboardCommands(CurrentClipboardEnvironment());
    s.decided = true;
  }
  return s.commands;
}

// Code-page bytes to UTF-8 keeping control characters as they are (the display glyphs of
// the code page are for the screen only).
std::string ToToolText(std::string_view text) {
  // Bytes below 0x20 pass through as they are; every other byte goes through ToUtf8 one at a time.
  std::string out;
  for (char c : text) {
    if (static_cast<uint8_t>(c) < 0x20) {
      out.push_back(c);
    } else {
      out += base::ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

// Standard Base64 with '=' padding; e.g. "Ma" gives v = 0x4D6100, digits 19, 22, 4 and one pad:
// "TWE=".
std::string Base64(std::string_view in) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    v |= i + 1 < in.size() ? static_cast<uint8_t>(in[i + 1]) << 8 : 0;
    v |= i + 2 < in.size() ? static_cast<uint8_t>(in[i + 2]) : 0;
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kDigits[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < in.size() ? kDigits[v & 63] : '=');
  }
  return out;
}

// True only when the text was fully written and the tool exited with code 0 within the time limit;
// Wait still runs after a failed write.
bool RunCopy(const ClipboardCommand& c, std::string_view utf8) {
  auto child = os::Subprocess::Start(c.program, c.args, {}, os::ChildStderr::kDiscarded);
  if (!child.ok()) {
    return false;
  }
  const bool written = (*child)->Write(utf8).ok();
  auto code = (*child)->Wait(kToolTimeoutMs);
  return written && code.ok() && *code == 0;
}

// Input is closed first so the tool sees an empty standard input; a failed read, timeout or
// nonzero exit gives nullopt, letting the caller fall back on the local copy.
std::optional<std::string> RunPaste(const ClipboardCommand& c) {
  auto child = os::Subprocess::Start(c.program, c.args, {}, os::ChildStderr::kDiscarded);
  if (!child.ok()) {
    return std::nullopt;
  }
  (*child)->CloseInput();
  auto out = (*child)->ReadToEnd(kToolTimeoutMs);
  auto code = (*child)->Wait(kToolTimeoutMs);
  if (!out.ok() || !code.ok() || *code != 0) {
    return std::nullopt;
  }
  return std::move(out).value();
}

}  // namespace

ClipboardEnvironment CurrentClipboardEnvironment() {
  ClipboardEnvironment env;
  // A variable set to the empty string counts as unset.
  env.wayland = !os::GetEnv("WAYLAND_DISPLAY").value_or("").empty();
  env.x11 = !os::GetEnv("DISPLAY").value_or("").empty();
  env.path = os::GetEnv("PATH").value_or("/usr/bin:/bin");
  return env;
}

std::optional<ClipboardCommands> FindClipboardCommands(const ClipboardEnvironment& env) {
  if (env.wayland) {
    auto copy = os::FindProgram("wl-copy", env.path);
    auto paste = os::FindProgram("wl-paste", env.path);
    // Both Wayland tools are needed; when either is missing and DISPLAY is also set, the X11 tools
    // are tried next.
    if (copy && paste) {
      return ClipboardCommands{{*copy, {}}, {*paste, {"--no-newline"}}};
    }
  }
  if (env.x11) {
    if (auto xclip = os::FindProgram("xclip", env.path)) {
      return ClipboardCommands{{*xclip, {"-selection", "clipboard", "-in"}},
                               {*xclip, {"-selection", "clipboard", "-out"}}};
    }
    if (auto xsel = os::FindProgram("xsel", env.path)) {
      return ClipboardCommands{{*xsel, {"--clipboard", "--input"}},
                               {*xsel, {"--clipboard", "--output"}}};
    }
  }
  return std::nullopt;
}

std::optional<ClipboardCommands> UseClipboardCommands(std::optional<ClipboardCommands> commands) {
  ClipboardState& s = State();
  // Before any choice was made this returns nullopt without running detection.
  std::optional<ClipboardCommands> previous = s.decided ? s.commands : std::nullopt;
  s.commands = std::move(commands);
  s.decided = true;
  return previous;
}

std::string Osc52Sequence(std::string_view utf8) { return "\x1b]52;c;" + Base64(utf8) + "\x07"; }

// The local copy is stored before anything else, so it holds the text even when the OSC 52
// sequence is skipped for size or the tool fails.
void SetClipboardText(std::string_view text) {
  State().local = std::string(text);
  const std::string utf8 = ToToolText(text);
  if (utf8.size() <= kMaxOsc52Bytes) {
    term::WriteTerminalControl(Osc52Sequence(utf8));
  }
  if (const auto& commands = Commands()) {
    RunCopy(commands->copy, utf8);
  }
}

// The local copy is returned only when no tool is in use or the tool fails; a tool's text is
// converted back from UTF-8 to the code page.
std::string GetClipboardText() {
  if (const auto& commands = Commands()) {
    if (std::optional<std::string> utf8 = RunPaste(commands->paste)) {
      return base::FromUtf8(*utf8);
    }
  }
  return State().local;
}

}  // namespace tavix::rt::ui
