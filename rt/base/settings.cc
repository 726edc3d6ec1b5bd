#include "rt/base/settings.h"

#include <cctype>
#include <utility>

namespace tavix::rt::base {

namespace {

// Position and length of the first run of 'y'/'Y' in a date format.
std::pair<size_t, size_t> YearRun(const std::string& f) {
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
  century_ = pos != std::string::npos && len >= 4;
  return std::exchange(date_format_, std::move(format));
}

bool Settings::SetCentury(bool on) {
  bool previous = century_;
  century_ = on;
  auto [pos, len] = YearRun(date_format_);
  std::string f = date_format_;
  if (pos != std::string::npos) {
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

void ResetSettings() { settings() = Settings(); }

}  // namespace tavix::rt::base
