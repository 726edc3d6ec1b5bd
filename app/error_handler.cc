#include "app/error_handler.h"

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "app/links.h"
#include "lib/str/dosappe.h"
#include "lib/win/alert.h"
#include "lib/win/output.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/date.h"
#include "rt/base/lifecycle.h"
#include "rt/base/text.h"
#include "rt/os/clock.h"
#include "rt/rdd/work_area.h"
#include "rt/term/input.h"
#include "rt/term/terminal.h"

namespace tavix::app {

namespace base = rt::base;
namespace term = rt::term;
namespace win = lib::win;
using base::Value;

namespace {

// The call levels of the failing code start here: level 0 is the handler, 1 its block.
constexpr int kFirstCallerLevel = 2;
// The low tone of the fatal-error window, before it waits for the last key.
constexpr rt::term::Tone kEndTone{.frequency = 100, .ticks = 1};

std::string& LogName() {
  static std::string name = "Error";
  return name;
}

// True while the handler asks the operator or ends the program: a fault raised meanwhile
// (by the dialog, the log or OUTLOG) ends the program at once instead of asking again.
bool& Busy() {
  static bool busy = false;
  return busy;
}

// Marks the handler busy for its lifetime. The program's real end never comes back; a
// test's end does, by an exception, and leaves the handler whole.
class BusyScope {
 public:
  BusyScope() { Busy() = true; }
  ~BusyScope() { Busy() = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

std::string Today() {
  const rt::os::CivilDate d = rt::os::Today();
  return base::DTOC(base::MakeDate(d.year, d.month, d.day));
}

// "Called from NAME(line)" for every level from `first` out.
std::vector<std::string> CallerLines(int first) {
  std::vector<std::string> lines;
  for (int level = first; !base::PROCNAME(level).empty(); ++level) {
    lines.push_back("Called from " + base::TRIM(base::PROCNAME(level)) + "(" +
                    std::to_string(base::PROCLINE(level)) + ")");
  }
  return lines;
}

// The answers given without asking: 0 for a division by zero; for a refused open (sharing
// violation) and a failed append lock that may fail quietly, the network-error flag and .F.
std::optional<Value> QuietAnswer(const base::ErrorObject& e) {
  if (e.gen_code == base::gen::kZeroDiv) {
    return Value::Int(0);
  }
  if (e.can_default &&
      ((e.gen_code == base::gen::kOpen && e.os_code == base::dos::kSharingViolation) ||
       e.gen_code == base::gen::kAppendLock)) {
    base::SetNetErr(true);
    return Value(false);
  }
  return std::nullopt;
}

// The dashes, today's date and `message`, appended to the log.
void AppendBlock(const std::string& message) {
  lib::str::DOSAPPE(LogName(), "----------");
  lib::str::DOSAPPE(LogName(), Today());
  lib::str::DOSAPPE(LogName(), message);
}

// Puts `block` in force for the scope's lifetime.
class ErrorBlockScope {
 public:
  explicit ErrorBlockScope(Value block) : previous_(base::SetErrorBlock(std::move(block))) {}
  ~ErrorBlockScope() { base::SetErrorBlock(previous_); }
  ErrorBlockScope(const ErrorBlockScope&) = delete;
  ErrorBlockScope& operator=(const ErrorBlockScope&) = delete;

 private:
  Value previous_;
};

// Lets the event log mark the station as gone. A fault inside it (an error raised, a BREAK, an
// exception) is appended to the log as a block of its own and ends the event log's work there;
// it never reaches the handler again, so the error already shown stays the one reported and
// the program's end goes on.
void CallOutlog() {
  ErrorBlockScope guard(base::MakeBlock([](std::span<const Value> args) {
    const base::ErrorRef e = args.empty() || !args[0].IsObject()
                                 ? nullptr
                                 : std::dynamic_pointer_cast<base::ErrorObject>(args[0].object());
    if (e != nullptr) {
      if (std::optional<Value> quiet = QuietAnswer(*e)) {
        return *quiet;
      }
      AppendBlock(ERRORMESSAGE(*e));
    }
    base::Break();
  }));
  try {
    links().call_function("OUTLOG");
  } catch (const base::BreakSignal&) {
  } catch (const std::exception& ex) {
    AppendBlock(std::string("OUTLOG: ") + ex.what());
  }
}

// Asks until a button is chosen (Esc is no answer); returns its text.
std::string AskQuitRetryDefault(const base::ErrorObject& e, const std::string& message) {
  std::vector<Value> buttons = {Value("Quit")};
  if (e.can_retry) {
    buttons.emplace_back("Retry");
  }
  if (e.can_default) {
    buttons.emplace_back("Default");
  }
  const std::string text =
      e.os_code != 0 ? message + ";(DOS Error " + std::to_string(e.os_code) + ")" : message;
  int answer = 0;
  while (answer == 0) {
    answer = win::ALERT(Value(text), buttons);
  }
  return buttons[static_cast<size_t>(answer - 1)].text();
}

// Steps after Quit: the red window, the log, the pause, OUTLOG and the end.
[[noreturn]] void ShowAndEnd(const std::string& message) {
  win::WindowRecord w = win::WINOPEN(5, 5, 23, 75,
                                     {.title = "DISASTRO - CONTATTARE L'ASSISTENZA",
                                      .frame_colour = "R/N,R+/N,,,R/N",
                                      .body_colour = "R+/N,R+/N,,,R/N",
                                      .frame_glyphs = std::string(win::kDefaultFrame)});
  win::WINPUSH(w, message, 1, true);
  lib::str::DOSAPPE(LogName(), "----------");
  lib::str::DOSAPPE(LogName(), Today());
  lib::str::DOSAPPE(LogName(), message);
  for (const std::string& line : CallerLines(kFirstCallerLevel)) {
    win::WINPUSH(w, line, 1, true);
    lib::str::DOSAPPE(LogName(), line);
  }
  win::WINTIT(w, 1, "Esc=Fine");
  term::TONE(kEndTone);
  term::INKEY(0);
  // The exit code is settled before the event log runs (an end of the program from inside
  // it ends with 1 too) and again after it, whatever it set.
  base::SetErrorLevel(1);
  if (links().function_exists("OUTLOG")) {
    CallOutlog();
  }
  term::SETPOS(term::MAXROW(), 0);
  base::SetErrorLevel(1);
  base::Quit(1);
}

// A fault raised while the handler ends the program: logged, then the end without dialogs.
[[noreturn]] void EndAtOnce(const std::string& message) {
  AppendBlock(message);
  base::SetErrorLevel(1);
  base::Quit(1);
}

}  // namespace

void ERRORSYS() {
  base::SetErrorBlock(base::MakeBlock([](std::span<const Value> args) {
    base::CallFrame frame("(b)ERRORSYS", __LINE__);
    if (args.empty() || !args[0].IsObject()) {
      return Value(false);
    }
    auto e = std::dynamic_pointer_cast<base::ErrorObject>(args[0].object());
    return e ? DEFERROR(e) : Value(false);
  }));
}

Value DEFERROR(const base::ErrorRef& e) {
  base::CallFrame frame("DEFERROR", __LINE__);
  if (std::optional<Value> quiet = QuietAnswer(*e)) {
    return *quiet;
  }
  std::string message = ERRORMESSAGE(*e);
  if (Busy()) {
    EndAtOnce(message);
  }
  BusyScope busy;
  frame.At(__LINE__);
  const std::string answer = AskQuitRetryDefault(*e, message);
  if (answer == "Retry") {
    return Value(true);
  }
  if (answer == "Default") {
    return Value(false);
  }
  if (e->os_code != 0) {
    message += " (DOS Error " + std::to_string(e->os_code) + ") ";
  }
  frame.At(__LINE__);
  ShowAndEnd(message);
}

std::string ERRORMESSAGE(const base::ErrorObject& e) {
  std::string m = e.severity > base::severity::kWarning ? "Error " : "Warning ";
  m += e.subsystem.empty() ? "???" : e.subsystem;
  m += "/" + std::to_string(e.sub_code);
  if (!e.description.empty()) {
    m += "  " + e.description;
  }
  if (!e.filename.empty()) {
    m += ": " + e.filename;
  } else if (!e.operation.empty()) {
    m += ": " + e.operation;
  }
  return m;
}

void FatalException(std::string_view what) {
  const std::string message = "Unrecoverable error: " + std::string(what);
  lib::str::DOSAPPE(LogName(), "----------");
  lib::str::DOSAPPE(LogName(), Today());
  lib::str::DOSAPPE(LogName(), message);
  for (const std::string& line : CallerLines(0)) {
    lib::str::DOSAPPE(LogName(), line);
  }
  base::RunExitHooks();  // the terminal is back before the text goes out
  std::fprintf(stderr, "tavix: %s\n", message.c_str());
  base::SetErrorLevel(1);
  base::Quit(1);
}

void RunGuarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const base::BreakSignal&) {
    FatalException("BREAK outside any recovery scope");
  } catch (const std::bad_alloc&) {
    FatalException("out of memory");
  } catch (const std::exception& e) {
    FatalException(e.what());
  } catch (...) {
    FatalException("unknown exception");
  }
}

void CloseTablesAtExit() {
  static const int kHook = base::AddExitHook([] {
    const base::Status s = rt::rdd::WorkAreas::Get().CloseAll();
    if (!s.ok()) {
      lib::str::DOSAPPE(LogName(), "----------");
      lib::str::DOSAPPE(LogName(), Today());
      lib::str::DOSAPPE(LogName(), "Chiusura tabelle non riuscita: " + s.ToString());
    }
  });
  (void)kHook;
}

ErrorFilter::ErrorFilter(Fn fn) : fn_(std::move(fn)) {
  previous_ = base::SetErrorBlock(base::MakeBlock([this](std::span<const Value> args) {
    const base::ErrorRef e = args.empty() || !args[0].IsObject()
                                 ? nullptr
                                 : std::dynamic_pointer_cast<base::ErrorObject>(args[0].object());
    const PassOn pass_on = [this, args, e] {
      if (previous_.IsBlock()) {
        return base::Eval(previous_, args);
      }
      return e != nullptr ? base::BuiltinErrorHandler(e) : Value(false);
    };
    return e != nullptr ? fn_(e, pass_on) : pass_on();
  }));
}

ErrorFilter::~ErrorFilter() { base::SetErrorBlock(previous_); }

std::string SetErrorLogName(std::string name) { return std::exchange(LogName(), std::move(name)); }

}  // namespace tavix::app
