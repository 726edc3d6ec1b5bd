// Fuzzes the key decoder with byte streams cut into reads at random clock times: it must not
// crash, must finish every pending sequence once the time-out has passed, and must only
// produce real key codes (mouse events with a cell).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "rt/base/codepage.h"
#include "rt/term/keys.h"

using tavix::rt::term::KeyDecoder;
using tavix::rt::term::KeyEvent;
using tavix::rt::term::TermFamily;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  KeyDecoder d((data[0] & 1) ? TermFamily::kLinux : TermFamily::kXterm, &tavix::rt::base::Cp437());
  std::vector<KeyEvent> out;
  int64_t now = 0;
  size_t i = 1;
  while (i < size) {
    size_t n = 1 + data[i] % 8;
    now += data[i] % 40;
    ++i;
    size_t take = n < size - i ? n : size - i;
    d.Feed(std::string_view(reinterpret_cast<const char*>(data + i), take), now, out);
    i += take;
  }
  d.Timeout(now + KeyDecoder::kEscTimeoutMs, out);
  if (d.pending()) {
    __builtin_trap();
  }
  for (const KeyEvent& e : out) {
    bool mouse = tavix::rt::term::key::IsMouse(e.code);
    if (e.code == 0 || e.code < -47 || e.code > 1015 || (mouse && (e.row < 0 || e.col < 0))) {
      __builtin_trap();
    }
  }
  return 0;
}
