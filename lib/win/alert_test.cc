#include "lib/win/alert.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/win/output.h"
#include "lib/win/screen_testutil.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"

namespace tavix::lib::win {
namespace {

namespace base = rt::base;
namespace term = rt::term;
namespace key = term::key;

class AlertTest : public testutil::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    rec_ = &RecordWaits();
  }
  // The frame the operator saw while the last box waited for its first key.
  const testutil::WaitRecorder::Frame& BoxFrame() const { return rec_->frames.back(); }

  testutil::WaitRecorder* rec_ = nullptr;
};

TEST_F(AlertTest, AMessageThatIsNotTextShowsNothing) {
  base::HashRef hash = std::make_shared<base::Hash>();
  FillPattern();
  std::vector<term::Cell> before = Shown();
  term_->FeedKey(key::kEnter);
  for (const base::Value& m : {base::Value(), base::Value::Int(1), base::Value::NewList({"a"}),
                               base::Value(hash), base::Value(true)}) {
    EXPECT_EQ(ALERT(m, {"Si"}), 0);
  }
  EXPECT_EQ(Differences(Shown(), before), 0);
  EXPECT_EQ(term_->pending_input(), 1u);  // no key was read
  EXPECT_TRUE(rec_->frames.empty());
}

TEST_F(AlertTest, LinesAndTheDefaultButton) {
  FillPattern();
  std::vector<term::Cell> before = Shown();
  term::SETPOS(7, 9);
  term::SETCURSOR(2);
  for (auto [k, result] : std::vector<std::pair<int, int>>{{key::kEnter, 1}, {key::kEsc, 0}}) {
    term_->FeedKey(k);
    EXPECT_EQ(ALERT("ALLARME;Ricostruzione ciclica indici"), result);
    EXPECT_EQ(Differences(Shown(), before), 0);
    EXPECT_EQ(term::ROW(), 7);
    EXPECT_EQ(term::COL(), 9);
    EXPECT_EQ(term::SETCURSOR(), 2);
  }
  const auto& f = BoxFrame();
  int row = f.Find("ALLARME");
  ASSERT_GT(row, 0);
  EXPECT_NE(f.rows[row + 1].find("Ricostruzione ciclica indici"), std::string::npos);
  int buttons = f.Find(" Ok ");
  EXPECT_EQ(buttons, row + 3);
  int col = f.Column(buttons, " Ok ");
  EXPECT_EQ(f.Attr(row, f.Column(row, "ALLARME")), 0x4F);  // W+/R
  EXPECT_EQ(f.Attr(buttons, col + 1), 0x1F);               // W+/B
}

TEST_F(AlertTest, NoAndSi) {
  struct Case {
    std::vector<int> keys;
    int result;
  };
  const std::vector<Case> cases = {
      {{key::kEnter}, 1},
      {{key::kRight, key::kEnter}, 2},
      {{'S'}, 2},
      {{'s'}, 2},
      {{'n'}, 1},
      {{key::kEsc}, 0},
      {{key::kLeft, ' '}, 2},  // wraps from the first button to the last
      {{'x', key::kTab, key::kTab, key::kEnter}, 1},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) {
      term_->FeedKey(k);
    }
    EXPECT_EQ(ALERT("Conferma ZAP FILE", {"No", "Si"}), c.result) << c.keys.front();
    EXPECT_EQ(term_->pending_input() + term::PendingEvents(), 0u);
  }
}

TEST_F(AlertTest, DroppedButtonsAndColours) {
  term_->FeedKey(key::kEnter);
  EXPECT_EQ(ALERT("Scegli", {"", base::Value::Int(1), "   ", "Si"}, "W/R,R/W"), 1);
  const auto& f = BoxFrame();
  int row = f.Find(" Si ");
  ASSERT_GT(row, 0);
  EXPECT_EQ(f.rows[row].find(" Ok "), std::string::npos);
  int col = f.Column(row, " Si ");
  EXPECT_EQ(f.Attr(row, col + 1), 0x47);  // highlighted in the first pair W/R
  int text = f.Find("Scegli");
  EXPECT_EQ(f.Attr(text, f.Column(text, "Scegli")), 0x47);

  term_->FeedKey(key::kEnter);
  EXPECT_EQ(ALERT("Grigio", {"Ok", "Annulla"}, "W"), 1);
  const auto& g = BoxFrame();
  row = g.Find(" Ok ");
  EXPECT_EQ(g.Attr(row, g.Column(row, " Ok ") + 1), 0x78);  // N/W+
  EXPECT_EQ(g.Attr(row, g.Column(row, " Annulla ") + 1), 0x07);
}

TEST_F(AlertTest, HbAlertOfAListAndWithATimeLimit) {
  EXPECT_EQ(HB_ALERT(), std::nullopt);
  EXPECT_TRUE(rec_->frames.empty());

  term_->FeedKey(key::kEnter);
  EXPECT_EQ(HB_ALERT(base::Value::NewList({base::Value::Int(1), "x"})), 1);
  const auto& f = BoxFrame();
  int row = f.Find("1");
  ASSERT_GT(row, 0);
  EXPECT_EQ(f.rows[row + 1].find(" x "), f.rows[row + 1].find("x") - 1);
  EXPECT_NE(f.rows[row + 1].find("x"), std::string::npos);
  EXPECT_EQ(f.Find(" Ok "), row + 3);  // two lines, a blank row, the buttons

  // The time runs out: the highlighted button counts, LASTKEY is 0.
  int64_t start = term_->NowMs();
  EXPECT_EQ(HB_ALERT("Attesa", {"Uno", "Due"}, {}, 2.0), 1);
  EXPECT_EQ(term_->NowMs() - start, 2000);
  EXPECT_EQ(term::LASTKEY(), 0);
  term_->FeedKey(key::kRight, -1, -1, 500);
  EXPECT_EQ(HB_ALERT("Attesa", {"Uno", "Due"}, {}, 2.0), 2);
  // Blank buttons stay in the extended form.
  term_->FeedKey(key::kEnter);
  EXPECT_EQ(HB_ALERT("Vuoto", {"", "  ", "Ok"}), 1);
  row = BoxFrame().Find(" Ok ");
  EXPECT_NE(BoxFrame().rows[row].find("     "), std::string::npos);
}

TEST_F(AlertTest, InterruzioneChecksForEsc) {
  term::SetLastKey(key::kEnter);
  EXPECT_FALSE(INTERRUZIONE());  // nothing waiting
  term_->FeedKey('a');
  EXPECT_FALSE(INTERRUZIONE());  // a key other than Esc is consumed
  EXPECT_EQ(term_->pending_input() + term::PendingEvents(), 0u);
  for (const auto& frame : rec_->frames) {
    EXPECT_EQ(frame.Find("INTERRUZIONE"), -1);
  }

  term_->FeedKey(key::kEsc);
  term_->FeedKey(key::kEnter);  // closes the alert
  EXPECT_TRUE(INTERRUZIONE());
  EXPECT_GT(BoxFrame().Find("INTERRUZIONE"), 0);
  EXPECT_EQ(term::LASTKEY(), key::kEnter);

  // Esc read earlier by someone else.
  term::SetLastKey(key::kEsc);
  term_->FeedKey(key::kEnter, -1, -1, 100);  // typed once the alert shows
  EXPECT_TRUE(INTERRUZIONE("Stampa interrotta"));
  EXPECT_GT(BoxFrame().Find("Stampa interrotta"), 0);
  EXPECT_FALSE(INTERRUZIONE());
}

}  // namespace
}  // namespace tavix::lib::win
