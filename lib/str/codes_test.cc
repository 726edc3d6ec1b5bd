/*
 * Tests the code-string conversions and the format check. The fixture records every frame drawn
 * while the program waits for a key, so AlertShown can tell whether the format alert appeared; the
 * tests that expect an alert queue Enter first so that the alert's wait ends.
 */
#include "lib/str/codes.h"

#include <string>

#include <gtest/gtest.h>

#include "lib/win/screen_testutil.h"
#include "rt/term/keys.h"

namespace tavix::lib::str {
namespace {

namespace key = rt::term::key;

class CodesTest : public testutil::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    rec_ = &RecordWaits();
  }
  // True when an alert with the format message was shown.
  bool AlertShown() const {
    // Searches every recorded frame, because the alert may not be the last one drawn.
    for (const auto& frame : rec_->frames) {
      if (frame.Find("Non e' in formato corretto per ascii2chr") >= 0) {
        return true;
      }
    }
    return false;
  }
  testutil::WaitRecorder* rec_ = nullptr;
};

TEST_F(CodesTest, Chr2ascii) {
  EXPECT_EQ(CHR2ASCII("AB"), "065066");
  EXPECT_EQ(CHR2ASCII(""), "");
  EXPECT_EQ(CHR2ASCII(std::string("\x1B"
                                  "E\x00\xFF",
                                  4)),
            "027069000255");
}

TEST_F(CodesTest, Ascii2chrAndTheFormatCheck) {
  struct Case {
    std::string codes;
    std::string chars;
    bool well_formed;
  };
  // Out-of-range groups such as "256", "300" and "-01" still convert (modulo 256) but fail
  // ISASCIFORMAT; "027   069" drops its blank middle group.
  const Case cases[] = {
      {"027   069",
       "\x1B"
       "E",
       true},
      {"", "", true},
      {"065066", "AB", true},
      {"   ", "", true},
      {"255", "\xFF", true},
      {"256", std::string(1, '\0'), false},  // read modulo 256 by ASCII2CHR
      {"300", std::string(1, '\x2C'), false},
      {"-01", "\xFF", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ASCII2CHR(c.codes), c.chars) << c.codes;
    EXPECT_EQ(ISASCIFORMAT(c.codes), c.well_formed) << c.codes;
  }
  // Every case above has a length that is a multiple of three, so neither function may show the
  // alert.
  EXPECT_FALSE(AlertShown());
}

TEST_F(CodesTest, ABadLengthShowsTheAlert) {
  term_->FeedKey(key::kEnter);
  EXPECT_EQ(ASCII2CHR("02706"), "");
  EXPECT_TRUE(AlertShown());
  // Clearing the frames makes the second check see only the alert raised by ISASCIFORMAT.
  rec_->frames.clear();
  term_->FeedKey(key::kEnter);
  EXPECT_FALSE(ISASCIFORMAT("12"));
  EXPECT_TRUE(AlertShown());
}

}  // namespace
}  // namespace tavix::lib::str
