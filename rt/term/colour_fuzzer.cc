// Fuzzes the colour-string parser: any string gives a setting whose canonical text, applied
// to the default setting, gives the same setting back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rt/term/colour.h"

using tavix::rt::term::ApplyColorString;
using tavix::rt::term::ColorSpec;
using tavix::rt::term::ColorSpecText;
using tavix::rt::term::DefaultColorSpec;
using tavix::rt::term::HB_COLORINDEX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ColorSpec spec = ApplyColorString(DefaultColorSpec(), text);
  if (spec.size() < 5 || ApplyColorString(DefaultColorSpec(), ColorSpecText(spec)) != spec) {
    __builtin_trap();
  }
  (void)HB_COLORINDEX(text, static_cast<int>(size % 7));
  return 0;
}
