// The file chooser of the pickers, on the array chooser of lib/ab.
#include "app/file_pick.h"

#include <algorithm>
#include <string>

#include "lib/ab/array_browse.h"
#include "rt/base/date.h"
#include "rt/base/value.h"

namespace tavix::app {

namespace base = rt::base;
namespace os = rt::os;
using base::Value;

namespace {

// The name column takes what the window's 61 inner columns leave to it after the other
// columns and the four 3-column separators: 16, more than the 12 characters of a DOS name.
constexpr int kNameWidth = 61 - (10 + 10 + 9 + 4) - 4 * 3;

Value Row(const os::DirectoryEntry& e) {
  const base::Date date =
      e.date.year == 0 ? base::Date{} : base::MakeDate(e.date.year, e.date.month, e.date.day);
  return Value::NewList({Value(e.name), Value::Int(static_cast<int64_t>(e.size)), Value(date),
                         Value(e.time), Value(e.attributes)});
}

}  // namespace

std::vector<os::DirectoryEntry> ListFiles(std::string_view mask) {
  auto listed = os::ListDirectory(mask, {.hidden = true});
  if (!listed.ok()) {
    return {};
  }
  std::vector<os::DirectoryEntry> entries = std::move(*listed);
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const os::DirectoryEntry& a, const os::DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

std::vector<std::string> FileNames(const std::vector<os::DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) {
    names.push_back(e.name);
  }
  return names;
}

base::ListRef FileRows(const std::vector<os::DirectoryEntry>& entries) {
  std::vector<Value> rows;
  rows.reserve(entries.size());
  for (const os::DirectoryEntry& e : entries) {
    rows.push_back(Row(e));
  }
  return Value::NewList(std::move(rows)).list();
}

int PickFile(const std::vector<os::DirectoryEntry>& entries) {
  return lib::ab::AB_BROWSE(10, 10, 20, 72, FileRows(entries),
                            {"File name", "File len", "File date", "File Time", "File attr"},
                            {lib::ab::RowElement(0), lib::ab::RowElement(1), lib::ab::RowElement(2),
                             lib::ab::RowElement(3), lib::ab::RowElement(4)},
                            {kNameWidth, 10, 10, 9, 4});
}

}  // namespace tavix::app
