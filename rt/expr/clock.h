// The wall clock as the date and time functions need it (local time).
#ifndef TAVIX_RT_EXPR_CLOCK_H_
#define TAVIX_RT_EXPR_CLOCK_H_

namespace tavix::rt::expr::internal {

struct LocalTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  double seconds_of_day = 0;  // with fractions
};

LocalTime Now();

}  // namespace tavix::rt::expr::internal

#endif  // TAVIX_RT_EXPR_CLOCK_H_
