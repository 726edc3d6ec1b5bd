// Reading a data directory's station table and the end of its event log without disturbing the
// stations that use them (`tavix-db log`).
#ifndef TAVIX_RT_STATION_STATION_REPORT_H_
#define TAVIX_RT_STATION_STATION_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"

namespace tavix::rt::station {

// One record of the station table, fields trimmed (bytes as stored).
struct StationRow {
  std::string id;
  char stat = ' ';
  std::string user;
  std::string host;
  bool deleted = false;
};

// Every record of the station table of directory `dir` (a host path; "" is the current
// directory), in record order. The table is opened shared and read-only for as long as the
// reading takes, so a station's exclusive open is refused only meanwhile (and its open is
// retried). Failures of the open come back as they are: kNotFound when there is no table,
// kSharingViolation while a station holds it, kCorrupt for a damaged header or a table
// without the four fields.
base::Result<std::vector<StationRow>> ReadStations(os::FileSystem& fs, std::string_view dir);

// The last `count` lines of the event log of directory `dir` (log/INOUTLOG.LOG), oldest first,
// without their line ends; Ctrl-Z marks at the end are left out. At most the last 4 MiB of
// the file are read: a longer last line comes back cut at its start. kNotFound when there is
// no log.
base::Result<std::vector<std::string>> LogTail(os::FileSystem& fs, std::string_view dir,
                                               size_t count);

}  // namespace tavix::rt::station

#endif  // TAVIX_RT_STATION_STATION_REPORT_H_
