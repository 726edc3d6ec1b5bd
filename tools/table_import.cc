// tavix-db import: CSV rows (UTF-8) appended by field name. Every row is converted and checked
// first, so that a bad row stops the import before anything is appended. The table's indexes
// follow (table_commands.h says which, and how a kill is survived).
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_record.h"
#include "rt/rdd/work_area.h"
#include "tools/csv.h"
#include "tools/index_commands.h"
#include "tools/table_commands.h"
#include "tools/table_commands_internal.h"

namespace tavix::tools {

using rt::base::Status;
using rt::base::Value;
using rt::rdd::DbfField;
using rt::rdd::DbfTable;

namespace {

struct Column {
  int field = -1;        // index in the table, -1 for _recno
  bool deleted = false;  // the _deleted column
};

struct Row {
  std::vector<std::optional<Value>> values;  // per column; nullopt leaves the field blank
  bool deleted = false;
};

bool IsNumericText(const std::string& s) {
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digits = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// The value `text` stands for in field `f`, or an explanation in *why.
std::optional<Value> Convert(const DbfField& f, const std::string& text,
                             const rt::base::CodePage& page, std::string* why) {
  switch (f.type) {
    case 'C':
    case 'M':
      return Value(rt::base::FromUtf8(text, page));
    case 'N': {
      if (!IsNumericText(text)) {
        *why = "\"" + text + "\" is not a number";
        return std::nullopt;
      }
      Value v(rt::base::VAL(text));
      std::vector<uint8_t> probe(f.length);
      if (rt::rdd::EncodeField(f, v, probe) != rt::rdd::StoreOutcome::kStored) {
        *why = text + " does not fit N(" + std::to_string(f.length) + "," +
               std::to_string(f.decimals) + ")";
        return std::nullopt;
      }
      return v;
    }
    case 'D': {
      std::string digits;
      for (char c : text) {
        if (c != '-') {
          digits += c;
        }
      }
      rt::base::Date d = rt::base::STOD(digits);
      if (d.empty()) {
        *why = "\"" + text + "\" is not a date (yyyymmdd)";
        return std::nullopt;
      }
      return Value(d);
    }
    case 'L':
      if (text.size() == 1 && std::string("TtYyFfNn").find(text[0]) != std::string::npos) {
        return Value(std::string("TtYy").find(text[0]) != std::string::npos);
      }
      *why = "\"" + text + "\" is not a logical (T or F)";
      return std::nullopt;
    default:
      *why = std::string("fields of type ") + f.type + " cannot be imported";
      return std::nullopt;
  }
}

bool MapColumns(const DbfTable& t, const CsvRow& header, std::vector<Column>* cols,
                std::string* why) {
  for (const std::string& name : header) {
    Column c;
    if (name == "_deleted") {
      c.deleted = true;
    } else if (name != "_recno") {
      c.field = t.FieldIndex(name);
      if (c.field < 0) {
        *why = "column " + name + " is not a field of " + t.name();
        return false;
      }
    }
    cols->push_back(c);
  }
  return true;
}

bool ConvertRows(const DbfTable& t, const std::vector<CsvRow>& csv, const std::vector<Column>& cols,
                 const rt::base::CodePage& page, std::vector<Row>* rows, std::string* why) {
  for (size_t r = 1; r < csv.size(); ++r) {
    const CsvRow& in = csv[r];
    std::string where = "row " + std::to_string(r) + ": ";
    if (in.size() != cols.size()) {
      *why = where + std::to_string(in.size()) + " values for " + std::to_string(cols.size()) +
             " columns";
      return false;
    }
    Row row;
    for (size_t c = 0; c < cols.size(); ++c) {
      std::optional<Value> v;
      if (cols[c].deleted) {
        row.deleted = in[c] == "*";
      } else if (cols[c].field >= 0 && !in[c].empty()) {
        const DbfField& f = t.fields()[cols[c].field];
        std::string problem;
        v = Convert(f, in[c], page, &problem);
        if (!v) {
          *why = where + f.name + ": " + problem;
          return false;
        }
      }
      row.values.push_back(std::move(v));
    }
    rows->push_back(std::move(row));
  }
  return true;
}

// Appends the rows; in shared use each record is unlocked as soon as it is written, in
// exclusive use the header and the files reach the disk every kCheckpointRecords rows.
Status AppendRows(DbfTable& t, const std::vector<Column>& cols, const std::vector<Row>& rows) {
  uint32_t since_flush = 0;
  for (const Row& row : rows) {
    TAVIX_RETURN_IF_ERROR(t.Append());
    for (size_t c = 0; c < cols.size(); ++c) {
      if (row.values[c]) {
        auto r = t.PutField(cols[c].field, *row.values[c]);
        if (!r.ok()) {
          return r.status();
        }
      }
    }
    if (row.deleted) {
      TAVIX_RETURN_IF_ERROR(t.Delete());
    }
    if (t.shared()) {
      TAVIX_RETURN_IF_ERROR(t.Unlock());
    } else if (!t.rewriting() && ++since_flush == DbfTable::kCheckpointRecords) {
      TAVIX_RETURN_IF_ERROR(t.Flush());
      since_flush = 0;
    }
  }
  return t.rewriting() ? t.CommitRewrite() : t.Flush();
}

}  // namespace

int ImportTable(const Args& args, std::ostream& out, std::ostream& err) {
  ToolArgs a;
  if (!ParseToolArgs(args, 2, true, &a, /*more=*/true) || a.page == nullptr) {
    err << "usage: tavix-db import TABLE FILE.csv [INDEX...] [--codepage N] [--shared]" << a.error
        << "\n";
    return kExitUsage;
  }
  std::ifstream in(a.positional[1], std::ios::binary);
  if (!in) {
    err << "tavix-db import: cannot read " << a.positional[1] << "\n";
    return kExitUsage;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<CsvRow> csv;
  std::string why;
  if (!ParseCsv(text.str(), &csv, &why) || csv.empty()) {
    err << "tavix-db import: " << a.positional[1] << ": " << (csv.empty() ? "no header row" : why)
        << "\n";
    return kExitUsage;
  }
  const std::string& table = a.positional[0];
  return Guarded("import", err, [&] {
    rt::rdd::DBUSEAREA(false, "DBFNTX", table, {}, a.shared);
    DbfTable& t = rt::rdd::WorkAreas::Get().Current()->table();
    std::vector<Column> cols;
    std::vector<Row> rows;
    if (!MapColumns(t, csv[0], &cols, &why) || !ConvertRows(t, csv, cols, *a.page, &rows, &why)) {
      err << "tavix-db import: " << a.positional[1] << ": " << why << "\n";
      return kExitUsage;
    }
    for (const std::string& index :
         IndexesOf(table, Args(a.positional.begin() + 2, a.positional.end()))) {
      rt::rdd::ORDLISTADD(index);
    }
    // Into an empty table the whole table is written anew: a kill leaves it empty.
    auto count = t.RecCount();
    bool whole = !t.shared() && count.ok() && *count == 0;
    Status s = whole ? t.BeginRewrite() : Status::Ok();
    if (s.ok()) {
      s = AppendRows(t, cols, rows);
    }
    if (!s.ok()) {
      t.AbandonRewrite();
      err << "tavix-db import: " << s.ToString() << "\n";
      return kExitUsage;
    }
    out << "imported " << rows.size() << " records into " << t.name() << "\n";
    IndexesLine(whole ? "rebuilt" : "kept up to date", table, out);
    return kExitOk;
  });
}

}  // namespace tavix::tools
