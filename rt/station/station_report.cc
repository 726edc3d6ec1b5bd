/*
 * Reads a data directory's station table and the end of its event log for a report. ReadStations
 * opens the table shared and read-only and checks that the four named fields exist as character
 * fields. It then visits records 1 to the record count with GoTo, LoadRecord and GetField,
 * trimming each value into a StationRow. LogTail reads the log backwards in 64 KiB blocks into one
 * string until it holds enough line ends or 4 MiB, strips trailing Ctrl-Z marks, splits at LF
 * dropping CR, and keeps the last lines asked for.
 */
#include "rt/station/station_report.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>

#include "rt/base/text.h"
#include "rt/os/path.h"
#include "rt/rdd/dbf_table.h"
#include "rt/station/station_table.h"

namespace tavix::rt::station {

namespace base = rt::base;

namespace {

// The most of the log's end that is read.
constexpr uint64_t kTailLimit = 4u << 20;

// An empty directory gives the bare name, which then resolves against the current directory
// instead of being joined to "".
std::string InDir(std::string_view dir, std::string_view name) {
  return dir.empty() ? std::string(name) : os::JoinPath(dir, name);
}

}  // namespace

base::Result<std::vector<StationRow>> ReadStations(os::FileSystem& fs, std::string_view dir) {
  TAVIX_ASSIGN_OR_RETURN(
      std::unique_ptr<rdd::DbfTable> opened,
      rdd::DbfTable::Open(fs, InDir(dir, kStationTable), {.shared = true, .read_only = true}));
  rdd::DbfTable& table = *opened;
  // FieldIndex gives a negative index for a missing field; the order here fixes the text[] slots
  // used below: 0 ID, 1 STAT, 2 USERNAME, 3 HOSTNAME.
  const int fields[] = {table.FieldIndex(kIdField), table.FieldIndex(kStatField),
                        table.FieldIndex(kUserField), table.FieldIndex(kHostField)};
  for (int index : fields) {
    // The index is checked before it is used to index fields(); a table of this name with another
    // layout, such as a numeric STAT, is reported as kCorrupt instead of being read.
    if (index < 0 || table.fields()[static_cast<size_t>(index)].type != 'C') {
      return base::Status::Corrupt(table.name(),
                                   "not a station table (ID, STAT, USERNAME, "
                                   "HOSTNAME text fields expected)");
    }
  }
  TAVIX_ASSIGN_OR_RETURN(uint32_t count, table.RecCount());
  std::vector<StationRow> rows;
  // Record numbers start at 1; a count of 0 returns an empty vector.
  for (uint32_t recno = 1; recno <= count; ++recno) {
    TAVIX_RETURN_IF_ERROR(table.GoTo(recno));
    // LoadRecord follows GoTo so that GetField and deleted() describe this record.
    TAVIX_RETURN_IF_ERROR(table.LoadRecord());
    std::string text[4];
    for (int i = 0; i < 4; ++i) {
      TAVIX_ASSIGN_OR_RETURN(base::Value v, table.GetField(fields[i]));
      text[i] = base::ALLTRIM(v.text());
    }
    // Deleted records are kept with their flag set, so the rows stay in record order with one row
    // per record.
    rows.push_back({.id = text[0],
                    .stat = StatusOf(text[1]),
                    .user = text[2],
                    .host = text[3],
                    .deleted = table.deleted()});
  }
  (void)table.Close();
  return rows;
}

base::Result<std::vector<std::string>> LogTail(os::FileSystem& fs, std::string_view dir,
                                               size_t count) {
  // kLogDirectory ends in "/", so plain concatenation gives "log/INOUTLOG.LOG" before it is placed
  // under dir.
  const std::string name = InDir(dir, std::string(kLogDirectory) + std::string(kLogFile));
  TAVIX_ASSIGN_OR_RETURN(
      std::unique_ptr<os::File> opened,
      fs.Open(name, {os::Access::kReadOnly, os::Share::kShared, os::Disposition::kMustExist}));
  os::File& f = *opened;
  TAVIX_ASSIGN_OR_RETURN(uint64_t size, f.Size());
  // Read backwards a block at a time until the lines wanted are in hand.
  constexpr uint64_t kBlock = 64 * 1024;
  std::string tail;
  // start is the file offset of the first byte already in tail; each pass moves it toward 0.
  uint64_t start = size;
  const auto line_ends = [&tail] { return std::count(tail.begin(), tail.end(), '\n'); };
  // More than count line ends are needed because the first piece may be a cut line; e.g. count 2
  // on "a\r\nb\r\nc\r\n" stops once three LFs are in hand.
  while (start > 0 && size - start < kTailLimit && static_cast<size_t>(line_ends()) <= count) {
    // The last block is shortened so start never goes below 0: a 70000-byte file reads 65536 bytes
    // from offset 4464, then 4464 bytes from 0.
    const uint64_t step = std::min(start, kBlock);
    start -= step;
    std::string block(step, '\0');
    TAVIX_ASSIGN_OR_RETURN(size_t got, f.ReadAt(start, std::as_writable_bytes(std::span(block))));
    // Only the bytes ReadAt reports are kept.
    block.resize(got);
    tail.insert(0, block);
  }
  // Ctrl-Z padding after the last line is removed before splitting so that it does not come back
  // as a line of its own.
  while (!tail.empty() && tail.back() == '\x1A') {
    tail.pop_back();
  }
  std::vector<std::string> lines;
  size_t pos = 0;
  // A final LF moves pos to the end, so "a\r\nb\r\n" gives "a" and "b" with no empty third line,
  // and "a\r\nb" still gives "b".
  while (pos < tail.size()) {
    size_t end = tail.find('\n', pos);
    std::string line = tail.substr(pos, end == std::string::npos ? end : end - pos);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(std::move(line));
    pos = end == std::string::npos ? tail.size() : end + 1;
  }
  // Reading stops with more line ends than lines wanted, so a first piece cut at its start
  // is dropped here, unless the read limit stopped it first.
  if (lines.size() > count) {
    // E.g. lines a, b, c with count 2 drop "a"; count 0 drops every line.
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  }
  return lines;
}

}  // namespace tavix::rt::station
