/*
 * Maps function keys 1..12 to runtime key codes, mouse event codes to event mask bits, and a TERM
 * value to a terminal family.
 */
#include "rt/term/keys.h"

#include <cstddef>

namespace tavix::rt::term {

namespace key {

// F1 is 28; F2..F10 are -(n-1), e.g. Function(5) = -4; F11 and F12 are -40 and -41.
int Function(int n) {
  if (n == 1) {
    return kF1;
  }
  return n <= 10 ? -(n - 1) : (n == 11 ? -40 : -41);
}
// Each modifier moves F1..F10 ten lower: Shift-F1 is -10, Ctrl-F1 is -20, Alt-F1 is -30.
int ShiftFunction(int n) { return n <= 10 ? -(n + 9) : (n == 11 ? -42 : -43); }
int CtrlFunction(int n) { return n <= 10 ? -(n + 19) : (n == 11 ? -44 : -45); }
int AltFunction(int n) { return n <= 10 ? -(n + 29) : (n == 11 ? -46 : -47); }

}  // namespace key

namespace event {
// Double clicks share their button's down bit; anything unlisted, function keys included, counts
// as keyboard.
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
