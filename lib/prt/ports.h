// The printer ports PRN and LPT1 to LPT9 on this platform. Each port has a setting that says
// where its output goes:
//
//   (unset or blank)  PRN and LPT1: the system's default print queue when the lp program
//                     exists and a default queue is set; otherwise, and for the other ports,
//                     the file <PORT>.PRN in the current directory
//   queue:NAME        the print queue NAME through lp ("queue:" alone: the default queue)
//   file:NAME         the file NAME (a name without directory is in the current directory)
//   device:PATH       the printer device PATH, such as /dev/usb/lp0
//   /PATH             the same as device:/PATH
//   NAME              any other value: the same as file:NAME (C:\LISTE\LPT2.TXT too)
//
// The settings are read from the environment variables TAVIX_PRN, TAVIX_LPT1 ... TAVIX_LPT9;
// MapPort itself only takes their values, so any source of settings can feed it.
#ifndef TAVIX_LIB_PRT_PORTS_H_
#define TAVIX_LIB_PRT_PORTS_H_

#include <string>
#include <string_view>

#include "rt/base/status.h"
#include "rt/os/print_channel.h"

namespace tavix::lib::prt {

// The port a device name stands for: "PRN" or "LPT" and a digit 1 to 9, upper case, from the
// name up to its first dot ("lpt1.prn" is LPT1); "" when the name is a file.
std::string PortOf(std::string_view device);

// Where `port` sends its output under `setting`, on a system that offers `system`. A setting
// with an unknown "word:" prefix (a typing error such as "queu:HP"), or an empty name or
// path after file: or device:, is refused with a message naming it.
rt::base::Result<rt::os::PrintTarget> MapPort(std::string_view port, std::string_view setting,
                                              const rt::os::PrintSystem& system);

// The setting of `port` in the environment (TAVIX_<PORT>); "" when unset.
std::string PortSetting(std::string_view port);

// How the operator is told where output went: "coda NAME" or "coda predefinita" for a queue,
// the path for a file or a device.
std::string DescribeTarget(const rt::os::PrintTarget& target);

}  // namespace tavix::lib::prt

#endif  // TAVIX_LIB_PRT_PORTS_H_
