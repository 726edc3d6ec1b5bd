/*
 * Holds the process-wide Settings in one function-local static and keeps the date format and the
 * century flag in step through two setters. SetDateFormat derives century from the format;
 * SetCentury rewrites the format to fit the flag. It also parses byte sizes written with an
 * optional K, M or G.
 */
#include "rt/base/settings.h"

#include <cctype>
#include <utility>

namespace tavix::rt::base {

namespace {

// Position and length of the first run of 'y'/'Y' in a date format.
std::pair<size_t, size_t> YearRun(const std::string& f) {
  // Only the first run counts: in "yy/mm/yyyy" the run found is the leading "yy".
  size_t start = std::string::npos;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == 'y' || f[i] == 'Y') {
      start = i;
      break;
    }
  }
  if (start == std::string::npos) {
    return {std::string::npos, 0};
  }
  size_t end = start;
  while (end < f.size() && (f[end] == 'y' || f[end] == 'Y')) {
    ++end;
  }
  return {start, end - start};
}

}  // namespace

std::string Settings::SetDateFormat(std::string format) {
  auto [pos, len] = YearRun(format);
  // No year letters, or a run shorter than four, turns century off: "dd.mm.yy" gives false,
  // "YYYY-MM-DD" true.
  century_ = pos != std::string::npos && len >= 4;
  return std::exchange(date_format_, std::move(format));
}

bool Settings::SetCentury(bool on) {
  bool previous = century_;
  century_ = on;
  auto [pos, len] = YearRun(date_format_);
  std::string f = date_format_;
  if (pos != std::string::npos) {
    // Only the first run is rewritten; a format without year letters is only upper-cased.
    f.replace(pos, len, on ? "YYYY" : "YY");
  }
  for (char& c : f) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  date_format_ = std::move(f);
  return previous;
}

Settings& settings() {
  static Settings s;
  return s;
}

// Assigns a new Settings into the existing object, so references already taken from settings()
// stay valid and see the defaults.
void ResetSettings() { settings() = Settings(); }

std::optional<uint64_t> ParseByteSize(std::string_view text) {
  int shift = 0;
  if (!text.empty()) {
    switch (std::toupper(static_cast<unsigned char>(text.back()))) {
      case 'K':
        shift = 10;
        break;
      case 'M':
        shift = 20;
        break;
      case 'G':
        shift = 30;
        break;
      default:
        break;
    }
  }
  if (shift != 0) {
    text.remove_suffix(1);
  }
  // At most 19 digits keeps n below 10^19, inside uint64_t, so the loop cannot overflow.
  if (text.empty() || text.size() > 19) {
    return std::nullopt;
  }
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  // n at most 2^(62 - shift) keeps n << shift at most 2^62; "4294967297G" is over 2^32 and is
  // refused.
  if (n == 0 || n > (uint64_t{1} << (62 - shift))) {
    return std::nullopt;
  }
  return n << shift;
}

}  // namespace tavix::rt::base
