/*
 * Checks ParseByteSize against a table of inputs: plain digits, each suffix in either case, and
 * refusals for empty text, a bare suffix, zero, signs, fractions, blanks, extra letters and sizes
 * past 2^62.
 */
#include "rt/base/settings.h"

#include <gtest/gtest.h>

namespace tavix::rt::base {
namespace {

TEST(ParseByteSizeTest, DigitsAndAPowerOf1024) {
  struct Case {
    const char* text;
    std::optional<uint64_t> bytes;
  };
  // The 19-digit 2^62 case passes the length limit and the cap exactly; one more byte fails the
  // cap.
  const Case cases[] = {
      {"4096", 4096},
      {"64M", uint64_t{64} << 20},
      {"64m", uint64_t{64} << 20},
      {"3k", 3072},
      {"2G", uint64_t{2} << 30},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"0", std::nullopt},
      {"0K", std::nullopt},
      {"12MB", std::nullopt},
      {"-5", std::nullopt},
      {"1.5M", std::nullopt},
      {" 64M", std::nullopt},
      {"4611686018427387904", uint64_t{1} << 62},
      {"4611686018427387905", std::nullopt},
      {"4294967297G", std::nullopt},  // past 2^62 once multiplied
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseByteSize(c.text), c.bytes) << "\"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace tavix::rt::base
