// The printer ports and their settings.
#include "lib/prt/ports.h"

#include <algorithm>
#include <cctype>

#include "rt/base/text.h"
#include "rt/os/env.h"
#include "rt/os/site_settings.h"

namespace tavix::lib::prt {

namespace base = rt::base;
namespace os = rt::os;
using base::ErrorKind;
using base::Result;
using base::Status;
using os::PrintTarget;

namespace {

// Builds a kInvalidArgument status whose message reads "impostazione PORT=SETTING: why".
Status Refused(std::string_view port, std::string_view setting, std::string_view why) {
  return Status::Error(
      ErrorKind::kInvalidArgument,
      "impostazione " + std::string(port) + "=" + std::string(setting) + ": " + std::string(why));
}

}  // namespace

std::string PortOf(std::string_view device) {
  // With no dot, find gives npos and the whole name is kept. The cut part is trimmed and
  // upper-cased, so "lpt1.prn" gives LPT1.
  const std::string name = base::UPPER(base::ALLTRIM(device.substr(0, device.find('.'))));
  if (name == "PRN") {
    return name;
  }
  if (name.size() == 4 && name.compare(0, 3, "LPT") == 0 && name[3] >= '1' && name[3] <= '9') {
    return name;
  }
  return "";
}

Result<PrintTarget> MapPort(std::string_view port, std::string_view setting,
                            const os::PrintSystem& system) {
  // A setting of only blanks is handled as unset.
  const std::string value = base::ALLTRIM(setting);
  if (value.empty()) {
    // Only PRN and LPT1 may use the default queue, and only when lp exists and a default queue is
    // set. Otherwise the port writes a file, so LPT2 always gets LPT2.PRN when unset.
    if ((port == "PRN" || port == "LPT1") && system.lp && system.default_queue) {
      return PrintTarget{PrintTarget::Kind::kQueue, ""};
    }
    return PrintTarget{PrintTarget::Kind::kFile, std::string(port) + ".PRN"};
  }
  if (value.front() == '/') {
    return PrintTarget{PrintTarget::Kind::kDevice, value};
  }
  const size_t colon = value.find(':');
  // A prefix needs at least two letters before the colon, and nothing but letters. So "C:\LISTE\X"
  // (colon at index 1) and "a-b:x" are plain file names.
  const bool prefixed =
      colon != std::string::npos && colon >= 2 &&
      std::all_of(value.begin(), value.begin() + static_cast<long>(colon),
                  [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  if (!prefixed) {
    return PrintTarget{PrintTarget::Kind::kFile, value};
  }
  // The prefix word is lower-cased, so "QUEUE:" counts as queue. The name after the colon is
  // trimmed.
  const std::string kind = base::LOWER(std::string_view(value).substr(0, colon));
  const std::string rest = base::ALLTRIM(std::string_view(value).substr(colon + 1));
  // This check comes before the empty-name refusal, so "queue:" alone means the default queue.
  if (kind == "queue") {
    return PrintTarget{PrintTarget::Kind::kQueue, rest};
  }
  if (rest.empty()) {
    return Refused(port, setting, "nome mancante");
  }
  if (kind == "file") {
    return PrintTarget{PrintTarget::Kind::kFile, rest};
  }
  if (kind == "device") {
    return PrintTarget{PrintTarget::Kind::kDevice, rest};
  }
  // A setting such as "queu:HP" ends here, and the message names the unknown word.
  return Refused(port, setting, "tipo sconosciuto " + kind);
}

std::string PortSetting(std::string_view port) {
  // The port name is used as given, so callers pass it in upper case, as PortOf returns it.
  return os::SiteSetting("TAVIX_" + std::string(port)).value_or("");
}

std::string DescribeTarget(const PrintTarget& target) {
  switch (target.kind) {
    case PrintTarget::Kind::kQueue:
      return target.where.empty() ? "coda predefinita" : "coda " + target.where;
    case PrintTarget::Kind::kFile:
    case PrintTarget::Kind::kDevice:
      return target.where;
  }
  // Only reached for a kind value outside the enumerators.
  return target.where;
}

}  // namespace tavix::lib::prt
