// A CR LF line appended to a text log over its trailing Ctrl-Z marks.
#include <algorithm>
#include <array>
#include <string>

#include "rt/os/append_file.h"

namespace tavix::rt::os {

namespace {

constexpr std::byte kCtrlZ{0x1A};

// The offset just after the last byte of the file that is not a Ctrl-Z mark (0 when there is
// none).
base::Result<uint64_t> EndOfText(AppendFile& f) {
  base::Result<uint64_t> end = f.Size();
  if (!end.ok()) {
    return end;
  }
  std::array<std::byte, 512> buffer;
  uint64_t at = *end;
  while (at > 0) {
    uint64_t start = at > buffer.size() ? at - buffer.size() : 0;
    auto want = std::span(buffer).first(static_cast<size_t>(at - start));
    TAVIX_ASSIGN_OR_RETURN(size_t n, f.ReadAt(start, want));
    for (size_t i = std::min(n, want.size()); i > 0; --i) {
      if (want[i - 1] != kCtrlZ) {
        return start + i;
      }
    }
    at = start;
  }
  return uint64_t{0};
}

}  // namespace

base::Status AppendTextLine(std::string_view name, std::string_view line) {
  TAVIX_ASSIGN_OR_RETURN(auto f, AppendFile::Open(name));
  TAVIX_ASSIGN_OR_RETURN(uint64_t end, EndOfText(*f));
  TAVIX_RETURN_IF_ERROR(f->CutTo(end));
  std::string data(line);
  data += "\r\n";
  return f->Append(std::as_bytes(std::span(data)));
}

}  // namespace tavix::rt::os
