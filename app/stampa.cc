// The listing of table printing: the field rows, the filters and the page loop.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/dbf_prt.h"
#include "lib/db/order.h"
#include "lib/prt/device.h"
#include "lib/str/text.h"
#include "lib/win/output.h"
#include "lib/win/palette.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/number_format.h"
#include "rt/base/text.h"
#include "rt/rdd/db_functions.h"
#include "rt/report/listing.h"

namespace tavix::app {

namespace base = rt::base;
namespace prt = lib::prt;
namespace rdd = rt::rdd;
namespace report = rt::report;
namespace win = lib::win;
using base::Value;

namespace {

// Record lines on a page: a page is ended once more than this many lines (the four header
// lines included) are written, so a page holds at most 59 records.
constexpr int kLastLineOfPage = 62;

// The order of `value` against `filter`; nullopt when they cannot be compared.
std::optional<int> Compare(const Value& value, const Value& filter) {
  // Text is compared trimmed and uppercased, so case and surrounding blanks never decide the
  // order.
  if (value.IsText() && filter.IsText()) {
    return base::CollateText(base::UPPER(base::ALLTRIM(value.text())),
                             base::UPPER(base::ALLTRIM(filter.text())));
  }
  // Gives -1, 0 or 1. It is generic, so it serves doubles, day numbers and booleans alike.
  auto sign = [](auto a, auto b) { return a < b ? -1 : a > b ? 1 : 0; };
  if (value.IsNumber() && filter.IsNumber()) {
    return sign(value.number().AsDouble(), filter.number().AsDouble());
  }
  if (value.IsDate() && filter.IsDate()) {
    return sign(value.date().jdn, filter.date().jdn);
  }
  if (value.IsLogical() && filter.IsLogical()) {
    // For logicals, false orders before true.
    return sign(value.logical(), filter.logical());
  }
  // Mixed types land here, and UGUALE, MAGGIORE and MINORE all answer false for them.
  return std::nullopt;
}

report::ListingColumn ColumnOf(const PrintFieldRow& row) {
  return {
      .name = row.fieldName, .type = row.fieldType, .width = row.width, .decimals = row.decimals};
}

// The rows printed, in the order of their columns.
std::vector<const PrintFieldRow*> PrintedRows(const std::vector<PrintFieldRow>& rows) {
  std::vector<const PrintFieldRow*> printed;
  for (const PrintFieldRow& r : rows) {
    // Rows with printOrder 0 or no width are not printed.
    if (r.printOrder != 0 && r.width > 0) {
      printed.push_back(&r);
    }
  }
  // A stable sort keeps rows with equal printOrder in field order.
  std::stable_sort(printed.begin(), printed.end(),
                   [](const auto* a, const auto* b) { return a->printOrder < b->printOrder; });
  return printed;
}

// An empty value of the field's type, used as the starting value of every filter.
Value InitialFilter(char type, int length, int decimals) {
  switch (type) {
    case 'N':
      // Numeric filters get the length minus the decimals and their point, but at least 1. For
      // example, length 8 with 2 decimals gives 5, and length 2 with 2 decimals gives -1, which
      // becomes 1.
      return Value(base::Number::Sized(0, std::max(1, length - (decimals > 0 ? decimals + 1 : 0)),
                                       decimals));
    case 'D':
      return Value(base::Date{});
    case 'C':
      return Value("   ");
    case 'L':
      return Value(false);
    default:
      return Value();
  }
}

std::string RecordNumber(std::string_view label) {
  // The record number is right-aligned in 10 characters after the label.
  return std::string(label) + base::STR(base::Number::Int(rdd::RECNO()), 10);
}

}  // namespace

// Builds one row per DBSTRUCT entry, whose items are name, type, length and decimals. fieldNumber
// counts from 1 in structure order.
std::vector<PrintFieldRow> FieldRows() {
  std::vector<PrintFieldRow> rows;
  const Value structure = rdd::DBSTRUCT();
  int number = 0;
  for (const Value& field : structure.list()->items) {
    const auto& f = field.list()->items;
    // A field with an empty type is treated as character.
    const char type = f[1].text().empty() ? 'C' : f[1].text()[0];
    const int length = static_cast<int>(f[2].number().AsDouble());
    const int decimals = static_cast<int>(f[3].number().AsDouble());
    const Value filter = InitialFilter(type, length, decimals);
    rows.push_back({.fieldName = f[0].text(),
                    .fieldType = type,
                    .width = length,
                    .decimals = decimals,
                    .equalTo = filter,
                    .differentFrom = filter,
                    .atMost = filter,
                    .atLeast = filter,
                    .fieldNumber = ++number});
  }
  return rows;
}

bool UGUALE(const Value& value, const Value& filter) {
  const std::optional<int> c = Compare(value, filter);
  return c && *c == 0;
}
bool MAGGIORE(const Value& value, const Value& filter) {
  const std::optional<int> c = Compare(value, filter);
  return c && *c > 0;
}
bool MINORE(const Value& value, const Value& filter) {
  const std::optional<int> c = Compare(value, filter);
  return c && *c < 0;
}

// Rows whose four filters are all empty are passed over without reading the field. Because an
// incomparable value makes every test false, a mismatched equalTo rejects the record, while a
// mismatched differentFrom, atMost or atLeast lets it through. For example, with atLeast 10 and
// atMost 20, the value 25 is rejected.
bool Accepted(const std::vector<PrintFieldRow>& rows) {
  using lib::str::XEMPTY;
  for (const PrintFieldRow& r : rows) {
    const bool any =
        !XEMPTY(r.equalTo) || !XEMPTY(r.differentFrom) || !XEMPTY(r.atMost) || !XEMPTY(r.atLeast);
    if (!any) {
      continue;
    }
    const Value v = rdd::FIELDGET(r.fieldNumber);
    if ((!XEMPTY(r.equalTo) && !UGUALE(v, r.equalTo)) ||
        (!XEMPTY(r.differentFrom) && UGUALE(v, r.differentFrom)) ||
        (!XEMPTY(r.atMost) && MAGGIORE(v, r.atMost)) ||
        (!XEMPTY(r.atLeast) && MINORE(v, r.atLeast))) {
      return false;
    }
  }
  return true;
}

// `row` is an index into `rows`. The cell is formatted from the current record's field for that
// row.
std::string CONVERTI(const std::vector<PrintFieldRow>& rows, size_t row) {
  return report::CellText(ColumnOf(rows[row]), rdd::FIELDGET(rows[row].fieldNumber));
}

// Returns true when the operator interrupted the listing.
bool STAMPA(std::vector<PrintFieldRow>& rows, std::string_view table) {
  base::CallFrame frame("STAMPA", __LINE__);
  const std::vector<const PrintFieldRow*> printed = PrintedRows(rows);
  std::vector<report::ListingColumn> columns;
  for (const PrintFieldRow* r : printed) {
    columns.push_back(ColumnOf(*r));
  }
  // Columns are widened before the frame is built, so the header and the record lines share the
  // same widths.
  report::WidenColumns(columns);
  const report::ListingFrame layout = report::MakeListingFrame(columns, table);
  const std::vector<std::string> footer = {layout.footer};

  win::WindowRecord w = win::WINOPEN(10, 10, 20, 70,
                                     {.title = "Stampa in corso",
                                      .footer = "Esc=Interrompe",
                                      .frame_colour = win::palette::kYellowFrame.Pick(),
                                      .body_colour = win::palette::kDataBody.Pick()});
  bool interrupted = false;
  // The loop runs only if the device could be switched on. PRDEV OFF at the end runs in every
  // case.
  if (prt::PRDEV("ON", prt::SETDEV(), &w)) {
    // SETPRINT returns the setting that undoes it, which is restored after the loop.
    const std::string undo = prt::SETPRINT("RESET,BEGINCOMPR");
    lib::db::GOTOP();
    // The total is LASTREC, so the counter counts every record visited, accepted or not.
    const int64_t total = rdd::LASTREC();
    int64_t done = 0;
    int lines = 0;
    int page = 1;
    std::vector<Value> values(printed.size());
    while (!rdd::EOF_() && !interrupted) {
      // The record read in the same pass is still handled. The loop ends at its next test.
      interrupted = win::INTERRUZIONE();
      if (lines > kLastLineOfPage) {
        // The count PRTSKIPPG returns is the line count of the new page, and a header follows only
        // when it is 0.
        lines = prt::PRTSKIPPG(footer, interrupted);
        ++page;
      }
      if (lines == 0) {
        lines = prt::PRTHEADER(layout.header, page);
      }
      // Only accepted records are printed and add to the page's lines.
      if (Accepted(rows)) {
        for (size_t i = 0; i < printed.size(); ++i) {
          // The values are filled in `printed` order, matching `columns`.
          values[i] = rdd::FIELDGET(printed[i]->fieldNumber);
        }
        prt::PrintLine(report::RecordLine(columns, values));
        ++lines;
        win::WINPUSH(w, RecordNumber("Print:"));
      } else {
        win::WINPUSH(w, RecordNumber("Skip: "));
      }
      win::WINTIT(w, 0,
                  "Stampa in corso: " + std::to_string(++done) + " di " + std::to_string(total));
      lib::db::SKIPIN();
    }
    // The last page is closed only when something was written on it.
    if (lines > 0) {
      prt::PRTSKIPPG(footer, interrupted);
    }
    prt::SETPRINT(undo);
  }
  prt::PRDEV("OFF", "", &w);
  return interrupted;
}

}  // namespace tavix::app
