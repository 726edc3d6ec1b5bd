// The terminal input decoder: escape sequences, UTF-8 and mouse reports to key codes.
#include "rt/term/keys.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace tavix::rt::term {

namespace {

constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;

// Keys that have their own codes for Shift, Ctrl and Alt.
enum Named : int {
  kChar = 0,  // an ordinary character or control byte: Parsed::ch
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kCenter,
  kEnterKey,
  kTabKey,
  kBackspaceKey,
  kEscKey,
  kFn,  // kFn + n - 1 for F1..F12
};

struct Codes {
  int plain, shift, ctrl, alt;
};
constexpr Codes kNamedCodes[] = {
    {0, 0, 0, 0},      {5, 5, 397, 408},   {24, 24, 401, 416}, {19, 19, 26, 411},
    {4, 4, 2, 413},    {1, 1, 29, 407},    {6, 6, 23, 415},    {18, 18, 31, 409},
    {3, 3, 30, 417},   {22, 22, 402, 418}, {7, 7, 403, 419},   {332, 53, 399, 332},
    {13, 13, 10, 284}, {9, 271, 404, 421}, {8, 423, 127, 270}, {27, 27, 27, 257},
};

// Modifier parameter of a CSI sequence (1 + bit mask). Only the combinations that have codes
// are accepted: none, Shift, Alt, Ctrl.
bool ModsOfParam(int p, unsigned& mods) {
  switch (p) {
    case 1:
      mods = 0;
      return true;
    case 2:
      mods = kShift;
      return true;
    case 3:
      mods = kAlt;
      return true;
    case 5:
      mods = kCtrl;
      return true;
    default:
      return false;
  }
}

// Parameters of a CSI/SS3 sequence: numbers separated by ';' (missing ones are -1).
std::vector<int> Params(std::string_view p) {
  std::vector<int> out;
  int cur = -1;
  for (char c : p) {
    if (c == ';') {
      out.push_back(cur);
      cur = -1;
    } else if (c >= '0' && c <= '9') {
      cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
      if (cur > 100000) {
        cur = 100000;
      }
    }
  }
  if (!p.empty()) {
    out.push_back(cur);
  }
  return out;
}

// The function key n of ESC [ n ~, with the modifier the number itself implies.
bool TildeKey(int n, int& named, unsigned& mods) {
  static constexpr int kF[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  static constexpr int kShiftF[] = {25, 26, 28, 29, 31, 32, 33, 34, 35, 36, 37, 38};
  static constexpr int kAltF[] = {51, 52, 53, 54, 55, 56, 57, 58, 59, 70, 71, 72};
  static constexpr int kNav[] = {0, kHome, kIns, kDel, kEnd, kPgUp, kPgDn};
  if (n >= 1 && n <= 6) {
    named = kNav[n];
    return true;
  }
  if (n >= 39 && n <= 50) {
    named = kFn + (n - 39);
    mods = kCtrl;
    return true;
  }
  for (int i = 0; i < 12; ++i) {
    if (kF[i] == n || kShiftF[i] == n || kAltF[i] == n) {
      named = kFn + i;
      mods = kF[i] == n ? 0u : (kShiftF[i] == n ? kShift : kAlt);
      return true;
    }
  }
  return false;
}

}  // namespace

struct KeyDecoder::Parsed {
  enum class Kind { kNeedMore, kKey, kRaw, kMouse, kSwallow };
  Kind kind = Kind::kSwallow;
  size_t consumed = 0;
  int named = kChar;
  int ch = 0;
  unsigned mods = 0;
  int code = 0;                    // kRaw
  int mb = 0, mrow = 0, mcol = 0;  // kMouse
  bool release = false, sgr = false;

  static Parsed NeedMore() { return {.kind = Kind::kNeedMore}; }
  static Parsed Swallow(size_t n) { return {.kind = Kind::kSwallow, .consumed = n}; }
  static Parsed Named(size_t n, int k, unsigned m = 0) {
    return {.kind = Kind::kKey, .consumed = n, .named = k, .mods = m};
  }
  static Parsed Char(size_t n, int c) { return {.kind = Kind::kKey, .consumed = n, .ch = c}; }
  static Parsed Raw(size_t n, int c) { return {.kind = Kind::kRaw, .consumed = n, .code = c}; }
  // ESC O not followed by a sequence: Alt-O.
  static Parsed AltO() { return {.kind = Kind::kKey, .consumed = 2, .ch = 'O', .mods = kAlt}; }
};

namespace {

// The code of a decoded key. Alt wins over Ctrl, Ctrl over Shift.
int CodeOf(int named, int ch, unsigned mods) {
  if (named >= kFn) {
    int n = named - kFn + 1;
    if (mods & kAlt) {
      return key::AltFunction(n);
    }
    if (mods & kCtrl) {
      return key::CtrlFunction(n);
    }
    return (mods & kShift) ? key::ShiftFunction(n) : key::Function(n);
  }
  if (named != kChar) {
    const Codes& c = kNamedCodes[named];
    return (mods & kAlt) ? c.alt : (mods & kCtrl) ? c.ctrl : (mods & kShift) ? c.shift : c.plain;
  }
  if (mods & kAlt) {
    if (ch == 10) {
      return key::kAltEnter;
    }
    // A control byte is Ctrl plus a character: Alt takes the character (ESC Ctrl-A = Alt-A).
    int base = (ch >= 1 && ch <= 31) ? ch + 0x40 : ch;
    int alt = base < 128 ? key::AltChar(static_cast<char>(base)) : 0;
    return alt != 0 ? alt : ch;
  }
  if ((mods & kCtrl) && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) {
    return ch & 0x1F;
  }
  return ch;
}

}  // namespace

KeyDecoder::KeyDecoder(TermFamily family, const base::CodePage* page)
    : family_(family), page_(page) {}

void KeyDecoder::Feed(std::string_view bytes, int64_t now_ms, std::vector<KeyEvent>& out) {
  if (bytes.empty()) {
    Timeout(now_ms, out);
    return;
  }
  if (pending() && now_ms >= deadline()) {
    Drain(true, now_ms, out);
  }
  buffer_.append(bytes);
  last_byte_ms_ = now_ms;
  Drain(false, now_ms, out);
}

void KeyDecoder::Timeout(int64_t now_ms, std::vector<KeyEvent>& out) {
  if (pending() && now_ms >= deadline()) {
    Drain(true, now_ms, out);
  }
}

// Decodes as much of the buffer as possible. In the final pass nothing more will come, so an
// incomplete sequence is resolved as it stands.
void KeyDecoder::Drain(bool final_pass, int64_t now_ms, std::vector<KeyEvent>& out) {
  size_t pos = 0;
  while (pos < buffer_.size()) {
    Parsed p = ParseKey(std::string_view(buffer_).substr(pos), final_pass);
    if (p.kind == Parsed::Kind::kNeedMore) {
      break;
    }
    pos += p.consumed == 0 ? 1 : p.consumed;
    switch (p.kind) {
      case Parsed::Kind::kKey:
        out.push_back({CodeOf(p.named, p.ch, p.mods)});
        break;
      case Parsed::Kind::kRaw:
        out.push_back({p.code});
        break;
      case Parsed::Kind::kMouse:
        Mouse(p.mb, p.mrow, p.mcol, p.release, p.sgr, now_ms, out);
        break;
      default:
        break;
    }
  }
  buffer_.erase(0, pos);
}

KeyDecoder::Parsed KeyDecoder::ParseKey(std::string_view s, bool final_pass) const {
  unsigned char b = static_cast<unsigned char>(s[0]);
  if (b == 0x1B) {
    return ParseEscape(s, final_pass);
  }
  if (b == 0x1E || b == 0x1F) {
    // Prefix bytes: the next key gets Ctrl (0x1E) or Alt (0x1F).
    if (s.size() == 1) {
      return final_pass ? Parsed::Swallow(1) : Parsed::NeedMore();
    }
    if (s[1] == '\x1E' || s[1] == '\x1F') {
      return Parsed::Swallow(1);  // a prefix of a prefix: the later one counts
    }
    Parsed p = ParseKey(s.substr(1), final_pass);
    if (p.kind == Parsed::Kind::kNeedMore) {
      return p;
    }
    p.consumed += 1;
    p.mods |= (b == 0x1E ? kCtrl : kAlt);
    return p;
  }
  if (b >= 0x80) {
    return ParseUtf8(s, final_pass);
  }
  switch (b) {
    case 0x00:
      return Parsed::Swallow(1);
    case 0x0D:
      return Parsed::Named(1, kEnterKey);
    case 0x09:
      return Parsed::Named(1, kTabKey);
    case 0x08:
    case 0x7F:
      return Parsed::Named(1, kBackspaceKey);
    default:
      return Parsed::Char(1, b);
  }
}

KeyDecoder::Parsed KeyDecoder::ParseEscape(std::string_view s, bool final_pass) const {
  if (s.size() == 1) {
    return final_pass ? Parsed::Named(1, kEscKey) : Parsed::NeedMore();
  }
  if (s[1] == '[') {
    return ParseCsi(s, final_pass);
  }
  if (s[1] == 'O') {
    return ParseSs3(s, final_pass);
  }
  // ESC-prefix Alt: the rest is decoded and gets Alt. ESC ESC alone is Alt plus Ctrl-[.
  if (s[1] == '\x1B' && s.size() == 2) {
    return final_pass ? Parsed::Raw(2, 282) : Parsed::NeedMore();
  }
  if (s[1] == '\x1B' && s[2] == '\x1B') {
    return Parsed::Raw(2, 282);  // a run of ESCs: two at a time, so the nesting stays flat
  }
  Parsed p =
      s[1] == '\x1B' ? ParseEscape(s.substr(1), final_pass) : ParseKey(s.substr(1), final_pass);
  if (p.kind == Parsed::Kind::kNeedMore) {
    return p;
  }
  p.consumed += 1;
  p.mods |= kAlt;
  return p;
}

KeyDecoder::Parsed KeyDecoder::ParseSs3(std::string_view s, bool final_pass) const {
  size_t i = 2;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';') && i < 12) {
    ++i;
  }
  if (i >= s.size()) {
    if (!final_pass) {
      return Parsed::NeedMore();
    }
    return s.size() == 2 ? Parsed::AltO() : Parsed::Swallow(s.size());
  }
  char f = s[i];
  if (static_cast<unsigned char>(f) < 0x40 || static_cast<unsigned char>(f) > 0x7E) {
    // Not a sequence: ESC O was Alt-O.
    return i == 2 ? Parsed::AltO() : Parsed::Swallow(i);
  }
  std::vector<int> p = Params(s.substr(2, i - 2));
  unsigned mods = 0;
  if (!p.empty() && !ModsOfParam(p.back() < 0 ? 1 : p.back(), mods)) {
    return Parsed::Swallow(i + 1);
  }
  bool xterm = family_ == TermFamily::kXterm;
  switch (f) {
    // A terminal in application cursor mode sends its plain arrows as ESC O A..D: they are
    // arrows, whatever older console drivers made of them.
    case 'A':
      return Parsed::Named(i + 1, kUp, mods);
    case 'B':
      return Parsed::Named(i + 1, kDown, mods);
    case 'C':
      return Parsed::Named(i + 1, kRight, mods);
    case 'D':
      return Parsed::Named(i + 1, kLeft, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Parsed::Named(i + 1, kFn + (f - 'P'), mods);
    case 'w':
      return Parsed::Named(i + 1, kEnd);
    case 'H':
      return xterm ? Parsed::Named(i + 1, kHome) : Parsed::Swallow(i + 1);
    case 'F':
      return xterm ? Parsed::Named(i + 1, kEnd) : Parsed::Swallow(i + 1);
    case 'M':
      return xterm ? Parsed::Named(i + 1, kEnterKey) : Parsed::Swallow(i + 1);
    default:
      return Parsed::Swallow(i + 1);
  }
}

KeyDecoder::Parsed KeyDecoder::ParseUtf8(std::string_view s, bool final_pass) const {
  unsigned char b = static_cast<unsigned char>(s[0]);
  size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || b == 0xC0 || b == 0xC1) {
    return Parsed::Swallow(1);
  }
  char32_t cp = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if (k >= s.size()) {
      return final_pass ? Parsed::Swallow(s.size()) : Parsed::NeedMore();
    }
    unsigned char c = static_cast<unsigned char>(s[k]);
    if ((c & 0xC0) != 0x80) {
      return Parsed::Swallow(k);
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  const base::CodePage& page = page_ != nullptr ? *page_ : base::ActiveCodePage();
  for (int byte = 128; byte < 256; ++byte) {
    if (page.to_unicode[byte] == cp) {
      return Parsed::Char(len, byte);
    }
  }
  return Parsed::Swallow(len);
}

KeyDecoder::Parsed KeyDecoder::ParseCsi(std::string_view s, bool final_pass) const {
  if (s.size() == 2) {
    // ESC [ and nothing more: Alt-[.
    return final_pass ? Parsed{.kind = Parsed::Kind::kKey, .consumed = 2, .ch = '[', .mods = kAlt}
                      : Parsed::NeedMore();
  }
  if (s[2] == 'M') {  // legacy mouse report ESC [ M b x y
    if (s.size() < 6) {
      return final_pass ? Parsed::Swallow(s.size()) : Parsed::NeedMore();
    }
    Parsed p{.kind = Parsed::Kind::kMouse, .consumed = 6};
    p.mb = static_cast<unsigned char>(s[3]) - 32;
    p.mcol = std::max(0, static_cast<unsigned char>(s[4]) - 33);
    p.mrow = std::max(0, static_cast<unsigned char>(s[5]) - 33);
    return p;
  }
  if (s[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    if (family_ != TermFamily::kLinux) {
      return Parsed::Swallow(3);
    }
    if (s.size() < 4) {
      return final_pass ? Parsed::Swallow(3) : Parsed::NeedMore();
    }
    return s[3] >= 'A' && s[3] <= 'E' ? Parsed::Named(4, kFn + (s[3] - 'A')) : Parsed::Swallow(4);
  }
  size_t i = 2;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
         static_cast<unsigned char>(s[i]) <= 0x3F) {
    if (++i > 40) {
      return Parsed::Swallow(i);
    }
  }
  if (i >= s.size()) {
    return final_pass ? Parsed::Swallow(s.size()) : Parsed::NeedMore();
  }
  unsigned char f = static_cast<unsigned char>(s[i]);
  if (f < 0x40 || f > 0x7E) {
    return Parsed::Swallow(i);  // broken sequence: drop it, keep the byte that broke it
  }
  return CsiKey(s.substr(2, i - 2), static_cast<char>(f), i + 1);
}

// Interprets a complete CSI sequence of `n` bytes with parameters `params` and final byte `f`.
KeyDecoder::Parsed KeyDecoder::CsiKey(std::string_view params, char f, size_t n) const {
  if (!params.empty() && params[0] == '<') {  // SGR mouse report ESC [ < b ; x ; y M/m
    std::vector<int> p = Params(params.substr(1));
    if ((f != 'M' && f != 'm') || p.size() != 3 || p[0] < 0 || p[1] < 1 || p[2] < 1) {
      return Parsed::Swallow(n);
    }
    Parsed m{.kind = Parsed::Kind::kMouse, .consumed = n};
    m.mb = p[0];
    m.mcol = p[1] - 1;
    m.mrow = p[2] - 1;
    m.release = f == 'm';
    m.sgr = true;
    return m;
  }
  for (char c : params) {
    if (!((c >= '0' && c <= '9') || c == ';')) {
      return Parsed::Swallow(n);  // private or intermediate bytes: not a key
    }
  }
  std::vector<int> p = Params(params);
  auto param = [&p](size_t k) { return k < p.size() && p[k] >= 0 ? p[k] : 1; };
  unsigned mods = 0;
  bool xterm = family_ == TermFamily::kXterm;
  switch (f) {
    case '~': {
      int named = kChar;
      unsigned extra = 0;
      if (p.empty() || !TildeKey(p[0], named, mods) || !ModsOfParam(param(1), extra)) {
        return Parsed::Swallow(n);
      }
      return Parsed::Named(n, named, mods | extra);
    }
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F': {
      if ((f == 'F' && !xterm) || !ModsOfParam(p.size() >= 2 ? param(1) : param(0), mods)) {
        return Parsed::Swallow(n);
      }
      static constexpr int kArrow[] = {kUp, kDown, kRight, kLeft};
      int named = f == 'H' ? kHome : f == 'F' ? kEnd : kArrow[f - 'A'];
      return Parsed::Named(n, named, mods);
    }
    case 'E':
      return xterm ? Parsed::Raw(n, 332) : Parsed::Swallow(n);
    case 'G':
      return Parsed::Raw(n, 332);
    case 'Z':
      return xterm ? Parsed::Named(n, kTabKey, kShift) : Parsed::Raw(n, 421);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      if (p.size() != 2 || p[0] != 1 || !ModsOfParam(param(1), mods)) {
        return Parsed::Swallow(n);
      }
      return Parsed::Named(n, kFn + (f - 'P'), mods);
    default:
      return Parsed::Swallow(n);
  }
}

// Turns one mouse report into events: a move when the cell changed, then the button
// transition. A press of the same button within kDoubleClickMs of its previous press is a
// double click (and starts a new count).
void KeyDecoder::Mouse(int b, int row, int col, bool release, bool sgr, int64_t now_ms,
                       std::vector<KeyEvent>& out) {
  static constexpr int kDown[] = {key::kLeftDown, key::kMiddleDown, key::kRightDown};
  static constexpr int kUpCode[] = {key::kLeftUp, key::kMiddleUp, key::kRightUp};
  static constexpr int kDouble[] = {key::kLeftDouble, key::kMiddleDouble, key::kRightDouble};
  if (row != mouse_row_ || col != mouse_col_) {
    mouse_row_ = row;
    mouse_col_ = col;
    out.push_back({key::kMouseMove, row, col});
  }
  int low = b & 3;
  if (b & 0x40) {  // wheel
    if (!release && low <= 1) {
      out.push_back({low == 0 ? key::kWheelUp : key::kWheelDown, row, col});
    }
    return;
  }
  if (b & 0x20) {
    return;  // motion only
  }
  if (low == 3) {  // legacy "release": every held button goes up
    for (int k = 0; k < 3 && !sgr; ++k) {
      if (held_[k]) {
        held_[k] = false;
        out.push_back({kUpCode[k], row, col});
      }
    }
    return;
  }
  if (release) {
    held_[low] = false;
    out.push_back({kUpCode[low], row, col});
    return;
  }
  held_[low] = true;
  if (press_valid_[low] && now_ms - last_press_ms_[low] < kDoubleClickMs) {
    press_valid_[low] = false;
    out.push_back({kDouble[low], row, col});
  } else {
    press_valid_[low] = true;
    last_press_ms_[low] = now_ms;
    out.push_back({kDown[low], row, col});
  }
}

}  // namespace tavix::rt::term
