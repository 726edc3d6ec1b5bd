/*
 * Builds the text of a ruled table listing in cp437 box glyphs. Joined puts a separator between
 * the cells of each column, and Rule fills each cell with horizontals as wide as its column.
 * MakeListingFrame uses both to build the four header lines and the footer from columns already
 * widened by WidenColumns. RecordLine fits each CellText to its column, and WithPageNumber writes
 * the page number over the mark in header 1.
 */
#include "rt/report/listing.h"

#include <algorithm>

#include "rt/base/date.h"
#include "rt/base/number_format.h"

namespace tavix::rt::report {

namespace {

// cp437 box glyphs.
constexpr char kHorizontal = '\xC4';         // ─
constexpr char kVertical = '\xB3';           // │
constexpr char kDownAndHorizontal = '\xC2';  // ┬
constexpr char kCross = '\xC5';              // ┼
constexpr char kUpAndHorizontal = '\xC1';    // ┴
constexpr int kDateWidth = 10;

// Cuts and then pads to exactly `width` characters; a negative width gives an empty string.
std::string Fit(std::string_view text, int width) {
  std::string s(text.substr(0, static_cast<size_t>(std::max(width, 0))));
  s.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return s;
}

// A text longer than the width keeps its rightmost characters: "pagina: ###" in 7 gives "na: ###".
std::string RightAligned(std::string_view text, int width) {
  const size_t w = static_cast<size_t>(std::max(width, 0));
  if (text.size() >= w) {
    return std::string(text.substr(text.size() - w));
  }
  return std::string(w - text.size(), ' ') + std::string(text);
}

// Drops only leading and trailing blanks; an all-blank text gives an empty string.
std::string Trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// A line of the columns: `cell(i)` for each, `separator` before all but the first.
template <typename Cell>
std::string Joined(const std::vector<ListingColumn>& columns, char separator, Cell cell) {
  std::string line;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      line.push_back(separator);
    }
    line += cell(i);
  }
  return line;
}

std::string Rule(const std::vector<ListingColumn>& columns, char separator) {
  return Joined(columns, separator, [&](size_t i) {
    return std::string(static_cast<size_t>(std::max(columns[i].width, 0)), kHorizontal);
  });
}

}  // namespace

void WidenColumns(std::vector<ListingColumn>& columns) {
  for (ListingColumn& c : columns) {
    c.width = std::max(c.width, static_cast<int>(c.name.size()));
    if (c.type == 'D') {
      c.width = std::max(c.width, kDateWidth);
    }
  }
}

ListingFrame MakeListingFrame(const std::vector<ListingColumn>& columns,
                              std::string_view table_name) {
  ListingFrame frame;
  const std::string top = Rule(columns, kDownAndHorizontal);
  // For widths 8, 8, 10 and 2, header 2 is 28 horizontals plus 3 separators = 31 characters, so
  // the 11-character mark gets 20 leading blanks.
  std::string first = RightAligned(kPageMark, static_cast<int>(top.size()));
  // The name overwrites at most the whole line; a name longer than the line replaces all of it, so
  // header 1 is then just the name.
  first.replace(0, std::min(first.size(), table_name.size()), table_name);
  frame.header.push_back(std::move(first));
  frame.header.push_back(top);
  frame.header.push_back(Joined(columns, kVertical, [&](size_t i) {
    const ListingColumn& c = columns[i];
    // Numeric titles are trimmed and right-aligned over their digits, for example " IMPORTO" in
    // width 8; other titles are cut or padded on the right.
    return c.type == 'N' ? RightAligned(Trimmed(c.name), c.width) : Fit(c.name, c.width);
  }));
  frame.header.push_back(Rule(columns, kCross));
  frame.footer = Rule(columns, kUpAndHorizontal);
  return frame;
}

std::string CellText(const ListingColumn& column, const base::Value& value) {
  switch (column.type) {
    case 'C':
      return value.IsText() ? value.text() : "undef";
    case 'N':
      return value.IsNumber() ? base::STR(value.number(), column.width, column.decimals) : "undef";
    case 'D':
      return value.IsDate() ? base::FormatDate(value.date(), "dd-mm-yyyy") : "undef";
    case 'L':
      return value.IsLogical() ? (value.logical() ? "T" : "F") : "undef";
    case 'M':
      // A memo holding only blanks or line breaks counts as empty and shows four blanks.
      return value.IsText() && !base::IsEmpty(value) ? "note" : "    ";
    default:
      return "undef";
  }
}

std::string RecordLine(const std::vector<ListingColumn>& columns,
                       const std::vector<base::Value>& values) {
  return Joined(columns, kVertical,
                [&](size_t i) { return Fit(CellText(columns[i], values[i]), columns[i].width); });
}

std::string WithPageNumber(std::string_view line, int page) {
  std::string out(line);
  const size_t at = out.find("##");
  if (at == std::string::npos) {
    return out;
  }
  // Pages outside 0..99 would not fit in two characters and show "**".
  const std::string number = page >= 0 && page <= 99 ? std::to_string(page) : "**";
  // Only two characters are replaced, so "###" keeps its third '#': page 1 turns "pagina: ###"
  // into "pagina:  1#".
  out.replace(at, 2, RightAligned(number, 2));
  return out;
}

}  // namespace tavix::rt::report
