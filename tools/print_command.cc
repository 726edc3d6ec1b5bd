/*
 * Lists a table's records as a text listing. PrintTable parses the options and opens the table,
 * through an index when --order is given. It builds the columns from DBSTRUCT and compiles
 * --where, then walks from DBGOTOP to end of file. It writes a header frame, one line for each
 * record that passes, and a footer. Lines collect in a buffer that is flushed to standard output
 * or to a ReplacingFile at 64 KiB and at the end. The file is committed only after every write
 * succeeds, so a failure leaves any existing file untouched.
 */
#include "tools/print_command.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/base/codepage.h"
#include "rt/base/text.h"
#include "rt/expr/compiler.h"
#include "rt/expr/eval_limits.h"
#include "rt/os/env.h"
#include "rt/os/replacing_file.h"
#include "rt/rdd/db_functions.h"
#include "rt/report/listing.h"
#include "tools/command_line.h"
#include "tools/eval_command.h"

namespace tavix::tools {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace report = rt::report;
using base::Value;

namespace {

struct PrintArgs {
  std::string table;
  std::vector<std::string> fields;  // upper case; empty: all
  std::string order;
  std::string where;
  std::string output;
};

// `field` is the 1-based field position that FIELDGET takes.
struct Column {
  report::ListingColumn layout;
  int field = 0;  // FIELDPOS
};

// The columns of the open table: every field, or those named (in that order).
bool Columns(const PrintArgs& p, std::vector<Column>* out, std::ostream& err) {
  // Each DBSTRUCT row holds name, type, width and decimals in that order; an empty type is read as
  // 'C'.
  const Value structure = rdd::DBSTRUCT();
  std::vector<Column> all;
  for (const Value& field : structure.list()->items) {
    const auto& f = field.list()->items;
    all.push_back({{.name = f[0].text(),
                    .type = f[1].text().empty() ? 'C' : f[1].text()[0],
                    .width = static_cast<int>(f[2].number().AsDouble()),
                    .decimals = static_cast<int>(f[3].number().AsDouble())},
                   static_cast<int>(all.size()) + 1});
  }
  if (p.fields.empty()) {
    *out = std::move(all);
    return true;
  }
  for (const std::string& name : p.fields) {
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const Column& c) { return base::UPPER(c.layout.name) == name; });
    if (it == all.end()) {
      err << "tavix-db print: " << p.table << " has no field " << name << "\n";
      return false;
    }
    out->push_back(*it);
  }
  return true;
}

// Whether the current record passes `where`; nullopt, with the error told, when it fails.
std::optional<bool> Passes(rt::expr::Expression& where, std::ostream& err) {
  try {
    // The budget is set before each record's evaluation and set back to -1 on both the normal and
    // the throwing path.
    rt::expr::SetEvaluationBudget(kWhereStepsPerRecord);
    const Value v = where.Evaluate();
    rt::expr::SetEvaluationBudget(-1);
    if (!v.IsLogical()) {
      err << "tavix-db print: --where gives a value of type " << v.TypeLetter()
          << ", not a logical, at record " << rdd::RECNO() << "\n";
      return std::nullopt;
    }
    return v.logical();
  } catch (const EvalFailure& f) {
    rt::expr::SetEvaluationBudget(-1);
    const base::ErrorObject& e = *f.error;
    err << "tavix-db print: --where failed at record " << rdd::RECNO() << ": "
        << base::ToUtf8(e.description, base::Cp437()) << " (" << e.subsystem << "/" << e.sub_code
        << ")"
        << (e.sub_code == rt::expr::kSubBudget
                ? ": more than " + std::to_string(kWhereStepsPerRecord) + " steps"
                : "")
        << "\n";
    return std::nullopt;
  }
}

}  // namespace

int PrintTable(const Args& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "print"};
  PrintArgs p;
  app.add_option("TABLE", p.table, "the table")->required();
  app.add_option("--fields", "the fields to list, in this order (default: all)")
      ->type_name("F1,F2")
      ->each([&p](const std::string& list) {
        // Splits on commas, trims each part and makes it upper case, skipping empty parts: " name,
        // ,qty" gives NAME and QTY. A repeated --fields option appends to the same list.
        for (std::string_view rest = list; !rest.empty();) {
          const size_t comma = rest.find(',');
          const std::string name = base::UPPER(base::ALLTRIM(rest.substr(0, comma)));
          if (!name.empty()) {
            p.fields.push_back(name);
          }
          rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
      });
  app.add_option("--order", p.order, "list in the order of this index")->type_name("INDEX.ntx");
  app.add_option("--where", p.where, "list the records for which EXPR is true")->type_name("EXPR");
  app.add_option("-o", p.output, "write to FILE (replaced whole) instead of standard output")
      ->type_name("FILE");
  if (const std::optional<int> end = ParseCommand(app, args, out, err)) {
    return *end;
  }
  UseStartupSettings(/*exact=*/true);
  ThrowRuntimeErrors();
  if (!OpenTableForExpressions(
          "print", p.table,
          p.order.empty() ? std::vector<std::string>{} : std::vector<std::string>{p.order})) {
    return kExitUsage;
  }
  std::vector<Column> columns;
  if (!Columns(p, &columns, err)) {
    return kExitUsage;
  }
  rt::expr::ExpressionRef where;
  if (!p.where.empty()) {
    // The expression is converted from UTF-8 to code page 437 before it is compiled.
    auto compiled = rt::expr::Compile(base::FromUtf8(p.where, base::Cp437()));
    if (!compiled.ok()) {
      err << "tavix-db print: --where: " << compiled.status().message() << "\n";
      return kExitUsage;
    }
    where = *compiled;
  }

  std::unique_ptr<rt::os::ReplacingFile> file;
  if (!p.output.empty()) {
    auto created = rt::os::ReplacingFile::Create(p.output);
    if (!created.ok()) {
      err << "tavix-db print: " << created.status().ToString() << "\n";
      return kExitUsage;
    }
    file = std::move(*created);
  }
  const bool utf8 = rt::os::LocaleIsUtf8();
  std::string pending;
  // Writes and clears the buffer every time. It reports failure only when the file append fails;
  // writes to standard output always count as success.
  auto flush = [&]() {
    const base::Status s = file ? file->Append(pending) : base::Status::Ok();
    if (!file) {
      out << pending;
    }
    pending.clear();
    return s.ok();
  };
  // Each line is converted to UTF-8 when the locale asks for it. The buffer is flushed once it
  // reaches 65536 bytes, and false means that flush failed.
  auto line = [&](const std::string& text) {
    pending += utf8 ? base::ToUtf8(text, base::Cp437()) : text;
    pending += '\n';
    return pending.size() < (64u << 10) || flush();
  };

  std::vector<report::ListingColumn> layouts;
  for (const Column& c : columns) {
    layouts.push_back(c.layout);
  }
  // Widening happens before the frame and the record lines are made, so both use the same widths.
  // `layouts` stays in step with `columns` and `values`.
  report::WidenColumns(layouts);
  // With no slash or backslash, npos + 1 wraps to 0 and the whole name is shown.
  const std::string shown_name = p.table.substr(p.table.find_last_of("/\\") + 1);
  const report::ListingFrame frame = report::MakeListingFrame(layouts, shown_name);
  bool written = line(report::WithPageNumber(frame.header[0], 1));
  for (size_t i = 1; i < frame.header.size(); ++i) {
    written = written && line(frame.header[i]);
  }
  std::vector<Value> values(columns.size());
  // The loop stops at the first failed write as well as at end of file.
  for (rdd::DBGOTOP(); written && !rdd::EOF_(); rdd::DBSKIP(1)) {
    if (where) {
      const std::optional<bool> passes = Passes(*where, err);
      if (!passes) {
        return kExitDamage;  // the output file, if any, is left as it was
      }
      if (!*passes) {
        continue;
      }
    }
    for (size_t i = 0; i < columns.size(); ++i) {
      values[i] = rdd::FIELDGET(columns[i].field);
    }
    written = line(report::RecordLine(layouts, values));
  }
  // The footer and the final flush run only if every earlier write succeeded.
  written = written && line(frame.footer) && flush();
  // A failed write becomes an I/O error; otherwise the file is committed, and standard output
  // needs no final step. For standard output the error message shows an empty name.
  const base::Status done = !written ? base::Status::Error(base::ErrorKind::kIo, "write failed")
                            : file   ? file->Commit()
                                     : base::Status::Ok();
  if (!done.ok()) {
    err << "tavix-db print: " << p.output << ": " << done.ToString() << "\n";
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace tavix::tools
