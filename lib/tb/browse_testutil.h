// A fixture for table browse tests: a table of numbered records browsed in a framed window
// (an editable NAME column and a read-only NUM column), keys typed as an operator types them
// (each after the screen is painted), and the grid's rows read back as text.
#ifndef TAVIX_LIB_TB_BROWSE_TESTUTIL_H_
#define TAVIX_LIB_TB_BROWSE_TESTUTIL_H_

#include <initializer_list>
#include <string>
#include <vector>

#include "lib/db/db_testutil.h"
#include "lib/tb/activate.h"
#include "lib/tb/browse.h"
#include "lib/win/window.h"
#include "rt/base/text.h"
#include "rt/rdd/db_functions.h"

namespace tavix::lib::testutil {

class BrowseTest : public TableTest {
 protected:
  // Window rows 3..14, columns 0..40: headings on row 4, data rows 6..11.
  static constexpr int kFirstRow = 6;

  // Opens table T.DBF of `records` numbered records and builds the browse over it.
  void Build(int records) {
    path_ = NumberedTable("T.DBF", records);
    Open(path_);
    BuildOverCurrent();
  }
  void BuildOverCurrent() {
    window_ = win::WINOPEN(3, 0, 14, 40, {.title = "Titolo"});
    browse_ = tb::TBMAKE({tb::ColumnSpec{.heading = "Name",
                                         .footing = "Nome",
                                         .data = rt::base::Value("NAME"),
                                         .alias = rt::rdd::ALIAS(),
                                         .editable = true},
                          tb::ColumnSpec{.heading = "Num", .data = rt::base::Value("NUM")}},
                         window_);
    tb::TBTOP(*browse_);
  }
  bool Run(const std::vector<tb::KeyCommand>& keys = {}) { return tb::TBACTIVATE(*browse_, keys); }

  // The data rows of a frame, from kFirstRow, trimmed ("" for a blank row).
  static std::vector<std::string> DataRows(const WaitRecorder::Frame& f, int count) {
    std::vector<std::string> rows;
    for (int r = kFirstRow; r < kFirstRow + count; ++r) {
      std::string text = f.rows[static_cast<size_t>(r)];
      // Between the frame's sides (3 bytes each in UTF-8).
      text = text.substr(3, text.rfind("\xE2\x94\x82") - 3);
      rows.push_back(rt::base::ALLTRIM(text));
    }
    return rows;
  }
  // The screen row of the highlighted cell in a frame (its attribute is the highlight's), or -1.
  static int HighlightRow(const WaitRecorder::Frame& f, uint8_t attr) {
    for (int r = kFirstRow; r < kFirstRow + 6; ++r) {
      for (int c = 1; c < 40; ++c) {
        if (f.Attr(r, c) == attr) {
          return r;
        }
      }
    }
    return -1;
  }
  std::string Name(int64_t recno) {
    const int64_t at = rt::rdd::RECNO();
    rt::rdd::DBGOTO(recno);
    std::string name = rt::base::RTRIM(rt::rdd::FIELDGET(1).text());
    rt::rdd::DBGOTO(at);
    return name;
  }

  static constexpr uint8_t kEditHighlight = 0x31;  // B/BG, pair 6
  static constexpr uint8_t kReadHighlight = 0x30;  // N/BG, pair 2

  std::string path_;
  win::WindowRecord window_;
  rt::ui::TBrowseRef browse_;
};

}  // namespace tavix::lib::testutil

#endif  // TAVIX_LIB_TB_BROWSE_TESTUTIL_H_
