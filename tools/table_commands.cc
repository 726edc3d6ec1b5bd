// tavix-db create, info and export, and the helpers the table subcommands share.
#include "tools/table_commands.h"

#include <cstdio>
#include <iomanip>
#include <vector>

#include "rt/base/date.h"
#include "rt/os/file.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/ntx_index.h"
#include "rt/rdd/work_area.h"
#include "tools/command_line.h"
#include "tools/csv.h"
#include "tools/index_commands.h"
#include "tools/json.h"
#include "tools/table_commands_internal.h"

namespace tavix::tools {

using rt::base::Status;
using rt::base::Value;
using rt::rdd::DbfField;
using rt::rdd::DbfTable;
using rt::rdd::FieldSpec;

namespace {

// "NAME:TYPE:LEN[:DEC]" (LEN may be left out for D, L and M).
bool ParseFieldSpec(const std::string& text, FieldSpec* f) {
  // Splits on every colon and keeps empty parts, so "N:N:9:2" gives four parts while "A::3" gives
  // "A", "", "3", which then fails the one-character type test.
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
    parts.push_back(text.substr(start, colon - start));
  }
  parts.push_back(text.substr(start));
  if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1) {
    return false;
  }
  f->name = parts[0];
  f->type = parts[1][0];
  // Lower-case types count the same as upper-case ones, matching the memo test in CreateTable.
  bool fixed = f->type == 'D' || f->type == 'L' || f->type == 'M' || f->type == 'd' ||
               f->type == 'l' || f->type == 'm';
  // Only D, L and M may leave out the length, so "A:C" is rejected here.
  if (parts.size() == 2 && !fixed) {
    return false;
  }
  // std::stoi throws on text that does not start with a number or is out of int range; any throw
  // turns into a parse failure. A missing length or decimal count becomes 0.
  try {
    f->length = parts.size() > 2 ? std::stoi(parts[2]) : 0;
    f->decimals = parts.size() > 3 ? std::stoi(parts[3]) : 0;
  } catch (...) {
    return false;
  }
  return true;
}

// The format the version byte names.
std::string FormatName(const rt::rdd::DbfHeader& h) {
  // A Visual FoxPro header is named as such whatever memo type it also reports.
  if (h.info.visual_foxpro) {
    return "Visual FoxPro";
  }
  switch (h.info.memo) {
    case rt::rdd::MemoType::kDbt:
      return "dBase III with DBT memo";
    case rt::rdd::MemoType::kFpt:
      return "FoxPro with FPT memo";
    case rt::rdd::MemoType::kSmt:
      return "SMT memo";
    default:
      return "dBase III";
  }
}

std::string VersionText(const rt::rdd::DbfHeader& h) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", h.version);
  return hex + (" " + FormatName(h));
}

// Page bytes to UTF-8, keeping control bytes (line ends, tabs in memos) as they are rather
// than turning them into their cp437 glyphs.
std::string TextToUtf8(const std::string& text, const rt::base::CodePage& page) {
  std::string out;
  // run is the start of the stretch of printable bytes not yet converted.
  size_t run = 0;
  // The loop goes one past the end so that the last stretch is flushed at i == size: "ab\ncd"
  // converts "ab", copies '\n' unchanged, then converts "cd".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || static_cast<unsigned char>(text[i]) < 0x20) {
      out += rt::base::ToUtf8(std::string_view(text).substr(run, i - run), page);
      if (i < text.size()) {
        out += text[i];
      }
      run = i + 1;
    }
  }
  return out;
}

// The text of one field for the CSV export.
std::string ExportText(DbfTable& t, int i, const rt::base::CodePage& page, Value& v, Status* s) {
  const DbfField& f = t.fields()[i];
  // The raw field bytes come straight from the loaded record buffer; N, F, D and L are formatted
  // from these bytes without calling GetField.
  std::string_view raw(reinterpret_cast<const char*>(t.record().data()) + f.offset, f.length);
  switch (f.type) {
    case 'N':
    case 'F': {
      // A number is exported as its stored digits with the blanks trimmed, so it keeps the field's
      // decimals: 1234.5 imported into N(9,2) exports as 1234.50. An all-blank field exports as
      // "".
      size_t b = raw.find_first_not_of(' ');
      return b == std::string_view::npos
                 ? ""
                 : std::string(raw.substr(b, raw.find_last_not_of(' ') - b + 1));
    }
    case 'D': {
      // An empty date exports as ""; any other date exports as yyyymmdd through DTOS.
      rt::base::Date d = rt::rdd::DecodeDate(AsUnsigned(raw));
      return d.empty() ? "" : rt::base::DTOS(d);
    }
    case 'L':
      // Only the first byte is decoded, so a blank logical exports as F, as the third row of the
      // round-trip test shows.
      return rt::rdd::DecodeLogical(static_cast<uint8_t>(raw[0])) ? "T" : "F";
    default:
      break;
  }
  *s = t.GetField(i, v);
  if (!s->ok()) {
    return "";
  }
  // A value that is not text exports as an empty field.
  std::string text = v.IsText() ? v.text() : std::string();
  if (f.type == 'C') {
    // Only trailing blanks are removed. For an all-blank field find_last_not_of returns npos, npos
    // + 1 wraps to 0, and everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
  }
  return TextToUtf8(text, page);
}

}  // namespace

int CreateTable(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "create"};
  std::string table;
  std::vector<std::string> specs;
  bool force = false;
  app.add_option("TABLE", table, "the new table")->required();
  app.add_option("FIELD", specs, "NAME:TYPE:LEN[:DEC] (types C N D L M; LEN not for D L M)")
      ->required();
  app.add_flag("--force", force, "replace a table (and memo file) that exists");
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  std::vector<FieldSpec> fields;
  // A memo field means the memo file the new table would empty must also be checked for existence.
  bool memo = false;
  for (const std::string& spec : specs) {
    FieldSpec f;
    if (!ParseFieldSpec(spec, &f)) {
      err << "tavix-db create: field \"" << spec << "\" is not NAME:TYPE:LEN[:DEC]\n";
      return kExitUsage;
    }
    memo = memo || f.type == 'M' || f.type == 'm';
    fields.push_back(f);
  }
  // A table (or a memo file the new table would empty) already there stays unless --force.
  rt::os::FileSystem& fs = rt::os::DefaultFileSystem();
  std::string name = rt::rdd::TableFileName(table);
  // When there is no M field, the second entry is an empty name, which the test below skips.
  for (const std::string& file : {name, memo ? rt::rdd::MemoFileName(name) : std::string()}) {
    if (!force && !file.empty() && fs.Stat(file).ok()) {
      err << "tavix-db create: " << file << " exists; give --force to replace it\n";
      return kExitUsage;
    }
  }
  Status s = DbfTable::Create(fs, table, fields);
  if (!s.ok()) {
    err << "tavix-db create: " << s.ToString() << "\n";
    return kExitUsage;
  }
  out << "created " << name << " (" << fields.size() << " fields)\n";
  return kExitOk;
}

int TableInfo(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "info"};
  std::string table;
  bool json = false;
  app.add_option("TABLE", table, "the table")->required();
  app.add_flag("--json", json, "one JSON object instead of text");
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  std::unique_ptr<DbfTable> t;
  // Opens the table read-only and shared, so info works while other processes have it open.
  if (int code = OpenForTool("info", table, true, &t, err); code != kExitOk) {
    return code;
  }
  const rt::rdd::DbfHeader& h = t->header();
  // A count that cannot be read is printed as 0; the header's own record count is printed next to
  // it for comparison.
  auto count = t->RecCount();
  uint32_t deleted = 0;
  // The deleted count walks every record. A record that fails to load stops the walk quietly,
  // leaving a partial count and no error.
  for (Status s = t->GoTop(); s.ok() && !t->eof(); s = t->Skip(1)) {
    if (!t->LoadRecord().ok()) {
      break;
    }
    deleted += t->deleted() ? 1 : 0;
  }
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", h.year, h.month, h.day);
  const std::string memo = t->has_memo_file() ? rt::rdd::MemoFileName(t->name()) : "";
  if (json) {
    out << "{\"table\": " << JsonText(t->name()) << ", \"version\": " << int{h.version}
        << ", \"format\": " << JsonText(FormatName(h)) << ", \"updated\": \"" << date
        << "\", \"records\": " << (count.ok() ? *count : 0)
        << ", \"header_records\": " << h.record_count << ", \"header_length\": " << h.header_length
        << ", \"record_length\": " << h.record_length << ", \"code_page\": " << int{h.code_page}
        << ", \"memo_file\": " << (memo.empty() ? "null" : JsonText(memo))
        << ", \"deleted\": " << deleted << ", \"fields\": [";
    for (int i = 0; i < t->FieldCount(); ++i) {
      const DbfField& f = t->fields()[i];
      out << (i > 0 ? ", " : "") << "{\"name\": " << JsonText(f.name)
          << ", \"type\": " << JsonText(std::string(1, f.type)) << ", \"length\": " << f.length
          << ", \"decimals\": " << int{f.decimals} << ", \"offset\": " << f.offset << "}";
    }
    out << "]}\n";
    return kExitOk;
  }
  char cp[8];
  std::snprintf(cp, sizeof cp, "0x%02X", h.code_page);
  out << "table       " << t->name() << "\n"
      << "version     " << VersionText(h) << "\n"
      << "updated     " << date << "\n"
      << "records     " << (count.ok() ? *count : 0) << " (header says " << h.record_count << ")\n"
      << "header      " << h.header_length << " bytes\n"
      << "record      " << h.record_length << " bytes\n"
      << "code page   " << cp << "\n"
      << "memo file   " << (memo.empty() ? "none" : memo) << "\n"
      << "fields      " << t->FieldCount() << "\n\n"
      << "    #  NAME        TYPE    LEN  DEC  OFFSET\n";
  for (int i = 0; i < t->FieldCount(); ++i) {
    const DbfField& f = t->fields()[i];
    // Right-aligned number in 5 columns, name left-aligned in 12, the type letter, then length,
    // decimals and offset right-aligned in 10, 5 and 8. The third field SALDO N(9,2) at offset 17
    // prints as "    3  SALDO       N         9    2      17".
    out << std::setw(5) << i + 1 << "  " << std::left << std::setw(12) << f.name << f.type
        << std::right << std::setw(10) << f.length << std::setw(5) << int{f.decimals}
        << std::setw(8) << f.offset << "\n";
  }
  out << "\ndeleted     " << deleted << "\n";
  return kExitOk;
}

int ExportTable(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "export"};
  std::string table;
  // AddCodePageOption points page at cp437 until --codepage replaces it, so *page below always
  // names a code page.
  const rt::base::CodePage* page = nullptr;
  app.add_option("TABLE", table, "the table")->required();
  AddCodePageOption(app, &page);
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  std::unique_ptr<DbfTable> t;
  if (int code = OpenForTool("export", table, true, &t, err); code != kExitOk) {
    return code;
  }
  std::string buf;
  // The two columns before the fields, in table order, are the record number and "*" for a deleted
  // record.
  CsvRow row{"_recno", "_deleted"};
  for (const DbfField& f : t->fields()) {
    row.push_back(f.name);
  }
  AppendCsvRow(row, buf);
  Value v;
  Status s = t->GoTop();
  for (; s.ok() && !t->eof(); s = t->Skip(1)) {
    // s keeps the failure so that it is reported once the loop ends.
    if (s = t->LoadRecord(); !s.ok()) {
      break;
    }
    row.assign({std::to_string(t->recno()), t->deleted() ? "*" : ""});
    // Field conversion stops at the first failing field, but the partial row is still appended
    // before the loop ends.
    for (int i = 0; i < t->FieldCount() && s.ok(); ++i) {
      row.push_back(ExportText(*t, i, *page, v, &s));
    }
    AppendCsvRow(row, buf);
    // Output is written in chunks of a little over 64 KiB, and always whole rows, so memory stays
    // bounded on large tables.
    if (buf.size() > (1 << 16)) {
      out << buf;
      buf.clear();
    }
  }
  // Rows already converted are written even when the loop stopped on an error; the error then
  // makes the exit code 1.
  out << buf;
  if (!s.ok()) {
    err << "tavix-db export: " << s.ToString() << "\n";
    return kExitDamage;
  }
  return kExitOk;
}

void IndexesLine(const char* what, const std::string& table, std::ostream& out) {
  if (rt::rdd::ORDCOUNT() == 0) {
    out << "no index files (" << rt::rdd::IndexFileMask(rt::rdd::AliasFromFileName(table)) << ")\n";
  } else {
    out << "indexes " << what << ": " << IndexList() << "\n";
  }
}

int PackTable(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "pack"};
  std::string table;
  std::vector<std::string> indexes;
  app.add_option("TABLE", table, "the table")->required();
  app.add_option("INDEX", indexes, "the indexes to rebuild (default: those named after the table)");
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  // These runtime functions act on the current work area, so the table must be opened before the
  // indexes are added and before the pack.
  return Guarded("pack", err, [&] {
    // Opened exclusively because the pack rewrites the table, the memo file and the indexes.
    rt::rdd::DBUSEAREA(false, "DBFNTX", table, {}, /*shared=*/false);
    // IndexesOf yields the indexes named on the command line, or else those the table's index-file
    // rule finds, so those are the ones rebuilt.
    for (const std::string& index : IndexesOf(table, indexes)) {
      rt::rdd::ORDLISTADD(index);
    }
    // The name is taken from the opened table, so the output shows the file actually resolved,
    // extension included.
    const std::string name = rt::rdd::WorkAreas::Get().Current()->table().name();
    // The count is taken before the pack for the report: 60 records with every third one deleted
    // give "60 records, 40 kept".
    int64_t before = rt::rdd::LASTREC();
    rt::rdd::DBPACK_();
    out << "packed " << name << ": " << before << " records, " << rt::rdd::LASTREC() << " kept\n";
    IndexesLine("rebuilt", table, out);
    return kExitOk;
  });
}

}  // namespace tavix::tools
