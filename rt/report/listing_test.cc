/*
 * Checks the listing layout: the frame of four widened columns, header 1 cut or overwritten by the
 * table name, the cell text of each column type and the page number written over its mark. Lines
 * are compared through Shown, so the box glyphs read in UTF-8 as they print.
 */
#include "rt/report/listing.h"

#include <gtest/gtest.h>

#include "rt/base/codepage.h"
#include "rt/base/date.h"

namespace tavix::rt::report {
namespace {

using base::Value;

// The line in UTF-8, so that the box glyphs read as they print.
std::string Shown(const std::string& cp437) { return base::ToUtf8(cp437, base::Cp437()); }

TEST(ListingTest, FrameOfThreeColumns) {
  std::vector<ListingColumn> columns = {
      {"NAME", 'C', 8, 0}, {"IMPORTO", 'N', 8, 2}, {"DT", 'D', 8, 0}, {"OK", 'L', 1, 0}};
  WidenColumns(columns);
  EXPECT_EQ(columns[2].width, 10);  // a date's text
  // "OK" was 1 wide and grows to its name's length.
  EXPECT_EQ(columns[3].width, 2);   // the name's length
  const ListingFrame f = MakeListingFrame(columns, "T.DBF");
  ASSERT_EQ(f.header.size(), 4u);
  // The 31-character header 2 leaves 20 blanks before the mark; "T.DBF" covers 5 of them.
  EXPECT_EQ(f.header[0], "T.DBF" + std::string(15, ' ') + "pagina: ###");
  EXPECT_EQ(Shown(f.header[1]), "────────┬────────┬──────────┬──");
  EXPECT_EQ(Shown(f.header[2]), "NAME    │ IMPORTO│DT        │OK");
  EXPECT_EQ(Shown(f.header[3]), "────────┼────────┼──────────┼──");
  EXPECT_EQ(Shown(f.footer), "────────┴────────┴──────────┴──");
  EXPECT_EQ(
      Shown(RecordLine(columns, {Value("ROSSI MARIO"), Value(base::Number::Sized(120.5, 5, 2)),
                                 Value(base::MakeDate(2024, 2, 1)), Value(true)})),
      "ROSSI MA│  120.50│01-02-2024│T ");
}

TEST(ListingTest, HeaderOneIsCutOrHoldsOnlyTheName) {
  // Two 3-wide columns and one separator make 7 characters, so the mark keeps only its last 7.
  EXPECT_EQ(MakeListingFrame({{"A", 'C', 3, 0}, {"B", 'C', 3, 0}}, "").header[0], "na: ###");
  EXPECT_EQ(MakeListingFrame({{"A", 'C', 3, 0}, {"B", 'C', 3, 0}}, "CLIENTI.DBF").header[0],
            "CLIENTI.DBF");
  // With no columns header 2 is empty, the mark is cut to nothing and the name alone fills header
  // 1.
  const ListingFrame none = MakeListingFrame({}, "CLIENTI.DBF");
  EXPECT_EQ(none.header[0], "CLIENTI.DBF");
  EXPECT_EQ(none.header[1], "");
  EXPECT_EQ(RecordLine({}, {}), "");
}

TEST(ListingTest, Cells) {
  struct Case {
    ListingColumn column;
    Value value;
    std::string text;
  } cases[] = {
      {{"N", 'N', 5, 0}, Value(base::Number::SizedInt(123456, 6)), "*****"},
      {{"N", 'N', 8, 3}, Value(base::Number::Sized(-1.5, 4, 1)), "  -1.500"},
      {{"D", 'D', 10, 0}, Value(base::Date{}), "  -  -    "},
      {{"L", 'L', 1, 0}, Value(false), "F"},
      {{"M", 'M', 10, 0}, Value(base::Memo{"testo"}), "note"},
      {{"M", 'M', 10, 0}, Value(base::Memo{" \r\n"}), "    "},
      {{"I", 'I', 4, 0}, Value::Int(7), "undef"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CellText(c.column, c.value), c.text) << c.column.type;
  }
}

TEST(ListingTest, PageNumbers) {
  struct Case {
    std::string line;
    int page;
    std::string shown;
  } cases[] = {
      {"pagina: ###", 1, "pagina:  1#"},
      {"p ##", 3, "p  3"},
      {"p ##", 99, "p 99"},
      {"p ##", 100, "p **"},
      {"no marks #", 4, "no marks #"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithPageNumber(c.line, c.page), c.shown) << c.line << " " << c.page;
  }
}

}  // namespace
}  // namespace tavix::rt::report
