// The clipboard the browse copies cells to and pastes them from. Copying keeps the text in
// the process, hands it to the terminal (OSC 52: terminals and multiplexers that honour it
// put it on the system clipboard) and to the desktop's clipboard tool when one is reachable
// (wl-copy under Wayland, xclip or xsel under X11). Pasting asks that tool and falls back on
// the copy kept in the process (terminals are not asked to read their clipboard back).
// Texts are bytes of the active code page; the tools exchange UTF-8. Single-threaded.
#ifndef TAVIX_RT_UI_CLIPBOARD_H_
#define TAVIX_RT_UI_CLIPBOARD_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::rt::ui {

struct ClipboardCommand {
  std::string program;  // a path
  std::vector<std::string> args;
};

struct ClipboardCommands {
  ClipboardCommand copy;   // reads the text on its standard input
  ClipboardCommand paste;  // writes the text on its standard output
};

// What decides the desktop clipboard tool.
struct ClipboardEnvironment {
  bool wayland = false;  // WAYLAND_DISPLAY set and not empty
  bool x11 = false;      // DISPLAY set and not empty
  std::string path;      // PATH
};

// The environment of this process.
ClipboardEnvironment CurrentClipboardEnvironment();

// The tool pair for `env`: wl-copy/wl-paste under Wayland, then xclip, then xsel under X11;
// nullopt when no display is set or no tool is installed.
std::optional<ClipboardCommands> FindClipboardCommands(const ClipboardEnvironment& env);

// Replaces the tools in use (decided from the environment at the first copy or paste when
// never set); nullopt: none. Returns the previous choice.
std::optional<ClipboardCommands> UseClipboardCommands(std::optional<ClipboardCommands> commands);

// Puts `text` on the clipboard (see the file comment). Failures of the tool are ignored: the
// copy kept in the process still holds the text.
void SetClipboardText(std::string_view text);

// The clipboard's text: the tool's when it answers, else the copy kept in the process ("" when
// nothing was copied).
std::string GetClipboardText();

// The OSC 52 sequence that puts `utf8` on the terminal's clipboard.
std::string Osc52Sequence(std::string_view utf8);

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_CLIPBOARD_H_
