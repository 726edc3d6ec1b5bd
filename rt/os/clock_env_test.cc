/*
 * Tests the clock's conversions under a fixed time zone, the monotonic counter and sleeping, and
 * the environment lookups. The test that changes TZ puts it back and calls tzset again before any
 * assertion, so a failing expectation never leaves later tests in the wrong zone.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "rt/os/clock.h"
#include "rt/os/env.h"

namespace tavix::rt::os {
namespace {

TEST(ClockTest, LocalTimeAndFormats) {
  const char* old_tz = getenv("TZ");
  // The value is copied because the string getenv returns may be overwritten by the setenv below.
  std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  // 2023-12-31 23:59:59.987 UTC is 2024-01-01 00:59:59.98 in Rome.
  LocalDateTime t = LocalTimeFromUnixNs(1'704'067'199'987'000'000);
  // Before 1970 too: 1969-12-31 23:00:00 UTC.
  LocalDateTime before = LocalTimeFromUnixNs(-3'600'000'000'000);
  old_tz ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(t.date, (CivilDate{2024, 1, 1}));
  EXPECT_EQ(FormatTimeOfDay(t), "00:59:59");
  EXPECT_EQ(t.centisecond, 98);
  EXPECT_EQ(before.date, (CivilDate{1970, 1, 1}));
  EXPECT_EQ(FormatTimeOfDay(before), "00:00:00");

  LocalDateTime now = Now();
  EXPECT_GE(now.date.year, 2024);
  double secs = SecondsSinceMidnight();
  EXPECT_GE(secs, 0.0);
  EXPECT_LT(secs, 86400.0);
  // SecondsSinceMidnight counts whole hundredths, so the value times 100 must equal its nearest
  // integer.
  EXPECT_DOUBLE_EQ(secs * 100, static_cast<double>(static_cast<int64_t>(secs * 100 + 0.5)));
}

TEST(ClockTest, MonotonicClockAndSleep) {
  int64_t start = MonotonicMs();
  SleepMs(20);
  EXPECT_GE(MonotonicMs() - start, 20);
  SleepMs(-5);  // returns at once
}

TEST(EnvTest, ExactNames) {
  ::setenv("TAVIX_ENV_PROBE", "station 7", 1);
  EXPECT_EQ(GetEnv("TAVIX_ENV_PROBE"), std::optional<std::string>("station 7"));
  EXPECT_EQ(GetEnv("tavix_env_probe"), std::nullopt);
  ::unsetenv("TAVIX_ENV_PROBE");
  EXPECT_EQ(GetEnv("TAVIX_ENV_PROBE"), std::nullopt);
  EXPECT_FALSE(HostName().empty());
  EXPECT_EQ(NodeName(), HostName());
}

}  // namespace
}  // namespace tavix::rt::os
