/*
 * Reads the system clock once and splits it into local calendar fields, plus the time of day in
 * seconds with a microsecond fraction.
 */
#include "rt/expr/clock.h"

#include <chrono>
#include <ctime>

namespace tavix::rt::expr::internal {

LocalTime Now() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The sub-second part comes from the same reading as the calendar fields, so the two always
  // agree.
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch())
                    .count() %
                1000000;
  LocalTime r;
  r.year = tm.tm_year + 1900;
  r.month = tm.tm_mon + 1;
  r.day = tm.tm_mday;
  r.hour = tm.tm_hour;
  r.minute = tm.tm_min;
  r.second = tm.tm_sec;
  // For example, 13:05:07 with 250000 microseconds gives 46800 + 300 + 7 + 0.25 = 47107.25.
  r.seconds_of_day = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + micros / 1e6;
  return r;
}

}  // namespace tavix::rt::expr::internal
