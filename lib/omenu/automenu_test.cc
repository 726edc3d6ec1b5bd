/*
 * Checks AUTOMENU against the screens recorded while it waits for keys. The cases cover window and
 * prompt placement with the default spacing and with spacing 1, the attributes of the current
 * prompt, the blank rows and the frame, and the screen and colour being back afterwards. Esc and
 * an empty list both give 0. A buffered record reaches the file before the menu is shown.
 */
#include "lib/omenu/automenu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/win/screen_testutil.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/db_functions.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"

namespace tavix::lib::omenu {
namespace {

namespace term = rt::term;

class AutoMenuTest : public testutil::ScreenTest {};

const std::vector<std::string> kPrompts = {"Video", "Stampante", "File di"};

TEST_F(AutoMenuTest, WindowFitsThePromptsAndTheScreenComesBack) {
  FillPattern();
  // This snapshot is taken before the menu opens, so the final comparison shows that closing the
  // window restored every cell.
  const auto before = Shown();
  term::SETCOLOR("W/B,GR+/R");
  const std::string colour = term::SETCOLOR();
  testutil::WaitRecorder& rec = RecordWaits();
  // Down moves from the initial prompt 1 to prompt 2, and Enter then chooses it.
  term_->FeedKey(24);  // Down
  term_->FeedKey(13);
  EXPECT_EQ(AUTOMENU(1, kPrompts, 6, 25), 2);
  ASSERT_FALSE(rec.frames.empty());
  const auto& f = rec.frames.front();
  // The top frame is on row 6 and the bottom on 6 + 3 + 3 + 2 = 14. Fourteen columns are the
  // longest prompt of 9 plus 5.
  EXPECT_EQ(f.Column(6, "┌────────────┐"), 25);
  EXPECT_EQ(f.Column(14, "└────────────┘"), 25);
  EXPECT_EQ(f.Column(8, "Video    "), 27);
  EXPECT_EQ(f.Column(10, "Stampante"), 27);
  EXPECT_EQ(f.Column(12, "File di  "), 27);
  EXPECT_EQ(f.Attr(8, 27), 0x4E);  // the current prompt in the body's second pair
  EXPECT_EQ(f.Attr(10, 27), 0x17);
  EXPECT_EQ(f.Attr(9, 27), 0x17);  // the blank row between prompts
  EXPECT_EQ(f.Attr(6, 25), 0x71);  // the frame: the inverse of the current colour
  // A difference count of 0 means the window was removed without leaving any mark on the patterned
  // screen.
  EXPECT_EQ(Differences(Shown(), before), 0);
  EXPECT_EQ(term::SETCOLOR(), colour);
}

TEST_F(AutoMenuTest, EscapeGivesZeroAndSpacingOnePutsPromptsOnAdjacentRows) {
  FillPattern();
  const auto before = Shown();
  testutil::WaitRecorder& rec = RecordWaits();
  term_->FeedKey(27);
  EXPECT_EQ(AUTOMENU(3, kPrompts, 4, 10, {.rows_per_prompt = 1, .title = "Uscita"}), 0);
  ASSERT_FALSE(rec.frames.empty());
  const auto& f = rec.frames.front();
  EXPECT_EQ(f.Column(10, "└────────────┘"), 10);  // bottom row 4 + 3 + 3
  // Row 5 lies between the top frame and the first prompt, so it must be blank inside the frame.
  EXPECT_EQ(f.rows[5].substr(f.rows[5].find("│") + 3, 12), std::string(12, ' '));
  EXPECT_EQ(f.Column(6, "Video"), 12);
  EXPECT_EQ(f.Column(8, "File di"), 12);
  EXPECT_EQ(f.Attr(8, 12), term::ColorAttribute(term::colour::kEnhanced));  // starts on 3
  // Row 9 comes after the last prompt on row 8 and must likewise be blank before the bottom frame
  // on row 10.
  EXPECT_EQ(f.rows[9].substr(f.rows[9].find("│") + 3, 12), std::string(12, ' '));
  EXPECT_EQ(Differences(Shown(), before), 0);
  EXPECT_EQ(AUTOMENU(1, {}, 4, 10), 0);  // nothing to choose: nothing shown
}

TEST_F(AutoMenuTest, PendingTableChangesReachTheDiskFirst) {
  namespace rdd = rt::rdd;
  using rt::base::Value;
  rt::os::ScopedTempDir dir;
  const std::string file = dir.Child("clienti.dbf");
  rdd::DBCREATE(
      file,
      Value::NewList({Value::NewList({Value("NOME"), Value("C"), Value::Int(10), Value::Int(0)})}));
  ASSERT_TRUE(rdd::DBUSEAREA(true, "DBFNTX", file, "", false));  // exclusive: records buffered
  rdd::DBAPPEND();
  rdd::FIELDPUT(1, Value("MARIO"));
  // Until the menu runs, the appended record is still buffered and is not yet in the file.
  EXPECT_EQ(dir.ReadFile("clienti.dbf").find("MARIO"), std::string::npos);
  term_->FeedKey(27);
  EXPECT_EQ(AUTOMENU(1, kPrompts, 6, 25), 0);
  // After AUTOMENU returns, the record is in the file, so the commit happened even though Esc
  // chose nothing.
  EXPECT_NE(dir.ReadFile("clienti.dbf").find("MARIO"), std::string::npos);
  rdd::DBCLOSEALL();
}

}  // namespace
}  // namespace tavix::lib::omenu
