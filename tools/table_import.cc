// tavix-db import: CSV rows (UTF-8) appended by field name, read from the file a row at a time.
// A bad row stops the import with nothing appended: into an empty table it abandons the
// table written anew; appending to records already there, every row is checked first. The table's
// indexes follow (table_commands.h says which, and how a kill is survived).
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "rt/base/date.h"
#include "rt/base/number_format.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_record.h"
#include "rt/rdd/work_area.h"
#include "tools/command_line.h"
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

// A row converted: per column, the field's bytes as they go on disk, or a memo text's value;
// neither leaves the field blank.
struct Row {
  std::vector<std::string> bytes;
  std::vector<std::optional<Value>> memos;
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

std::span<uint8_t> Writable(std::string& s) {
  return {reinterpret_cast<uint8_t*>(s.data()), s.size()};
}

// The bytes of field `f` for `text` (*bytes), or the value of a memo text (*memo), or false
// with an explanation in *why.
bool Convert(const DbfField& f, const std::string& text, const rt::base::CodePage& page,
             std::string* bytes, std::optional<Value>* memo, std::string* why) {
  switch (f.type) {
    case 'C':
      *bytes = rt::base::FromUtf8(text, page);
      bytes->resize(f.length, ' ');
      return true;
    case 'M':
      *memo = Value(rt::base::FromUtf8(text, page));
      return true;
    case 'N': {
      if (std::optional<std::string> plain = rt::rdd::PlainNumberBytes(f, text)) {
        *bytes = std::move(*plain);
        return true;
      }
      if (!IsNumericText(text)) {
        *why = "\"" + text + "\" is not a number";
        return false;
      }
      bytes->assign(f.length, ' ');
      if (rt::rdd::EncodeField(f, Value(rt::base::VAL(text)), Writable(*bytes)) !=
          rt::rdd::StoreOutcome::kStored) {
        *why = text + " does not fit N(" + std::to_string(f.length) + "," +
               std::to_string(f.decimals) + ")";
        return false;
      }
      return true;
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
        return false;
      }
      *bytes = rt::base::DTOS(d);
      bytes->resize(f.length, ' ');
      return true;
    }
    case 'L':
      if (text.size() == 1 && std::string("TtYyFfNn").find(text[0]) != std::string::npos) {
        bytes->assign(f.length, ' ');
        (*bytes)[0] = std::string("TtYy").find(text[0]) != std::string::npos ? 'T' : 'F';
        return true;
      }
      *why = "\"" + text + "\" is not a logical (T or F)";
      return false;
    default:
      *why = std::string("fields of type ") + f.type + " cannot be imported";
      return false;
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

// Row `r` (1 = the first after the header) converted into *row; false with *why when a value
// does not fit its field or the row has the wrong number of values.
bool ConvertRow(const DbfTable& t, const CsvRow& in, size_t r, const std::vector<Column>& cols,
                const rt::base::CodePage& page, Row* row, std::string* why) {
  const auto where = [r] { return "row " + std::to_string(r) + ": "; };
  if (in.size() != cols.size()) {
    *why = where() + std::to_string(in.size()) + " values for " + std::to_string(cols.size()) +
           " columns";
    return false;
  }
  row->bytes.resize(cols.size());
  row->memos.resize(cols.size());
  row->deleted = false;
  for (size_t c = 0; c < cols.size(); ++c) {
    row->bytes[c].clear();
    row->memos[c].reset();
    if (cols[c].deleted) {
      row->deleted = in[c] == "*";
    } else if (cols[c].field >= 0 && !in[c].empty()) {
      const DbfField& f = t.fields()[cols[c].field];
      std::string problem;
      if (!Convert(f, in[c], page, &row->bytes[c], &row->memos[c], &problem)) {
        *why = where() + f.name + ": " + problem;
        return false;
      }
    }
  }
  return true;
}

// The rows after the header, read and converted one at a time; `visit` gets each. False with
// *why for a row that cannot be read or converted, or when `visit` fails (*status).
bool EachRow(const DbfTable& t, CsvReader& reader, const std::vector<Column>& cols,
             const rt::base::CodePage& page, const std::function<Status(const Row&)>& visit,
             std::string* why, Status* status) {
  CsvRow in;
  Row row;
  for (size_t r = 1; reader.Next(&in, why); ++r) {
    if (!ConvertRow(t, in, r, cols, page, &row, why)) {
      return false;
    }
    if (Status s = visit(row); !s.ok()) {
      *status = s;
      return false;
    }
  }
  return why->empty();
}

// Appends one row; in shared use the record is unlocked as soon as it is written, in
// exclusive use the header and the files reach the disk every kCheckpointRecords rows.
Status AppendRow(DbfTable& t, const std::vector<Column>& cols, const Row& row,
                 uint32_t* since_flush) {
  TAVIX_RETURN_IF_ERROR(t.Append());
  for (size_t c = 0; c < cols.size(); ++c) {
    const std::string& bytes = row.bytes[c];
    if (!bytes.empty()) {
      auto r = t.PutFieldBytes(cols[c].field,
                               {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
      if (!r.ok()) {
        return r.status();
      }
      if (*r != rt::rdd::StoreOutcome::kStored) {
        return Status::Error(rt::base::ErrorKind::kInvalidArgument, "a field's bytes were refused",
                             t.fields()[cols[c].field].name);
      }
    } else if (row.memos[c]) {
      auto r = t.PutField(cols[c].field, *row.memos[c]);
      if (!r.ok()) {
        return r.status();
      }
    }
  }
  if (row.deleted) {
    TAVIX_RETURN_IF_ERROR(t.Delete());
  }
  if (t.shared()) {
    return t.Unlock();
  }
  if (!t.rewriting() && ++*since_flush == DbfTable::kCheckpointRecords) {
    *since_flush = 0;
    return t.Flush();
  }
  return Status::Ok();
}

}  // namespace

int ImportTable(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "import"};
  std::string table;
  std::string csv_name;
  std::vector<std::string> indexes;
  const rt::base::CodePage* page = nullptr;
  bool shared = false;
  app.add_option("TABLE", table, "the table")->required();
  app.add_option("FILE.csv", csv_name, "the rows, UTF-8, a header row of field names")->required();
  app.add_option("INDEX", indexes,
                 "the indexes to keep up to date (default: those named after the table)");
  AddCodePageOption(app, &page);
  app.add_flag("--shared", shared, "open the table shared, appending beside other users");
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  std::ifstream in(csv_name, std::ios::binary);
  if (!in) {
    err << "tavix-db import: cannot read " << csv_name << "\n";
    return kExitUsage;
  }
  auto reader = std::make_unique<CsvReader>(in);
  CsvRow header;
  std::string why;
  if (!reader->Next(&header, &why)) {
    err << "tavix-db import: " << csv_name << ": " << (why.empty() ? "no header row" : why) << "\n";
    return kExitUsage;
  }
  return Guarded("import", err, [&] {
    rt::rdd::DBUSEAREA(false, "DBFNTX", table, {}, shared);
    DbfTable& t = rt::rdd::WorkAreas::Get().Current()->table();
    std::vector<Column> cols;
    if (!MapColumns(t, header, &cols, &why)) {
      err << "tavix-db import: " << csv_name << ": " << why << "\n";
      return kExitUsage;
    }
    // Into an empty table the whole table is written anew: a kill, or a row that cannot be
    // imported, leaves it empty, so the rows are read once. Appending to records already
    // there, every row is read and checked first, then read again and appended.
    auto count = t.RecCount();
    bool whole = !t.shared() && count.ok() && *count == 0;
    Status s = Status::Ok();
    if (!whole) {
      if (!EachRow(
              t, *reader, cols, *page, [](const Row&) { return Status::Ok(); }, &why, &s)) {
        err << "tavix-db import: " << csv_name << ": " << why << "\n";
        return kExitUsage;
      }
      in.clear();
      in.seekg(0);
      reader = std::make_unique<CsvReader>(in);
      if (!in || !reader->Next(&header, &why)) {
        err << "tavix-db import: cannot read " << csv_name << " again\n";
        return kExitUsage;
      }
    }
    for (const std::string& index : IndexesOf(table, indexes)) {
      rt::rdd::ORDLISTADD(index);
    }
    s = whole ? t.BeginRewrite() : Status::Ok();
    uint64_t imported = 0;
    uint32_t since_flush = 0;
    bool rows_ok = true;
    if (s.ok()) {
      rows_ok = EachRow(
          t, *reader, cols, *page,
          [&](const Row& row) {
            ++imported;
            return AppendRow(t, cols, row, &since_flush);
          },
          &why, &s);
    }
    if (s.ok() && rows_ok) {
      s = t.rewriting() ? t.CommitRewrite() : t.Flush();
    }
    if (!s.ok() || !rows_ok) {
      t.AbandonRewrite();
      if (s.ok()) {
        err << "tavix-db import: " << csv_name << ": " << why << "\n";
      } else {
        err << "tavix-db import: " << s.ToString() << "\n";
      }
      return kExitUsage;
    }
    out << "imported " << imported << " records into " << t.name() << "\n";
    IndexesLine(whole ? "rebuilt" : "kept up to date", table, out);
    return kExitOk;
  });
}

}  // namespace tavix::tools
