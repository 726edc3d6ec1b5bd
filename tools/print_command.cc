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

int Usage(std::ostream& err, const std::string& why) {
  err << "tavix-db print: " << why
      << "\nusage: tavix-db print TABLE [--fields F1,F2] [--order INDEX.ntx] [--where EXPR] "
         "[-o FILE]\n";
  return kExitUsage;
}

// Parses `args`; "" or the reason they are wrong.
std::string Parse(const Args& args, PrintArgs* p) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool valued = a == "--fields" || a == "--order" || a == "--where" || a == "-o";
    if (valued && i + 1 >= args.size()) {
      return a + " needs a value";
    }
    if (a == "--fields") {
      for (std::string_view rest = args[++i]; !rest.empty();) {
        const size_t comma = rest.find(',');
        const std::string name = base::UPPER(base::ALLTRIM(rest.substr(0, comma)));
        if (!name.empty()) {
          p->fields.push_back(name);
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
    } else if (a == "--order") {
      p->order = args[++i];
    } else if (a == "--where") {
      p->where = args[++i];
    } else if (a == "-o") {
      p->output = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else if (p->table.empty()) {
      p->table = a;
    } else {
      return "one table only";
    }
  }
  return p->table.empty() ? "no table given" : "";
}

struct Column {
  report::ListingColumn layout;
  int field = 0;  // FIELDPOS
};

// The columns of the open table: every field, or those named (in that order).
bool Columns(const PrintArgs& p, std::vector<Column>* out, std::ostream& err) {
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
  PrintArgs p;
  if (const std::string why = Parse(args, &p); !why.empty()) {
    return Usage(err, why);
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
  auto flush = [&]() {
    const base::Status s = file ? file->Append(pending) : base::Status::Ok();
    if (!file) {
      out << pending;
    }
    pending.clear();
    return s.ok();
  };
  auto line = [&](const std::string& text) {
    pending += utf8 ? base::ToUtf8(text, base::Cp437()) : text;
    pending += '\n';
    return pending.size() < (64u << 10) || flush();
  };

  std::vector<report::ListingColumn> layouts;
  for (const Column& c : columns) {
    layouts.push_back(c.layout);
  }
  report::WidenColumns(layouts);
  const std::string shown_name = p.table.substr(p.table.find_last_of("/\\") + 1);
  const report::ListingFrame frame = report::MakeListingFrame(layouts, shown_name);
  bool written = line(report::WithPageNumber(frame.header[0], 1));
  for (size_t i = 1; i < frame.header.size(); ++i) {
    written = written && line(frame.header[i]);
  }
  std::vector<Value> values(columns.size());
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
  written = written && line(frame.footer) && flush();
  const base::Status done = !written ? base::Status::Error(base::ErrorKind::kIo, "write failed")
                            : file   ? file->Commit()
                                     : base::Status::Ok();
  if (!done.ok()) {
    err << "tavix-db print: " << p.output << ": " << done.ToString() << "\n";
    return kExitDamage;
  }
  return kExitOk;
}

}  // namespace tavix::tools
