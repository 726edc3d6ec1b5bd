// The clock: today's date and time of day in local time, a monotonic millisecond counter
// for waits and time-outs, and sleeping.
#ifndef TAVIX_RT_OS_CLOCK_H_
#define TAVIX_RT_OS_CLOCK_H_

#include <cstdint>
#include <string>

namespace tavix::rt::os {

struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// A local date and time of day, to the hundredth of a second.
struct LocalDateTime {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int centisecond = 0;
};

// Now, in local time.
LocalDateTime Now();
CivilDate Today();
// Seconds since local midnight, with hundredths (SECONDS): 0.00 .. 86399.99.
double SecondsSinceMidnight();
// "hh:mm:ss", two digits each.
std::string FormatTimeOfDay(const LocalDateTime& t);

// The local date and time of an instant given in nanoseconds since 1970-01-01 00:00 UTC.
LocalDateTime LocalTimeFromUnixNs(int64_t unix_ns);
// Now, in nanoseconds since 1970-01-01 00:00 UTC.
int64_t UnixNowNs();

// Milliseconds from an arbitrary start; never goes back.
int64_t MonotonicMs();
// Sleeps at least `ms` milliseconds (nothing for ms <= 0).
void SleepMs(int64_t ms);

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_CLOCK_H_
