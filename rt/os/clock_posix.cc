// Local time through the C library, the monotonic clock, sleeping.
#include <time.h>

#include <cerrno>
#include <cstdio>

#include "rt/os/clock.h"

namespace tavix::rt::os {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

// localtime_r applies the zone set through TZ and tzset; tm_year counts from 1900 and tm_mon from
// 0, hence the corrections below.
LocalDateTime FromTimespec(struct timespec ts) {
  struct tm tm {};
  time_t secs = ts.tv_sec;
  ::localtime_r(&secs, &tm);
  LocalDateTime t;
  t.date = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
  // Truncates to hundredths: 987,000,000 ns gives 98, not 99.
  t.centisecond = static_cast<int>(ts.tv_nsec / 10'000'000);
  return t;
}

}  // namespace

LocalDateTime Now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return FromTimespec(ts);
}

CivilDate Today() { return Now().date; }

double SecondsSinceMidnight() {
  LocalDateTime t = Now();
  // For 13:45:07.25 this is ((13*60+45)*60+7)*100+25 = 4,950,725 hundredths, that is 49507.25
  // seconds.
  int hundredths = ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.centisecond;
  return hundredths / 100.0;
}

std::string FormatTimeOfDay(const LocalDateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

LocalDateTime LocalTimeFromUnixNs(int64_t unix_ns) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(unix_ns / kNsPerSecond);
  // Division truncates toward zero, so a negative instant leaves a negative remainder, which is
  // borrowed from the seconds: -1,500,000,000 ns gives -1 s and -500,000,000, corrected to -2 s
  // and 500,000,000.
  ts.tv_nsec = static_cast<long>(unix_ns % kNsPerSecond);
  if (ts.tv_nsec < 0) {
    ts.tv_sec -= 1;
    ts.tv_nsec += kNsPerSecond;
  }
  return FromTimespec(ts);
}

int64_t UnixNowNs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

int64_t MonotonicMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void SleepMs(int64_t ms) {
  if (ms <= 0) {
    return;
  }
  struct timespec req;
  req.tv_sec = static_cast<time_t>(ms / 1000);
  req.tv_nsec = static_cast<long>((ms % 1000) * 1'000'000);
  // When a signal interrupts nanosleep, it writes the time still left into req, so the loop
  // resumes with only the remainder.
  while (::nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

}  // namespace tavix::rt::os
