/*
 * Renders a Status as "file: message", then its offset and OS code when present, or "ok".
 */
#include "rt/base/status.h"

namespace tavix::rt::base {

std::string Status::ToString() const {
  if (ok()) {
    return "ok";
  }
  std::string out;
  if (!file_.empty()) {
    out = file_ + ": ";
  }
  out += message_;
  if (offset_) {
    out += " (at offset " + std::to_string(*offset_) + ")";
  }
  if (os_code_ != 0) {
    out += " [OS error " + std::to_string(os_code_) + "]";
  }
  return out;
}

}  // namespace tavix::rt::base
