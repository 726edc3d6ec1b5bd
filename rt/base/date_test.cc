/*
 * Tests the date functions against fixed day numbers, every day of the calendar, the text forms
 * and the day and month names. Settings are reset around each test, so a test starts from the
 * defaults (mm/dd/yy, epoch 1900, as the expected texts show) unless it calls ProgramSettings or
 * changes settings itself.
 */
#include "rt/base/date.h"

#include <gtest/gtest.h>

#include "rt/base/settings.h"

namespace tavix::rt::base {
namespace {

class DateTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }
  // The program's own start-up: "dd-mm-yy", then century on, epoch 1930.
  static void ProgramSettings() {
    // The format is set before century because turning century on afterwards widens the year to
    // four letters, which date_format() then reads back as "DD-MM-YYYY".
    settings().SetDateFormat("dd-mm-yy");
    settings().SetCentury(true);
    settings().epoch = 1930;
  }
};

TEST_F(DateTest, DayNumbersOfKnownDates) {
  EXPECT_EQ(MakeDate(1900, 1, 1).jdn, 2415021);
  EXPECT_EQ(MakeDate(2024, 3, 5).jdn, 2460375);
  EXPECT_EQ(MakeDate(1, 1, 1).jdn, 1721426);
  EXPECT_EQ(MakeDate(0, 1, 1).jdn, kFirstDayNumber);
  EXPECT_EQ(MakeDate(9999, 12, 31).jdn, kLastDayNumber);
  // The proleptic calendar has no ten-day gap: October 4 and 15 of 1582 are 11 day numbers apart,
  // as in any other month.
  EXPECT_EQ(MakeDate(1582, 10, 15).jdn - MakeDate(1582, 10, 4).jdn, 11);  // no 1582 gap
}

TEST_F(DateTest, InvalidDatesAreEmpty) {
  const int bad[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 13, 1}, {2024, 0, 1},
                        {2024, 4, 31}, {2024, 1, 0},  {10000, 1, 1}, {-1, 12, 31}};
  for (const auto& b : bad) {
    EXPECT_TRUE(MakeDate(b[0], b[1], b[2]).empty()) << b[0] << "-" << b[1] << "-" << b[2];
  }
  EXPECT_FALSE(MakeDate(2000, 2, 29).empty());
  EXPECT_FALSE(MakeDate(0, 2, 29).empty());  // year 0 is a leap year
}

TEST_F(DateTest, EveryDayOfTheCalendarRoundTrips) {
  // These start values let 0000-01-01, the first day walked, pass as day pd + 1 of month 1.
  int py = 0, pm = 1, pd = 0;
  for (int32_t j = kFirstDayNumber; j <= kLastDayNumber; ++j) {
    int y, m, d;
    SplitDate(Date{j}, &y, &m, &d);
    ASSERT_EQ(MakeDate(y, m, d).jdn, j);
    // Consecutive days: the next day of the month, or day 1 of the next month.
    ASSERT_TRUE((y == py && m == pm && d == pd + 1) || (d == 1 && (m == pm + 1 || m == 1))) << j;
    py = y, pm = m, pd = d;
  }
  int y, m, d;
  // Just outside either end of the calendar, SplitDate gives all three parts 0, so their sum is 0.
  SplitDate(Date{kFirstDayNumber - 1}, &y, &m, &d);
  EXPECT_EQ(y + m + d, 0);
  SplitDate(Date{kLastDayNumber + 1}, &y, &m, &d);
  EXPECT_EQ(y + m + d, 0);
}

TEST_F(DateTest, DtosAndStod) {
  EXPECT_EQ(DTOS(MakeDate(2024, 3, 5)), "20240305");
  EXPECT_EQ(DTOS(MakeDate(1, 1, 1)), "00010101");
  EXPECT_EQ(DTOS(Date{}), "        ");
  // Day number 7 is not 0, so it is not the empty date, but it lies below kFirstDayNumber.
  EXPECT_EQ(DTOS(Date{7}), "00000000");  // CTOD("") + 7: not empty, before year 0
  EXPECT_EQ(STOD("20240305"), MakeDate(2024, 3, 5));
  EXPECT_EQ(STOD("00000101").jdn, kFirstDayNumber);
  const char* bad[] = {"2024030",  "202403051", "20231301", "20230229", "19000229",
                       "2024 305", "        ",  "00000000", "",         "2024-3-5"};
  for (const char* b : bad) {
    EXPECT_TRUE(STOD(b).empty()) << '"' << b << '"';
  }
}

TEST_F(DateTest, DtocFollowsFormatAndCentury) {
  const Date d = MakeDate(2024, 3, 5);
  EXPECT_EQ(DTOC(d), "03/05/24");
  EXPECT_EQ(DTOC(Date{}), "  /  /  ");
  EXPECT_EQ(DTOC(Date{7}), "00/00/00");
  ProgramSettings();
  EXPECT_EQ(settings().date_format(), "DD-MM-YYYY");
  EXPECT_EQ(DTOC(d), "05-03-2024");
  EXPECT_EQ(DTOC(Date{}), "  -  -    ");
  settings().SetCentury(false);
  EXPECT_EQ(DTOC(d), "05-03-24");
  settings().SetDateFormat("yyyy.mm.dd");
  EXPECT_TRUE(settings().century());
  EXPECT_EQ(DTOC(d), "2024.03.05");
  // Runs of 1, 1 and 3 letters take the last 1, 1 and 3 digits, giving 5, 3 and 024.
  EXPECT_EQ(FormatDate(d, "d/m/yyy"), "5/3/024");
  // Only the first 10 characters, "dd/mm/yyyy", count, so " hh" is dropped.
  EXPECT_EQ(FormatDate(d, "dd/mm/yyyy hh"), "05/03/2024");  // 10 characters at most
}

TEST_F(DateTest, CtodUnderProgramSettings) {
  ProgramSettings();
  struct Case {
    const char* text;
    Date want;
  };
  // With epoch 1930 a two-digit year lands in 1930-2029, so 29 gives 2029 and 30 gives 1930, and a
  // missing year (0) gives 2000. "0024" is still 24 and follows the same rule, while 124 is kept
  // as it stands. "050324" has no separator, so it forms a single field and no valid date.
  const Case cases[] = {
      {"5-3-24", MakeDate(2024, 3, 5)},
      {"05/03/24", MakeDate(2024, 3, 5)},
      {"050324", Date{}},
      {"31-02-2024", Date{}},
      {"5-3-29", MakeDate(2029, 3, 5)},
      {"5-3-30", MakeDate(1930, 3, 5)},
      {"5-3-99", MakeDate(1999, 3, 5)},
      {"5-3", MakeDate(2000, 3, 5)},
      {"5-3-0024", MakeDate(2024, 3, 5)},
      {"5-3-124", MakeDate(124, 3, 5)},
      {" x5..3//2024", MakeDate(2024, 3, 5)},
      {"5-3-24 and 99", MakeDate(2024, 3, 5)},
      {"", Date{}},
      {"  -  -    ", Date{}},
      {"99999999999-1-2024", Date{}},
      {"05-03-2024", MakeDate(2024, 3, 5)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CTOD(c.text).jdn, c.want.jdn) << '"' << c.text << '"';
  }
  // The same with the format set directly in lower case.
  settings().SetDateFormat("dd-mm-yyyy");
  for (const auto& c : cases) {
    EXPECT_EQ(CTOD(c.text).jdn, c.want.jdn) << '"' << c.text << '"';
  }
  // The lower-case "yyyy" format also prints the four-digit year.
  EXPECT_EQ(DTOC(MakeDate(2024, 3, 5)), "05-03-2024");
}

TEST_F(DateTest, CtodFieldOrderAndEpochFollowTheSettings) {
  // Under the defaults the fields run month/day/year, and 24 lands in 1900-1999.
  EXPECT_EQ(CTOD("03/05/24"), MakeDate(1924, 3, 5));  // mm/dd/yy, epoch 1900
  settings().SetDateFormat("yyyy/mm/dd");
  EXPECT_EQ(CTOD("2024/03/05"), MakeDate(2024, 3, 5));
  // Epoch 1950 puts 24 in 2024 and 50 in 1950.
  EXPECT_EQ(ParseDate("5.3.24", "dd.mm.yy", 1950), MakeDate(2024, 3, 5));
  EXPECT_EQ(ParseDate("5.3.50", "dd.mm.yy", 1950), MakeDate(1950, 3, 5));
}

TEST_F(DateTest, DayAndMonthNames) {
  const Date d = MakeDate(2024, 3, 5);
  // 2024-03-05 is a Tuesday, which is day 3 when Sunday counts as 1.
  EXPECT_EQ(DOW(d), 3);
  EXPECT_EQ(CDOW(d), "Tuesday");
  EXPECT_EQ(CMONTH(d), "March");
  EXPECT_EQ(DOW(MakeDate(1900, 1, 1)), 2);
  EXPECT_EQ(CDOW(MakeDate(2024, 3, 9)), "Saturday");
  EXPECT_EQ(CDOW(MakeDate(2024, 3, 10)), "Sunday");
  EXPECT_EQ(CMONTH(MakeDate(2024, 12, 31)), "December");
  EXPECT_EQ(DOW(Date{}), 0);
  EXPECT_EQ(CDOW(Date{}), "");
  EXPECT_EQ(CMONTH(Date{}), "");
  // Packs the parts as yyyymmdd so that one comparison checks all three.
  EXPECT_EQ(YEAR(d) * 10000 + MONTH(d) * 100 + DAY(d), 20240305);
  EXPECT_EQ(YEAR(Date{}) + MONTH(Date{}) + DAY(Date{}), 0);
}

}  // namespace
}  // namespace tavix::rt::base
