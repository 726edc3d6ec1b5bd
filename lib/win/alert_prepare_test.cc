#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/win/alert.h"
#include "lib/win/alert_internal.h"
#include "rt/base/value.h"

namespace tavix::lib::win {
namespace {

namespace base = rt::base;
using internal::AlertRequest;

TEST(AlertPrepare, MycolorhighKeepsAPairWithASlash) {
  struct Case {
    std::string colour;
    std::string high;
  };
  const Case cases[] = {
      {"W/R,R/W", "W/R"},   {"W", "N/W+"},       {"GR+/B", "GR+/B"},
      {" W/B ,N/W", "W/B"}, {"BG,W/N", "N/BG+"}, {"", "N/+"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MYCOLORHIGH(c.colour), c.high) << c.colour;
  }
}

TEST(AlertPrepare, AlertMessageButtonsAndColours) {
  base::HashRef hash = std::make_shared<base::Hash>();
  // Messages that are not text give no box.
  for (const base::Value& m :
       {base::Value(), base::Value::Int(3), base::Value::NewList({"a"}), base::Value(hash)}) {
    EXPECT_EQ(internal::PrepareAlert(m, {}, {}), std::nullopt);
  }
  EXPECT_EQ(internal::PrepareAlert("ALLARME;Ricostruzione ciclica indici", {}, {}),
            (AlertRequest{"ALLARME\nRicostruzione ciclica indici", {"Ok"}, "W+/R", "W+/B"}));
  EXPECT_EQ(internal::PrepareAlert("Conferma ZAP FILE", {"No", "Si"}, ""),
            (AlertRequest{"Conferma ZAP FILE", {"No", "Si"}, "W+/R", "W+/B"}));
  EXPECT_EQ(internal::PrepareAlert("x;", {"", base::Value::Int(1), "   ", "Si", base::Value()},
                                   "W/R,R/W"),
            (AlertRequest{"x\n", {"Si"}, "W/R,R/W", "W/R"}));
  EXPECT_EQ(internal::PrepareAlert("x", {"", base::Value::Int(1)}, "W"),
            (AlertRequest{"x", {"Ok"}, "W", "N/W+"}));
  EXPECT_EQ(internal::PrepareAlert(base::Memo{"m;n"}, {base::Memo{"Va"}}, {}),
            (AlertRequest{"m\nn", {"Va"}, "W+/R", "W+/B"}));
}

TEST(AlertPrepare, HbAlertMessagesOfAnyType) {
  struct Case {
    base::Value message;
    std::string text;
  };
  const std::vector<Case> cases = {
      {base::Value::NewList({base::Value::Int(1), "x"}), "         1\nx"},
      {base::Value::NewList({true, base::Value::NewList()}), ".t.\n<array[0]>"},
      {base::Value::NewList(), ""},
      {"a;b", "a\nb"},
      {base::Value::Int(42), "        42"},
      {true, ".T."},
      {base::Value(), "NIL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(internal::PrepareHbAlert(c.message, {}, {}).text, c.text) << c.text;
  }
  AlertRequest r = internal::PrepareHbAlert("m", {"", "  ", base::Value::Int(1), "Ok"}, "W");
  EXPECT_EQ(r.buttons, (std::vector<std::string>{"  ", "Ok"}));  // blanks stay
  EXPECT_EQ(r.high_colour, "N/W+");
  EXPECT_EQ(internal::PrepareHbAlert("m", {""}, {}).buttons, std::vector<std::string>{"Ok"});
}

}  // namespace
}  // namespace tavix::lib::win
