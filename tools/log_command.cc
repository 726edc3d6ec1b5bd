/*
 * Shows a data directory's stations and the tail of its event log. ShowStationLog checks the
 * arguments and that DIR is a directory, then reads the station rows, retrying while a station
 * holds the table. It prints them as padded columns, then a blank line and the last N log lines.
 * Bytes are converted from code page 437 to UTF-8 only when the locale is a UTF-8 one.
 */
#include "tools/log_command.h"

#include <charconv>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "rt/base/codepage.h"
#include "rt/os/clock.h"
#include "rt/os/env.h"
#include "rt/os/fileops.h"
#include "rt/station/station_report.h"
#include "rt/station/station_table.h"
#include "tools/command_line.h"

namespace tavix::tools {

namespace base = rt::base;
namespace os = rt::os;
namespace station = rt::station;

namespace {

constexpr size_t kDefaultLines = 20;
// A station holds the table only while it starts or ends (or backs up): a short wait.
constexpr int kOpenAttempts = 8;
// Eight reads with 250 ms between them make at most seven pauses, 1750 ms in all, before the
// command gives up.
constexpr int64_t kOpenPauseMs = 250;

// Any status byte not listed here maps to "unknown status".
std::string_view Meaning(char stat) {
  switch (stat) {
    case station::stat::kNotRunning:
      return "not running";
    case station::stat::kRunning:
      return "running";
    case station::stat::kError:
      return "ended in error";
    case station::stat::kForced:
      return "restarted by force";
    case station::stat::kCopying:
      return "backup unfinished";
    case station::stat::kUnknown:
      return "no status yet";
    default:
      return "unknown status";
  }
}

// Rejects an empty string, a sign, trailing characters and values that overflow size_t: "12x" and
// "" both give nullopt.
std::optional<size_t> Count(std::string_view text) {
  size_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return n;
}

}  // namespace

int ShowStationLog(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "log"};
  std::string dir;
  std::string lines_text;
  app.add_option("DIR", dir, "the directory the stations work in")->required();
  app.add_option("--lines", lines_text, "the lines of the event log to show (default 20)")
      ->type_name("N");
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  size_t lines = kDefaultLines;
  // The text is parsed only when --lines was given, so the default of 20 never goes through Count.
  if (app.count("--lines") > 0) {
    const std::optional<size_t> n = Count(lines_text);
    if (!n) {
      err << "tavix-db log: --lines wants a number, not '" << lines_text << "'\n";
      return kExitUsage;
    }
    lines = *n;
  }
  os::FileSystem& fs = os::DefaultFileSystem();
  if (!os::IsDirectory(dir, fs)) {
    err << "tavix-db log: " << dir << " is not a directory\n";
    return kExitUsage;
  }
  const bool utf8 = os::LocaleIsUtf8();
  const auto text = [utf8](std::string_view bytes) {
    return utf8 ? base::ToUtf8(bytes, base::Cp437()) : std::string(bytes);
  };

  base::Result<std::vector<station::StationRow>> rows = station::ReadStations(fs, dir);
  // Only a sharing violation is retried; every other error ends the loop at once.
  for (int attempt = 1; !rows.ok() && rows.status().kind() == base::ErrorKind::kSharingViolation &&
                        attempt < kOpenAttempts;
       ++attempt) {
    os::SleepMs(kOpenPauseMs);
    rows = station::ReadStations(fs, dir);
  }
  if (!rows.ok()) {
    // Missing, held and other errors each get their own message, but all of them exit with code 2.
    if (rows.status().kind() == base::ErrorKind::kNotFound) {
      err << "tavix-db log: " << dir << " has no station table " << station::kStationTable << "\n";
    } else if (rows.status().kind() == base::ErrorKind::kSharingViolation) {
      err << "tavix-db log: " << station::kStationTable
          << " is held by a station that is starting, ending or backing up; try again\n";
    } else {
      err << "tavix-db log: " << rows.status().ToString() << "\n";
    }
    return kExitUsage;
  }
  // Columns as wide as the fields they show, with room for the status's meaning.
  const auto row = [](std::string_view id, std::string_view status, std::string_view user,
                      std::string_view host) {
    std::ostringstream line;
    line << std::left << std::setw(13) << id << std::setw(23) << status << std::setw(21) << user
         << host;
    std::string s = line.str();
    // An all-space line gives npos, and npos + 1 wraps to 0, which empties the line.
    s.erase(s.find_last_not_of(' ') + 1);
    return s + "\n";
  };
  out << row("ID", "STATUS", "USER", "COMPUTER");
  for (const station::StationRow& r : *rows) {
    // The status column holds the status byte, then its meaning, for example "N not running".
    out << row(text(r.id), std::string(1, r.stat) + " " + std::string(Meaning(r.stat)),
               text(r.user), text(r.host) + (r.deleted ? "  (deleted)" : ""));
  }

  const std::string log_name = std::string(station::kLogDirectory) + std::string(station::kLogFile);
  base::Result<std::vector<std::string>> tail = station::LogTail(fs, dir, lines);
  // The blank line is printed before the log part even when the log is missing.
  out << "\n";
  if (!tail.ok()) {
    // A missing log is reported in the output and still exits with code 0; any other read failure
    // exits with code 2.
    if (tail.status().kind() == base::ErrorKind::kNotFound) {
      out << "No " << log_name << "\n";
      return kExitOk;
    }
    err << "tavix-db log: " << log_name << ": " << tail.status().ToString() << "\n";
    return kExitUsage;
  }
  // The count shown is the number of lines returned, so asking for 100 of a 25-line log prints
  // "last 25 lines".
  out << log_name << ", last " << tail->size() << " lines:\n";
  for (const std::string& line : *tail) {
    out << text(line) << "\n";
  }
  return kExitOk;
}

}  // namespace tavix::tools
