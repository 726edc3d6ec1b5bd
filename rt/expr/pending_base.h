// TEMPORARY: stands in for rt/base text and date forms until they land on main.
#ifndef TAVIX_RT_EXPR_PENDING_BASE_H_
#define TAVIX_RT_EXPR_PENDING_BASE_H_

#include <string_view>
#include "rt/base/value.h"

namespace tavix::rt::base {

// Bytes compare as unsigned up to the shorter length. Without `exact`, a longer `a` that starts
// with all of `b` is equal ("abc" vs "ab" gives 0), but a longer `b` sorts after ("ab" vs "abc"
// gives -1). With `exact`, trailing blanks beyond the other's length go first, so "ab  " equals
// "ab" and "abc" vs "ab" gives 1.
inline int CompareText(std::string_view a, std::string_view b, bool exact) {
  size_t la = a.size(), lb = b.size();
  if (exact) {
    while (la > lb && a[la - 1] == ' ') --la;
    while (lb > la && b[lb - 1] == ' ') --lb;
  }
  size_t n = la < lb ? la : lb;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (lb > la) return -1;
  if (exact && la > lb) return 1;
  return 0;
}
inline bool TextEquals(std::string_view a, std::string_view b, bool exact) {
  return CompareText(a, b, exact) == 0;
}
inline bool TextEqualsExactly(std::string_view a, std::string_view b) { return a == b; }

// Years outside 0 to 9999 and impossible days give a default Date{}. The count shifts months so
// the year starts in March: January gives a = 1 and mm = 10, March gives a = 0 and mm = 0, which
// leaves the leap day at the end of the counting year.
inline Date MakeDate(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 0 || y > 9999 || m < 1 || m > 12 || d < 1) return Date{};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int dim = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  if (d > dim) return Date{};
  int a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  long j = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  return Date{static_cast<int32_t>(j)};
}

}  // namespace tavix::rt::base

#endif
