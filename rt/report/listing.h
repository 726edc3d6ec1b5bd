// The ruled table listing: the page header (table name and page number, top rule, column
// titles, title rule), one line per record and the closing rule, laid out from the printed
// columns. Pure text in cp437 box glyphs; the printing command and `tavix-db print` both
// lay their listings out with it. For columns NAME C 8, IMPORTO N 8 2 and DT D:
//
//   T.DBF                pagina: ###   header 1 (the page number goes over "##")
//   ────────┬────────┬──────────       header 2
//   NAME    │ IMPORTO│DT               header 3: numeric titles right-aligned
//   ────────┼────────┼──────────       header 4
//   ROSSI   │  120.50│01-02-2024       one line per record
//   ────────┴────────┴──────────       footer
//
// There is a separator before every column but the first.
#ifndef TAVIX_RT_REPORT_LISTING_H_
#define TAVIX_RT_REPORT_LISTING_H_

#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"

namespace tavix::rt::report {

struct ListingColumn {
  std::string name;  // the field name, also the column title
  char type = 'C';   // the field type letter
  int width = 0;
  int decimals = 0;
};

// The page mark of header 1: the page number goes over its first "##".
inline constexpr std::string_view kPageMark = "pagina: ###";

// Widens every column narrower than its name to the name's length, and a date column to 10
// at least (a date's text).
void WidenColumns(std::vector<ListingColumn>& columns);

struct ListingFrame {
  std::vector<std::string> header;  // the four header lines; the first holds the page mark
  std::string footer;
};

// The header lines and the footer of `columns` (as they are: widen them first). Header 1 is
// kPageMark right-aligned to the length of header 2 (its left part cut when header 2 is
// shorter), with `table_name` written over its beginning.
ListingFrame MakeListingFrame(const std::vector<ListingColumn>& columns,
                              std::string_view table_name);

// The text of a value in a column: a text as it is; a number right-aligned in the width with
// the column's decimals (asterisks when it does not fit); a date dd-mm-yyyy; a logical T or
// F; a memo "note" when it holds text, four blanks otherwise; anything else "undef".
std::string CellText(const ListingColumn& column, const base::Value& value);

// The record line: each value's cell text padded with blanks or cut to its column's width.
// REQUIRES: values.size() == columns.size().
std::string RecordLine(const std::vector<ListingColumn>& columns,
                       const std::vector<base::Value>& values);

// `line` with its first "##" replaced by `page` right-aligned in two characters ("**" above
// 99); a line without "##" unchanged.
std::string WithPageNumber(std::string_view line, int page);

}  // namespace tavix::rt::report

#endif  // TAVIX_RT_REPORT_LISTING_H_
