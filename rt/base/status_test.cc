// The error-propagation macros: the value goes on, the first failure comes back unchanged.
#include "rt/base/status.h"

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tavix::rt::base {
namespace {

int evaluations = 0;

Result<int> Digit(char c) {
  ++evaluations;
  if (c < '0' || c > '9') {
    return Status::Corrupt("T.DBF", std::string("not a digit: ") + c, 7);
  }
  return c - '0';
}

// Into a Result of another type, a declaration and a move-only value.
Result<std::unique_ptr<int>> TwoDigits(std::string_view s) {
  TAVIX_ASSIGN_OR_RETURN(const int tens, Digit(s[0]));
  TAVIX_ASSIGN_OR_RETURN(auto units, Result<std::unique_ptr<int>>(std::make_unique<int>(0)));
  TAVIX_ASSIGN_OR_RETURN(*units, Digit(s[1]));
  *units += tens * 10;
  return units;
}

// Into a Status, assigning an existing variable.
Status SumInto(std::string_view s, int& sum) {
  for (char c : s) {
    int d = 0;
    TAVIX_ASSIGN_OR_RETURN(d, Digit(c));
    sum += d;
  }
  return Status::Ok();
}

TEST(AssignOrReturn, PassesValuesOnAndReturnsTheFirstFailureOnce) {
  evaluations = 0;
  auto both = TwoDigits("42");
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(**both, 42);
  EXPECT_EQ(evaluations, 2);

  evaluations = 0;
  auto bad = TwoDigits("x2");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.status().kind(), ErrorKind::kCorrupt);
  EXPECT_EQ(bad.status().message(), "not a digit: x");
  EXPECT_EQ(bad.status().offset(), 7u);
  EXPECT_EQ(evaluations, 1);  // nothing after the failure ran

  int sum = 0;
  EXPECT_TRUE(SumInto("123", sum).ok());
  EXPECT_EQ(sum, 6);
  const Status st = SumInto("4y5", sum);
  EXPECT_EQ(st.message(), "not a digit: y");
  EXPECT_EQ(st.file(), "T.DBF");
  EXPECT_EQ(sum, 10);  // the digit before the failure was added, the one after was not
}

}  // namespace
}  // namespace tavix::rt::base
