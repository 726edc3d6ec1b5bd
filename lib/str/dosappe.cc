// DOSAPPE: a CR LF line appended over trailing Ctrl-Z marks.
#include "lib/str/dosappe.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "rt/os/fileops.h"
#include "rt/os/handles.h"

namespace tavix::lib::str {

namespace os = rt::os;

namespace {

constexpr char kCtrlZ = '\x1A';

// The offset just after the last byte of the open file that is not a Ctrl-Z mark (0 when there
// is none), or -1 when the file cannot be read.
int64_t EndOfText(int handle) {
  int64_t end = os::FSEEK(handle, 0, os::seek::kEnd);
  if (end < 0) {
    return -1;
  }
  std::array<char, 512> buffer;
  while (end > 0) {
    int64_t start = end > static_cast<int64_t>(buffer.size()) ? end - buffer.size() : 0;
    int64_t want = end - start;
    if (os::FSEEK(handle, start) != start ||
        os::FREAD(handle, std::span<char>(buffer.data(), want)) != want) {
      return -1;
    }
    for (int64_t i = want; i > 0; --i) {
      if (buffer[i - 1] != kCtrlZ) {
        return start + i;
      }
    }
    end = start;
  }
  return 0;
}

}  // namespace

bool DOSAPPE(std::string_view name, std::string_view line) {
  int handle = os::Exists(name) ? os::FOPEN(name, os::fo::kReadWrite) : os::FCREATE(name);
  if (handle < 0) {
    return false;
  }
  bool ok = false;
  int64_t at = EndOfText(handle);
  if (at >= 0 && os::FSEEK(handle, at) == at) {
    std::string data(line);
    data += "\r\n";
    ok = os::FWRITE(handle, data) == static_cast<int64_t>(data.size());
  }
  os::FCLOSE(handle);
  return ok;
}

}  // namespace tavix::lib::str
