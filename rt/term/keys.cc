#include "rt/term/keys.h"

#include <cstddef>

namespace tavix::rt::term {

namespace key {

int Function(int n) {
  if (n == 1) {
    return kF1;
  }
  return n <= 10 ? -(n - 1) : (n == 11 ? -40 : -41);
}
int ShiftFunction(int n) { return n <= 10 ? -(n + 9) : (n == 11 ? -42 : -43); }
int CtrlFunction(int n) { return n <= 10 ? -(n + 19) : (n == 11 ? -44 : -45); }
int AltFunction(int n) { return n <= 10 ? -(n + 29) : (n == 11 ? -46 : -47); }

int AltChar(char c) {
  // The three letter rows of the keyboard, each numbered consecutively.
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr int kRowStart[] = {272, 286, 300};
  if (c >= 'A' && c <= 'Z') {
    c = static_cast<char>(c - 'A' + 'a');
  }
  for (int r = 0; r < 3; ++r) {
    size_t p = kRows[r].find(c);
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

}  // namespace key

namespace event {
int MaskOf(int code) {
  switch (code) {
    case key::kMouseMove:
      return kMove;
    case key::kLeftDown:
    case key::kLeftDouble:
      return kLeftDown;
    case key::kLeftUp:
      return kLeftUp;
    case key::kRightDown:
    case key::kRightDouble:
      return kRightDown;
    case key::kRightUp:
      return kRightUp;
    case key::kMiddleDown:
    case key::kMiddleUp:
    case key::kMiddleDouble:
      return kMiddle;
    case key::kWheelUp:
    case key::kWheelDown:
      return kWheel;
    default:
      return kKeyboard;
  }
}
}  // namespace event

TermFamily FamilyOfTerm(std::string_view term) {
  if (term.starts_with("linux") || term.starts_with("cygwin")) {
    return TermFamily::kLinux;
  }
  return TermFamily::kXterm;
}

}  // namespace tavix::rt::term
