// The print device layer.
#include "lib/prt/device.h"

#include <memory>
#include <utility>

#include "lib/prt/ports.h"
#include "lib/prt/profile.h"
#include "lib/str/codes.h"
#include "lib/win/alert.h"
#include "lib/win/display.h"
#include "lib/win/entry.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/os/env.h"
#include "rt/os/fileops.h"
#include "rt/os/path.h"
#include "rt/os/print_channel.h"
#include "rt/report/listing.h"

namespace tavix::lib::prt {

namespace base = rt::base;
namespace os = rt::os;
using base::Value;

namespace {

// This text is the first ";"-separated part of the alerts raised when a device cannot be used.
constexpr std::string_view kUnavailable = "STAMPANTE NON DISPONIBILE";
constexpr std::string_view kAsciDriver = "ASCI";
// This caps the numbered names that AUTO tries, OUT1.PRN to OUT99.PRN.
constexpr int kMaxAutoNumber = 99;

// `chosen` is what SETDEV returns, `last` the latest resolved device, `driver` the profile file
// name (or ASCI), `console` the console setting saved while printing is on, and `channel` the open
// output.
struct DeviceState {
  std::optional<std::string> chosen;
  std::string last;
  std::string driver;
  std::optional<bool> console;
  std::unique_ptr<os::PrintChannel> channel;
  // Where the open output goes when it is a port mapped to a file or a queue: told to the
  // operator at the close.
  std::optional<os::PrintTarget> told;
};

DeviceState& State() {
  static DeviceState state;
  return state;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  // substr clamps to the string, so a shorter string matches only when it equals the whole prefix.
  return s.substr(0, prefix.size()) == prefix;
}

std::string FullPath(std::string_view name) {
  const std::string host = os::DefaultFileSystem().HostPath(name);
  // A host path beginning with "/" is kept as is; any other is joined to the current directory.
  return !host.empty() && host.front() == '/' ? host : os::JoinPath(os::CurrentDirectory(), host);
}

std::string AskFileName() {
  const Value answer = win::WINCAMPO(Value(std::string(20, ' ')), "Nome File", "Nome File", "@!");
  // A non-text answer becomes "", which ResolveDeviceName treats as a cancel.
  return answer.IsText() ? answer.text() : std::string();
}

// Opens the channel for `device`; on failure tells the operator and returns false.
bool OpenChannel(const std::string& device) {
  DeviceState& s = State();
  const std::string port = PortOf(device);
  // The PATH probe runs only for port names. A name with no port goes straight to a file target of
  // that name.
  const os::PrintSystem system =
      port.empty() ? os::PrintSystem{} : os::ProbePrintSystem(os::GetEnv("PATH").value_or(""));
  base::Result<os::PrintTarget> target = port.empty()
                                             ? os::PrintTarget{os::PrintTarget::Kind::kFile, device}
                                             : MapPort(port, PortSetting(port), system);
  if (!target.ok()) {
    win::ALERT(Value(std::string(kUnavailable) + ";" + device + ";" + target.status().message()));
    return false;
  }
  auto channel = os::OpenPrintChannel(*target, system);
  if (!channel.ok()) {
    win::ALERT(Value(std::string(kUnavailable) + ";" + device + ": " + DescribeTarget(*target) +
                     ";" + channel.status().message()));
    return false;
  }
  s.channel = std::move(*channel);
  // `told` is kept only for a port mapped to something other than a device. A plain file gets no
  // note at close; PRDEV reports only ASCI files.
  s.told = !port.empty() && target->kind != os::PrintTarget::Kind::kDevice
               ? std::optional<os::PrintTarget>(*target)
               : std::nullopt;
  return true;
}

// Closes the open channel; tells the operator what went wrong, or where a port's output went.
bool CloseChannel() {
  DeviceState& s = State();
  if (!s.channel) {
    return true;
  }
  base::Result<std::string> end = s.channel->Close();
  // The channel and the note are cleared before any alert, so a failed close still leaves nothing
  // open and the next close returns true.
  s.channel.reset();
  const std::optional<os::PrintTarget> told = std::exchange(s.told, std::nullopt);
  if (!end.ok()) {
    win::ALERT(Value("STAMPA NON RIUSCITA;" + s.last + ";" + end.status().message()));
    return false;
  }
  // A file target is reported with its full path. Any other noted target is reported by its
  // description, plus the text Close returned when that text is not empty.
  if (told && told->kind == os::PrintTarget::Kind::kFile) {
    win::ALERT(Value("Stampato su " + FullPath(told->where)));
  } else if (told) {
    win::ALERT(Value("Inviato alla " + DescribeTarget(*told) +
                     (end->empty() ? std::string() : ";" + *end)));
  }
  return true;
}

void Send(std::string_view bytes) {
  DeviceState& s = State();
  // With no open channel, the bytes are silently dropped.
  if (s.channel && !bytes.empty()) {
    (void)s.channel->Write(bytes);  // a failure is kept by the channel and told at the close
  }
}

// The control items of the profile in force, decoded into bytes.
PrinterProfile ControlBytes() {
  const std::string& driver = State().driver;
  PrinterProfile p;
  // The ASCI driver gives an empty profile, so every command yields no bytes.
  if (driver == kAsciDriver) {
    return p;
  }
  std::string file = driver;
  // A missing driver file falls back to "setprint.mem"; when that file is missing too, the
  // built-in fallback profile is used.
  if (file.empty() || !os::Exists(file)) {
    file = "setprint.mem";
  }
  if (!os::Exists(file)) {
    p = FallbackProfile();
  } else {
    (void)LoadProfile(file, p);  // a damaged file gives what precedes the damage
  }
  // Only items stored in the code encoding are converted through ASCII2CHR; all others are used as
  // stored.
  for (const ProfileItem& item : ProfileItems()) {
    if (item.encoding == Encoding::kCode) {
      p.*item.member = str::ASCII2CHR(p.*item.member);
    }
  }
  return p;
}

}  // namespace

std::string SETDEV(std::optional<std::string_view> device) {
  DeviceState& s = State();
  // A given device always replaces the stored one. "AUTO" is set only when nothing was ever
  // chosen.
  if (device) {
    s.chosen = std::string(*device);
  } else if (!s.chosen) {
    s.chosen = "AUTO";
  }
  return *s.chosen;
}

std::optional<std::string> ResolveDeviceName(std::string_view name,
                                             const std::function<bool(std::string_view)>& exists,
                                             const std::function<std::string()>& ask) {
  std::string device(name);
  // LPT and PRN names return unchanged, with no extension added and no question asked.
  if (StartsWith(device, "LPT") || StartsWith(device, "PRN")) {
    return device;
  }
  // The answer to "?" passes through the remaining steps, so typing AUTO or ASCI works too. A
  // blank answer cancels.
  if (StartsWith(device, "?")) {
    device = base::ALLTRIM(ask());
    if (device.empty()) {
      return std::nullopt;
    }
  }
  if (StartsWith(device, "AUTO")) {
    device = "OUT.PRN";
    // OUT.PRN, OUT1.PRN and so on are tried in turn, and the first that does not exist is taken.
    // The loop stops after setting OUT99.PRN.
    for (int n = 1; exists(device) && n <= kMaxAutoNumber; ++n) {
      device = "OUT" + std::to_string(n) + ".PRN";
    }
  }
  if (StartsWith(device, "ASCI")) {
    device = "ASCI";
  }
  // A name with neither a dot nor a "\\" network prefix gets an extension: "REPORT" becomes
  // "REPORT.PRN" and "ASCI" becomes "ASCI.TXT".
  if (device.find('.') == std::string::npos && device.find("\\\\") == std::string::npos) {
    device += device == "ASCI" ? ".TXT" : ".PRN";
  }
  return device;
}

bool PRDEV(std::string_view mode, std::string_view device, win::WindowRecord* window,
           std::optional<std::string_view> footer) {
  DeviceState& s = State();
  base::Settings& settings = base::settings();
  // Any mode other than "ON", after right-trimming and upper-casing, closes the output.
  if (base::UPPER(base::RTRIM(mode)) != "ON") {
    settings.printer = false;
    const bool closed = CloseChannel();
    if (window != nullptr) {
      win::WINCLOSE(*window);
    }
    // The console setting is restored only when an ON call saved it, and then the saved value is
    // cleared.
    if (s.console) {
      settings.console = *std::exchange(s.console, std::nullopt);
    }
    if (StartsWith(s.last, kAsciDriver)) {
      win::ALERT(Value("Stampato su " + FullPath(s.last)));
    }
    return closed;
  }
  // The console is saved and switched off before the name is resolved. A failed resolve or open
  // leaves it off until the next non-ON call restores it.
  s.console = settings.console;
  settings.console = false;
  const std::optional<std::string> resolved = ResolveDeviceName(
      base::UPPER(base::RTRIM(device)), [](std::string_view n) { return os::Exists(n); },
      AskFileName);
  if (!resolved) {
    win::ALERT(Value(std::string(kUnavailable)));
    return false;
  }
  CloseChannel();  // an output left open by a caller that never closed it
  if (!OpenChannel(*resolved)) {
    return false;
  }
  // The printer settings change only after the channel has opened.
  settings.printer = true;
  settings.printer_file = *resolved;
  if (window != nullptr) {
    win::WINTIT(*window, 1, footer ? std::string(*footer) : "Stampa su:" + *resolved);
  }
  s.last = *resolved;
  PRDRIVER(*resolved);
  return true;
}

std::string PRDRIVER(std::optional<std::string_view> device) {
  DeviceState& s = State();
  if (!device) {
    return s.driver;
  }
  std::string name(*device);
  const size_t dot = name.find('.');
  // The extension is dropped unless the dot is the first character. "LPT2.PRN" becomes "LPT2".
  if (dot != std::string::npos && dot != 0) {
    name.resize(dot);
  }
  if (StartsWith(name, "LPT")) {
    // "LPT2" gives "2.MEM". "LPT" or "LPT0" leaves the driver as it was.
    if (name.size() > 3 && name[3] >= '1' && name[3] <= '9') {
      s.driver = std::string(1, name[3]) + ".MEM";
    }
  } else if (StartsWith(name, kAsciDriver)) {
    s.driver = std::string(kAsciDriver);
  } else {
    // Any other name becomes a profile file of the same stem: "OUT.PRN" gives "OUT.MEM".
    s.driver = name + ".MEM";
  }
  return s.driver;
}

std::string LASTPRDEV() { return State().last; }

void GETESC(std::string_view commands, std::string& undo, std::string& bytes) {
  undo.clear();
  bytes.clear();
  if (commands.empty()) {
    return;
  }
  // The profile is read again on every call, so a changed driver takes effect at once.
  const PrinterProfile p = ControlBytes();
  // Commands that switch something on or off, with the command that undoes each.
  struct Pair {
    std::string_view name;
    const std::string* item;
    std::string_view undo;
  };
  const Pair pairs[] = {
      {"BEGINCOMPR", &p.BEGINCOMPR, "ENDCOMPR"},   {"ENDCOMPR", &p.ENDCOMPR, "BEGINCOMPR"},
      {"BEGINDOUBL", &p.BEGINDOUBL, "ENDDOUBL"},   {"ENDDOUBL", &p.ENDDOUBL, "BEGINDOUBL"},
      {"BEGINESPON", &p.BEGINESPON, "ENDESPON"},   {"ENDESPON", &p.ENDESPON, "BEGINESPON"},
      {"BEGINDEPON", &p.BEGINDEPON, "ENDDEPON"},   {"ENDDEPON", &p.ENDDEPON, "BEGINDEPON"},
      {"BEGINQUALI", &p.BEGINQUALI, "ENDQUALI"},   {"ENDQUALI", &p.ENDQUALI, "BEGINQUALI"},
      {"BEGINMICRO", &p.BEGINMICRO, "ENDMICRO"},   {"ENDMICRO", &p.ENDMICRO, "BEGINMICRO"},
      {"INTERLINE8", &p.INTERLINE8, "INTERLINE6"}, {"INTERLINE6", &p.INTERLINE6, "INTERLINE8"},
  };
  // Names are compared exactly as split, with case and blanks as given, and unknown names add
  // nothing. "BEGINCOMPR,INTERLINE8" gives undo ",ENDCOMPR,INTERLINE6".
  for (const std::string& name : win::LIST2ARRAY(commands, ',')) {
    if (name == "RESET") {
      // RESET adds nothing when the profile's RESET is empty; otherwise RESET_ESC follows it.
      bytes += p.RESET.empty() ? std::string() : p.RESET + p.RESET_ESC;
    } else if (name == "LANDSCAPE") {
      bytes += p.LANDSCAPE;
    } else if (name == "PORTRAIT") {
      bytes += p.PORTRAIT;
    } else if (name == "FORMFEED") {
      bytes += p.FORMFEED;
    } else {
      for (const Pair& pair : pairs) {
        if (name == pair.name) {
          bytes += *pair.item;
          undo += "," + std::string(pair.undo);
        }
      }
    }
  }
}

std::string SETPRINT(std::string_view commands, std::string_view extra) {
  // With no commands, nothing is sent, not even `extra`.
  if (commands.empty()) {
    return "";
  }
  std::string undo;
  std::string bytes;
  GETESC(commands, undo, bytes);
  // The command bytes go out before `extra`. The returned undo list can be passed back later to
  // switch the same settings off.
  Send(bytes);
  Send(extra);
  return undo;
}

std::string GETPRINT(std::string_view commands) {
  std::string undo;
  std::string bytes;
  GETESC(commands, undo, bytes);
  return bytes;
}

std::string FORMFEED() { return GETPRINT("FORMFEED"); }

// This sends the profile's FORMFEED bytes, so nothing is sent under the ASCI driver.
void EJECT() { Send(FORMFEED()); }

int PRTHEADER(const std::vector<std::string>& lines, int page) {
  for (const std::string& line : lines) {
    // Each line with "##" gets the current page, and the page advances per such line, so two
    // marked lines show consecutive numbers.
    if (line.find("##") != std::string::npos) {
      PrintLine(rt::report::WithPageNumber(line, page++));
    } else {
      PrintLine(line);
    }
  }
  // The return value counts lines printed, not pages.
  return static_cast<int>(lines.size());
}

int PRTSKIPPG(const std::vector<std::string>& footer, bool interrupted) {
  for (const std::string& line : footer) {
    PrintLine(line);
  }
  if (interrupted) {
    PrintLine("* STAMPA INTERROTTA *");
  }
  // This fixed byte is sent whatever the profile says, unlike EJECT, which uses the profile's
  // FORMFEED.
  PrintRaw("\x0C");
  return 0;
}

void PrintLine(std::string_view text) {
  // The line break is sent before the text, so each line starts a new row and the last one is left
  // unterminated.
  Send("\r\n");
  Send(text);
}

void PrintRaw(std::string_view text) { Send(text); }

// The whole state is replaced, open channel included, without closing it through CloseChannel, so
// no alert is raised.
void ResetDeviceForTesting() { State() = DeviceState{}; }

}  // namespace tavix::lib::prt
