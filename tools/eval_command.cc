/*
 * Runs the eval command. The arguments are reordered so that expressions follow "--", then parsed
 * by CLI11. The start-up settings and an error block that throws are installed, and an optional
 * table is opened with its indexes. Each expression, from the arguments or from standard input, is
 * converted from UTF-8 to cp437, evaluated, and printed as one line through Append, which
 * CanonicalText also uses. The per-line results set the exit code: kExitOk when all succeeded,
 * kExitDamage when any failed, and kExitUsage when memory ran out, which also skips the remaining
 * lines.
 */
#include "tools/eval_command.h"

#include <cstddef>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>

#include "rt/base/codepage.h"
#include "rt/base/date.h"
#include "rt/base/error.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/expr/compiler.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/table_functions.h"
#include "tools/command_line.h"

namespace tavix::tools {

using rt::base::Value;

namespace {

// Lists can contain themselves; deeper levels print as "{...}".
constexpr int kMaxListDepth = 32;

// Bytes from 128 up are gathered in `high` and converted to UTF-8 in one call per run; each byte
// below 128 flushes that run first, so the output keeps the byte order. For example, "a" followed
// by CHR(9) comes out as "a\x09" inside the quotes.
void AppendText(std::string_view bytes, std::string& out) {
  out.push_back('"');
  std::string high;
  auto flush = [&] {
    out += rt::base::ToUtf8(high, rt::base::Cp437());
    high.clear();
  };
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 128) {
      high.push_back(c);
      continue;
    }
    flush();
    if (b < 32) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  // Converts a run of high bytes that ends the text.
  flush();
  out.push_back('"');
}

// `depth` counts the list nesting. A list that contains itself stops at kMaxListDepth and prints
// "{...}" instead of recursing without end.
void Append(const Value& v, std::string& out, int depth) {
  switch (v.type()) {
    case rt::base::Type::kNil:
      out += "NIL";
      return;
    case rt::base::Type::kLogical:
      out += v.logical() ? ".T." : ".F.";
      return;
    case rt::base::Type::kNumber:
      out += rt::base::STR(v.number());
      return;
    case rt::base::Type::kText:
    case rt::base::Type::kMemo:
      AppendText(v.text(), out);
      return;
    case rt::base::Type::kDate:
      out += rt::base::DTOS(v.date());
      return;
    case rt::base::Type::kBlock:
      out += "BLOCK";
      return;
    case rt::base::Type::kHash:
      out += "HASH";
      return;
    case rt::base::Type::kObject:
      out += "OBJECT";
      return;
    case rt::base::Type::kList:
      if (depth >= kMaxListDepth) {
        out += "{...}";
        return;
      }
      out.push_back('{');
      // Each item is printed one level deeper, with commas only between items, so an empty list
      // prints as "{}".
      for (size_t i = 0; i < v.list()->items.size(); ++i) {
        if (i > 0) {
          out.push_back(',');
        }
        Append(v.list()->items[i], out, depth + 1);
      }
      out.push_back('}');
      return;
  }
}

// kOutOfMemory is kept apart from kFailed so that RunEval can stop the run instead of going on to
// the next line.
enum class LineResult { kOk, kFailed, kOutOfMemory };

// Evaluates one expression and prints its line.
LineResult EvalLine(const std::string& utf8_text) {
  // Evaluation works on cp437 text. The result text and the error description are converted back
  // to UTF-8 when they are printed.
  std::string text = rt::base::FromUtf8(utf8_text, rt::base::Cp437());
  try {
    Value v = rt::expr::EvalText(text);
    std::string line(1, v.TypeLetter());
    line.push_back('\t');
    Append(v, line, 0);
    std::printf("%s\n", line.c_str());
    return LineResult::kOk;
  } catch (const EvalFailure& f) {
    const rt::base::ErrorObject& e = *f.error;
    std::printf("ERR\t%d\t%s\t%d\t%s\n", e.gen_code, e.subsystem.c_str(), e.sub_code,
                rt::base::ToUtf8(e.description, rt::base::Cp437()).c_str());
    if (e.gen_code == rt::base::gen::kMem) {
      return LineResult::kOutOfMemory;
    }
  } catch (const rt::base::BreakSignal&) {
    // A break prints an error line with zero codes, in the same five-field TAB layout as a runtime
    // error.
    std::printf("ERR\t0\tBASE\t0\tBREAK\n");
  }
  return LineResult::kFailed;
}

// Expressions may begin with a minus sign: every argument that is not an option (or an
// option's value) is put after "--", so that CLI11 takes it as an expression whatever it looks
// like. The order of the expressions stays.
Args OptionsFirst(const Args& args) {
  Args options;
  Args texts;
  // Only "--table" and "--index" take the next argument as their value. For example, {"-1",
  // "--table", "T.DBF", "2"} becomes {"--table", "T.DBF", "--", "-1", "2"}. An existing "--" ends
  // the scan, and everything after it follows the texts gathered so far.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      texts.insert(texts.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (!a.starts_with("--")) {
      texts.push_back(a);
      continue;
    }
    options.push_back(a);
    // A trailing "--table" with no value is passed on alone, so CLI11 reports it.
    if ((a == "--table" || a == "--index") && i + 1 < args.size()) {
      options.push_back(args[++i]);
    }
  }
  options.push_back("--");
  options.insert(options.end(), texts.begin(), texts.end());
  return options;
}

}  // namespace

void UseStartupSettings(bool exact) {
  rt::base::Settings& s = rt::base::settings();
  s.SetDateFormat("dd-mm-yyyy");
  s.SetCentury(true);
  s.epoch = 1930;
  s.decimals = 9;
  s.exact = exact;
}

void ThrowRuntimeErrors() {
  // a[0] holds the error object. Throwing here unwinds out of the evaluation to the catch in
  // EvalLine or in OpenTableForExpressions.
  rt::base::SetErrorBlock(rt::base::MakeBlock([](std::span<const Value> a) -> Value {
    throw EvalFailure{std::static_pointer_cast<rt::base::ErrorObject>(a[0].object())};
  }));
}

bool OpenTableForExpressions(const char* cmd, const std::string& file,
                             const std::vector<std::string>& indexes) {
  rt::rdd::InstallTableFunctions();
  try {
    rt::rdd::DBUSEAREA(false, "DBFNTX", file, {}, /*shared=*/true, /*read_only=*/true);
    for (const std::string& index : indexes) {
      rt::rdd::ORDLISTADD(index);
    }
    if (!indexes.empty()) {
      // Orders are numbered from 1 in the order the indexes were added, so the count selects the
      // last one. DBGOTOP then moves to its first key.
      rt::rdd::DBSETORDER(static_cast<int>(indexes.size()));
      rt::rdd::DBGOTOP();
    }
  } catch (const EvalFailure& f) {
    std::fprintf(stderr, "tavix-db %s: cannot open %s: %s\n", cmd, f.error->filename.c_str(),
                 rt::base::ToUtf8(f.error->description, rt::base::Cp437()).c_str());
    return false;
  }
  return true;
}

std::string CanonicalText(const Value& v) {
  std::string out;
  Append(v, out, 0);
  return out;
}

int RunEval(const Args& args) {
  CLI::App app{"", "eval"};
  bool exact_off = false;
  std::string table;
  std::vector<std::string> indexes;
  std::vector<std::string> texts;
  app.add_flag("--exact-off", exact_off, "compare texts as SET EXACT OFF does");
  app.add_option("--table", table, "open this table (shared, read-only) for the expressions")
      ->type_name("FILE");
  app.add_option("--index", indexes, "attach this index to the table (the last one controls)")
      ->type_name("F.ntx")
      ->allow_extra_args(false);
  app.add_option("EXPR", texts, "the expressions (default: one per line of standard input)");
  // A value here means parsing already ended the run, with help or a usage error, and holds its
  // exit code.
  if (const std::optional<int> end = ParseCommand(app, OptionsFirst(args), std::cout, std::cerr)) {
    return *end;
  }
  UseStartupSettings(!exact_off);
  ThrowRuntimeErrors();
  if (table.empty() && !indexes.empty()) {
    return UsageError(app, "--index needs --table", std::cerr);
  }
  if (!table.empty() && !OpenTableForExpressions("eval", table, indexes)) {
    return kExitUsage;
  }
  // Memory running out ends the run (exit 2) after its line: what follows may need it too.
  bool all_ok = true;
  bool out_of_memory = false;
  auto run = [&](const std::string& text) {
    LineResult r = EvalLine(text);
    all_ok = all_ok && r == LineResult::kOk;
    // This is assigned rather than combined, but the loops stop as soon as it is true, so it still
    // holds at the end.
    out_of_memory = r == LineResult::kOutOfMemory;
    // Flushing after each line lets a process reading the pipe see each result before it sends the
    // next input.
    std::fflush(stdout);
    if (out_of_memory) {
      std::fprintf(stderr, "tavix-db eval: out of memory\n");
    }
  };
  if (!texts.empty()) {
    for (size_t i = 0; i < texts.size() && !out_of_memory; ++i) {
      run(texts[i]);
    }
  } else {
    std::string line;
    while (!out_of_memory && std::getline(std::cin, line)) {
      // Drops the CR of CRLF input so that it does not become part of the expression.
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      run(line);
    }
  }
  // Running out of memory takes precedence over the failed-line code.
  if (out_of_memory) {
    return kExitUsage;
  }
  return all_ok ? kExitOk : kExitDamage;
}

}  // namespace tavix::tools
