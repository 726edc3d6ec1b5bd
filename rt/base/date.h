// Dates: the day number (Julian Day Number of the proleptic Gregorian calendar, 0 = the
// empty date), its parts, and its text forms (DTOS for storage and keys, DTOC/CTOD under the
// date format, century and epoch settings). Pure functions; DTOC and CTOD read settings().
#ifndef TAVIX_RT_BASE_DATE_H_
#define TAVIX_RT_BASE_DATE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "rt/base/value.h"

namespace tavix::rt::base {

// Day numbers of the first and last date the calendar covers (0000-01-01, 9999-12-31).
inline constexpr int32_t kFirstDayNumber = 1721060;
inline constexpr int32_t kLastDayNumber = 5373484;

// The date y-m-d; the empty date when it does not exist (year outside 0-9999, month outside
// 1-12, day outside the month).
Date MakeDate(int y, int m, int d);

// The parts of a date; all three 0 for the empty date and for day numbers outside the
// calendar (a date moved before year 0 or past year 9999 by arithmetic).
void SplitDate(Date date, int* y, int* m, int* d);

// YEAR, MONTH, DAY: 0 for the empty date.
int YEAR(Date date);
int MONTH(Date date);
int DAY(Date date);

// "yyyymmdd"; 8 blanks for the empty date, "00000000" outside the calendar.
std::string DTOS(Date date);

// The date of a "yyyymmdd" text; the empty date for any text that is not 8 digits forming a
// valid date.
Date STOD(std::string_view text);

// The date in `format`: each run of d, m or y letters (any case) takes the last digits of
// the day, month or year, as many as the run is long (zero-filled); other characters are
// copied; the format counts up to its first 10 characters. The empty date gives the format
// with its letters blanked; a date outside the calendar shows zeros.
std::string FormatDate(Date date, std::string_view format);

// DTOC: FormatDate with the current date format.
std::string DTOC(Date date);

// The date a text denotes under `format` and `epoch`: fields are taken in the order of the
// first d, m and y of the format; leading non-digits are skipped, digits build the current
// field, a run of non-digits moves to the next, and text after the third field is ignored.
// A year below 100 lands in the hundred years starting at `epoch`. Invalid dates give the
// empty date.
Date ParseDate(std::string_view text, std::string_view format, int epoch);

// CTOD: ParseDate with the current date format and epoch.
Date CTOD(std::string_view text);

// DOW: 1 = Sunday ... 7 = Saturday, 0 for the empty date.
int DOW(Date date);
// "Sunday" ... "Saturday"; "" for the empty date.
std::string CDOW(Date date);
// "January" ... "December"; "" for the empty date and dates outside the calendar.
std::string CMONTH(Date date);

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_DATE_H_
