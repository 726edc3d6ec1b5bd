// Day numbers and their text forms. The conversions are the classic integer formulas for the
// proleptic Gregorian calendar (Fliegel and Van Flandern one way, Richards the other).
#include "rt/base/date.h"

#include <algorithm>

#include "rt/base/settings.h"

namespace tavix::rt::base {

namespace {

constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

// 1900 is not a leap year and 2000 is; year 0 counts as one.
bool IsLeap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDateLetter(char c) {
  c = Lower(c);
  return c == 'd' || c == 'm' || c == 'y';
}

// Appends the last `k` digits of `v`, zero-filled.
void AppendDigits(int v, size_t k, std::string& out) {
  const size_t start = out.size();
  out.append(k, '0');
  // Stops when v reaches 0, leaving the zero fill in front: 2024 with k = 2 gives "24", 7 with k =
  // 3 gives "007".
  for (size_t i = 0; i < k && v > 0; ++i, v /= 10) {
    out[start + k - 1 - i] = static_cast<char>('0' + v % 10);
  }
}

}  // namespace

Date MakeDate(int y, int m, int d) {
  // The month is checked before DaysInMonth indexes its table; 30 February or year 10000 gives the
  // empty Date.
  if (y < 0 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) {
    return Date{};
  }
  // Counting the year from March puts the leap day last: for 2000-01-01, a = 1, yy = 6799, mm =
  // 10, and the sum is 2451545.
  const int a = (14 - m) / 12;
  const int yy = y + 4800 - a;
  const int mm = m + 12 * a - 3;
  return Date{d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045};
}

void SplitDate(Date date, int* y, int* m, int* d) {
  // A number outside the range splits into zeros, so YEAR, MONTH and DAY give 0 and CMONTH gives
  // "".
  if (date.jdn < kFirstDayNumber || date.jdn > kLastDayNumber) {
    *y = *m = *d = 0;
    return;
  }
  // Inverse of MakeDate: 2451545 gives b = 67, c = 36465, e4 = 99, e = 306, mm = 10, hence day 1,
  // month 1, year 2000.
  const int a = date.jdn + 32044;
  const int b = (4 * a + 3) / 146097;
  const int c = a - 146097 * b / 4;
  const int e4 = (4 * c + 3) / 1461;
  const int e = c - 1461 * e4 / 4;
  const int mm = (5 * e + 2) / 153;
  *d = e - (153 * mm + 2) / 5 + 1;
  *m = mm + 3 - 12 * (mm / 10);
  *y = 100 * b + e4 - 4800 + mm / 10;
}

int YEAR(Date date) {
  int y, m, d;
  SplitDate(date, &y, &m, &d);
  return y;
}

int MONTH(Date date) {
  int y, m, d;
  SplitDate(date, &y, &m, &d);
  return m;
}

int DAY(Date date) {
  int y, m, d;
  SplitDate(date, &y, &m, &d);
  return d;
}

std::string DTOS(Date date) {
  if (date.empty()) {
    return std::string(8, ' ');
  }
  int y, m, d;
  SplitDate(date, &y, &m, &d);
  std::string out;
  out.reserve(8);
  AppendDigits(y, 4, out);
  AppendDigits(m, 2, out);
  AppendDigits(d, 2, out);
  return out;
}

Date STOD(std::string_view text) {
  // Only eight digits are read; "20230229" passes here and MakeDate rejects it.
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), IsDigit)) {
    return Date{};
  }
  auto num = [&](size_t pos, size_t len) {
    int v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  return MakeDate(num(0, 4), num(4, 2), num(6, 2));
}

std::string FormatDate(Date date, std::string_view format) {
  // Each format character yields one output character, so the result is at most ten long.
  format = format.substr(0, 10);
  int y, m, d;
  SplitDate(date, &y, &m, &d);
  std::string out;
  out.reserve(format.size());
  for (size_t i = 0; i < format.size();) {
    const char c = Lower(format[i]);
    if (!IsDateLetter(c)) {
      out.push_back(format[i++]);
      continue;
    }
    size_t k = 0;
    // A run of one letter in either case, as "yyyy" or "dD", is one field whose length sets the
    // digit count.
    while (i + k < format.size() && Lower(format[i + k]) == c) {
      ++k;
    }
    i += k;
    if (date.empty()) {
      out.append(k, ' ');
    } else {
      AppendDigits(c == 'd' ? d : c == 'm' ? m : y, k, out);
    }
  }
  return out;
}

std::string DTOC(Date date) { return FormatDate(date, settings().date_format()); }

Date ParseDate(std::string_view text, std::string_view format, int epoch) {
  // Field order: the letters by their first position in the format.
  struct Slot {
    char letter;
    size_t pos;
  };
  // A letter the format lacks keeps npos and sorts last, so the text field it gets is never used.
  Slot slots[3] = {{'d', format.npos}, {'m', format.npos}, {'y', format.npos}};
  for (size_t i = 0; i < format.size(); ++i) {
    for (Slot& s : slots) {
      if (Lower(format[i]) == s.letter && s.pos == format.npos) {
        s.pos = i;
      }
    }
  }
  std::stable_sort(std::begin(slots), std::end(slots),
                   [](const Slot& a, const Slot& b) { return a.pos < b.pos; });
  int fields[3] = {0, 0, 0};
  size_t i = 0;
  // Leading non-digits are skipped, then each run of non-digits, however long, ends one field.
  while (i < text.size() && !IsDigit(text[i])) {
    ++i;
  }
  for (int f = 0; f < 3 && i < text.size();) {
    if (IsDigit(text[i])) {
      // The cap keeps a long digit run from overflowing int; MakeDate rejects the result.
      fields[f] = std::min(fields[f] * 10 + (text[i] - '0'), 1000000);
      ++i;
      continue;
    }
    while (i < text.size() && !IsDigit(text[i])) {
      ++i;
    }
    ++f;
  }
  int parts[3] = {0, 0, 0};  // d, m, y
  for (int f = 0; f < 3; ++f) {
    if (slots[f].pos != format.npos) {
      parts[slots[f].letter == 'd' ? 0 : slots[f].letter == 'm' ? 1 : 2] = fields[f];
    }
  }
  int year = parts[2];
  if (year < 100) {
    // Years below 100 fall in the hundred years from epoch: with epoch 1950, 49 becomes 2049 and
    // 50 becomes 1950.
    year += (epoch / 100 + (year < epoch % 100 ? 1 : 0)) * 100;
  }
  return MakeDate(year, parts[1], parts[0]);
}

Date CTOD(std::string_view text) {
  return ParseDate(text, settings().date_format(), settings().epoch);
}

int DOW(Date date) {
  if (date.empty()) {
    return 0;
  }
  // Gives 1 for Sunday to 7 for Saturday: 2451545 (2000-01-01) gives 2451546 % 7 + 1 = 7; the + 7
  // keeps negative numbers in range.
  return ((date.jdn + 1) % 7 + 7) % 7 + 1;
}

std::string CDOW(Date date) { return date.empty() ? "" : kDayNames[DOW(date) - 1]; }

std::string CMONTH(Date date) {
  int m = MONTH(date);
  return m == 0 ? "" : kMonthNames[m - 1];
}

}  // namespace tavix::rt::base
