// DOSAPPE: a CR LF line appended over trailing Ctrl-Z marks, under the log's lock.
#include "lib/str/dosappe.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "rt/os/append_file.h"
#include "rt/os/os_error.h"

namespace tavix::lib::str {

namespace os = rt::os;

namespace {

constexpr std::byte kCtrlZ{0x1A};

// The offset just after the last byte of the file that is not a Ctrl-Z mark (0 when there is
// none).
rt::base::Result<uint64_t> EndOfText(os::AppendFile& f) {
  rt::base::Result<uint64_t> end = f.Size();
  if (!end.ok()) {
    return end;
  }
  std::array<std::byte, 512> buffer;
  uint64_t at = *end;
  while (at > 0) {
    uint64_t start = at > buffer.size() ? at - buffer.size() : 0;
    auto want = std::span(buffer).first(static_cast<size_t>(at - start));
    rt::base::Result<size_t> n = f.ReadAt(start, want);
    if (!n.ok()) {
      return n.status();
    }
    for (size_t i = std::min(*n, want.size()); i > 0; --i) {
      if (want[i - 1] != kCtrlZ) {
        return start + i;
      }
    }
    at = start;
  }
  return uint64_t{0};
}

rt::base::Status Append(std::string_view name, std::string_view line) {
  auto f = os::AppendFile::Open(name);
  if (!f.ok()) {
    return f.status();
  }
  rt::base::Result<uint64_t> end = EndOfText(**f);
  if (!end.ok()) {
    return end.status();
  }
  TAVIX_RETURN_IF_ERROR((*f)->CutTo(*end));
  std::string data(line);
  data += "\r\n";
  return (*f)->Append(std::as_bytes(std::span(data)));
}

}  // namespace

bool DOSAPPE(std::string_view name, std::string_view line) {
  return os::NoteOutcome(Append(name, line)) == 0;
}

}  // namespace tavix::lib::str
