// Feeds arbitrary texts and pictures to the text forms: VAL, the digit generator, STR,
// STRZERO, TRANSFORM of every type, CTOD/STOD and the code page conversions. Besides memory
// errors it checks that fixed-width number texts always have the width asked for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rt/base/codepage.h"
#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/base/text.h"
#include "rt/base/transform.h"

using namespace tavix::rt::base;  // NOLINT: fuzz entry point only

namespace {

void Check(bool ok) {
  if (!ok) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) {
    return 0;
  }
  const int width = data[0] % 40;
  const int dec = data[1] % 24 - 2;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t bar = rest.find('|');
  const std::string_view text = rest.substr(0, bar);
  const std::string_view picture = bar == rest.npos ? std::string_view() : rest.substr(bar + 1);

  const Number n = VAL(text);
  Check(width <= 0 || FormatNumber(n, width, dec).size() == static_cast<size_t>(width));
  Check(width < 1 || STR(n, width, dec).size() == static_cast<size_t>(width));
  Check(STRZERO(n, width, dec).size() == STR(n, width, dec).size());
  DefaultNumberText(n);
  FormatField(n.AsDouble(), width, dec);
  ROUND(n, dec);
  INT(n);

  const Date d = CTOD(text);
  TRANSFORM(Value(n), picture);
  TRANSFORM(Value(std::string(text)), picture);
  TRANSFORM(Value(d), picture);
  TRANSFORM(Value(width % 2 == 0), picture);
  DTOS(STOD(text));
  FormatDate(d, picture);
  ParseDate(text, picture, 1930);

  SUBSTR(text, dec, width);
  STUFF(text, dec, width - 20, picture);
  STRTRAN(text, picture.substr(0, 2), "xy");
  PADC(Value(std::string(text)), width, '*');
  SOUNDEX(text);
  FromUtf8(ToUtf8(text, Cp437()), Cp437());
  return 0;
}
