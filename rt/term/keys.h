// Key codes (what INKEY() and LASTKEY() return) and the terminal input decoder: raw bytes
// from the terminal plus a clock value in, key codes out. The decoder is a pure state machine
// (no I/O, no global state); the key queue (input.h) feeds it.
#ifndef TAVIX_RT_TERM_KEYS_H_
#define TAVIX_RT_TERM_KEYS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/codepage.h"

namespace tavix::rt::term {

// Key codes of the runtime. Ctrl letters are 1..26 and share their numbers with navigation
// keys (Ctrl-S = Left = 19): nothing downstream can tell them apart.
namespace key {
constexpr int kNone = 0;
constexpr int kUp = 5;
constexpr int kDown = 24;
constexpr int kLeft = 19;
constexpr int kRight = 4;
constexpr int kHome = 1;
constexpr int kEnd = 6;
constexpr int kPgUp = 18;
constexpr int kPgDn = 3;
constexpr int kIns = 22;
constexpr int kDel = 7;
constexpr int kEnter = 13;
constexpr int kCtrlEnter = 10;
constexpr int kEsc = 27;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kShiftTab = 271;
constexpr int kCtrlT = 20;
constexpr int kCtrlU = 21;
constexpr int kCtrlW = 23;
constexpr int kCtrlY = 25;
constexpr int kCtrlBackspace = 127;
constexpr int kCtrlUp = 397;
constexpr int kCtrlDown = 401;
constexpr int kCtrlLeft = 26;
constexpr int kCtrlRight = 2;
constexpr int kCtrlHome = 29;
constexpr int kCtrlEnd = 23;
constexpr int kCtrlPgUp = 31;
constexpr int kCtrlPgDn = 30;
constexpr int kAltEnter = 284;
constexpr int kF1 = 28;
constexpr int kF2 = -1;
constexpr int kF3 = -2;
constexpr int kF4 = -3;
constexpr int kF5 = -4;
constexpr int kF6 = -5;
constexpr int kF7 = -6;
constexpr int kF8 = -7;
constexpr int kF9 = -8;
constexpr int kF10 = -9;
constexpr int kF11 = -40;
constexpr int kF12 = -41;

// Mouse events.
constexpr int kMouseMove = 1001;
constexpr int kLeftDown = 1002;
constexpr int kLeftUp = 1003;
constexpr int kRightDown = 1004;
constexpr int kRightUp = 1005;
constexpr int kLeftDouble = 1006;
constexpr int kRightDouble = 1007;
constexpr int kMiddleDown = 1008;
constexpr int kMiddleUp = 1009;
constexpr int kMiddleDouble = 1010;
constexpr int kWheelUp = 1014;
constexpr int kWheelDown = 1015;

// Function key n (1..12) with no modifier, Shift, Ctrl or Alt.
int Function(int n);
int ShiftFunction(int n);
int CtrlFunction(int n);
int AltFunction(int n);
// Alt plus a character (letters either case, digits, - = [ ] ; ' ` \ , . /); 0 if that
// character has no Alt code. The letters follow the keyboard's rows, each row numbered on.
constexpr int AltChar(char c) {
  constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr int kRowStart[] = {272, 286, 300};
  if (c >= 'A' && c <= 'Z') {
    c = static_cast<char>(c - 'A' + 'a');
  }
  for (int r = 0; r < 3; ++r) {
    const size_t p = kRows[r].find(c);
    if (c != '\0' && p != std::string_view::npos) {
      return kRowStart[r] + static_cast<int>(p);
    }
  }
  if (c >= '1' && c <= '9') {
    return 376 + (c - '1');
  }
  switch (c) {
    case '0':
      return 385;
    case '-':
      return 386;
    case '=':
      return 387;
    case '[':
      return 282;
    case ']':
      return 283;
    case ';':
      return 295;
    case '\'':
      return 296;
    case '`':
      return 297;
    case '\\':
      return 299;
    case ',':
      return 307;
    case '.':
      return 308;
    case '/':
      return 309;
    default:
      return 0;
  }
}
// Alt plus a letter.
constexpr int kAltA = AltChar('a');
constexpr int kAltB = AltChar('b');
constexpr int kAltC = AltChar('c');
constexpr int kAltD = AltChar('d');
constexpr int kAltE = AltChar('e');
constexpr int kAltF = AltChar('f');
constexpr int kAltG = AltChar('g');
constexpr int kAltH = AltChar('h');
constexpr int kAltI = AltChar('i');
constexpr int kAltJ = AltChar('j');
constexpr int kAltK = AltChar('k');
constexpr int kAltL = AltChar('l');
constexpr int kAltM = AltChar('m');
constexpr int kAltN = AltChar('n');
constexpr int kAltO = AltChar('o');
constexpr int kAltP = AltChar('p');
constexpr int kAltQ = AltChar('q');
constexpr int kAltR = AltChar('r');
constexpr int kAltS = AltChar('s');
constexpr int kAltT = AltChar('t');
constexpr int kAltU = AltChar('u');
constexpr int kAltV = AltChar('v');
constexpr int kAltW = AltChar('w');
constexpr int kAltX = AltChar('x');
constexpr int kAltY = AltChar('y');
constexpr int kAltZ = AltChar('z');
// True for the mouse event codes 1001..1015.
constexpr bool IsMouse(int code) { return code >= 1001 && code <= 1015; }
}  // namespace key

// Event mask bits (SET EVENTMASK, INKEY's second argument).
namespace event {
constexpr int kMove = 1;
constexpr int kLeftDown = 2;  // and left double click
constexpr int kLeftUp = 4;
constexpr int kRightDown = 8;  // and right double click
constexpr int kRightUp = 16;
constexpr int kMiddle = 32;
constexpr int kWheel = 64;
constexpr int kKeyboard = 128;
constexpr int kAll = 255;
// The mask bit an event code belongs to.
int MaskOf(int code);
}  // namespace event

// One decoded input event; mouse events carry the 0-based cell they happened at.
struct KeyEvent {
  int code = 0;
  int row = -1;
  int col = -1;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Terminal families that send different sequences for the same keys.
enum class TermFamily { kXterm, kLinux };
// The family for a TERM value: "linux" and "cygwin" are the Linux console, anything else is
// handled as the xterm family (xterm, tmux, screen, rxvt ...).
TermFamily FamilyOfTerm(std::string_view term);

// Decodes terminal input. Sequences are matched as they arrive; a byte sequence that could
// still grow into a longer one is kept until the next byte or until kEscTimeoutMs after the
// last byte (Timeout). ESC followed in time by something that is not a known sequence is an
// Alt prefix. Unknown CSI sequences are swallowed. Non-ASCII UTF-8 characters become their
// code-page byte (128..255); characters the page lacks and malformed bytes are dropped.
class KeyDecoder {
 public:
  static constexpr int64_t kEscTimeoutMs = 25;
  static constexpr int64_t kDoubleClickMs = 168;

  // `page` converts UTF-8 input; nullptr means the active code page at each character.
  explicit KeyDecoder(TermFamily family = TermFamily::kXterm, const base::CodePage* page = nullptr);

  // Decodes `bytes` received at `now_ms` and appends complete events to `out`. A pending
  // sequence whose deadline has passed is completed first.
  void Feed(std::string_view bytes, int64_t now_ms, std::vector<KeyEvent>& out);
  // Completes a pending sequence when `now_ms` has reached deadline(); otherwise nothing.
  void Timeout(int64_t now_ms, std::vector<KeyEvent>& out);
  // True while an incomplete sequence waits for more bytes.
  bool pending() const { return !buffer_.empty(); }
  // When the pending sequence will be completed (meaningful only while pending()).
  int64_t deadline() const { return last_byte_ms_ + kEscTimeoutMs; }

  TermFamily family() const { return family_; }
  void set_family(TermFamily f) { family_ = f; }

 private:
  struct Parsed;
  void Drain(bool final_pass, int64_t now_ms, std::vector<KeyEvent>& out);
  Parsed ParseKey(std::string_view s, bool final_pass) const;
  Parsed ParseEscape(std::string_view s, bool final_pass) const;
  Parsed ParseCsi(std::string_view s, bool final_pass) const;
  Parsed CsiKey(std::string_view params, char f, size_t n) const;
  Parsed ParseSs3(std::string_view s, bool final_pass) const;
  Parsed ParseUtf8(std::string_view s, bool final_pass) const;
  void Mouse(int b, int row, int col, bool release, bool sgr, int64_t now_ms,
             std::vector<KeyEvent>& out);

  TermFamily family_;
  const base::CodePage* page_;
  std::string buffer_;
  int64_t last_byte_ms_ = 0;
  // Mouse state: last reported cell, buttons held, time of the last press per button
  // (left, middle, right).
  int mouse_row_ = -1;
  int mouse_col_ = -1;
  std::array<bool, 3> held_{};
  std::array<int64_t, 3> last_press_ms_{};
  std::array<bool, 3> press_valid_{};
};

}  // namespace tavix::rt::term

#endif  // TAVIX_RT_TERM_KEYS_H_
