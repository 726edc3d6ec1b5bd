// The error handler: the message line, the quiet answers, the operator's answers through the
// runtime's raise point, the red window, the Error file and the program's end.
#include "app/error_handler.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/app_testutil.h"
#include "app/links.h"
#include "lib/log/event_log.h"
#include "rt/base/callstack.h"
#include "rt/base/date.h"
#include "rt/base/error.h"
#include "rt/base/lifecycle.h"
#include "rt/base/settings.h"
#include "rt/expr/compiler.h"
#include "rt/os/clock.h"
#include "rt/os/file.h"
#include "rt/rdd/db_functions.h"
#include "rt/station/station_table.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"

namespace tavix::app {
namespace {

namespace base = rt::base;
namespace term = rt::term;
using base::ErrorAnswer;
using base::Value;

using term::key::kEnter;
using term::key::kEsc;

// Each test starts from AppTest with a fixed date format and DEFERROR installed, so every
// RaiseError here reaches the handler.
class ErrorHandlerTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The handler's log date comes from DTOC, so a fixed format keeps the expected log text
    // stable.
    base::settings().SetDateFormat("dd-mm-yyyy");
    ERRORSYS();
  }
  // Builds the date the same way the handler does, so expected log lines match byte for byte.
  static std::string Today() {
    const rt::os::CivilDate d = rt::os::Today();
    return base::DTOC(base::MakeDate(d.year, d.month, d.day));
  }
  // A refused open of CUSTOMER.DBF with the given OS code.
  static base::ErrorRef OpenError(int os_code, bool retry, bool def) {
    // With OS code 32 and can_default true this error is answered quietly. Any other code, or no
    // default, leads to the dialog. The file name makes the message end in ": CUSTOMER.DBF".
    auto e = base::MakeError(base::gen::kOpen, "DBFNTX", 1001, "DBUSEAREA");
    e->os_code = os_code;
    e->filename = "CUSTOMER.DBF";
    e->can_retry = retry;
    e->can_default = def;
    return e;
  }
  // Raises `e` expecting the program's end; returns the exit code it ended with.
  static int RaiseExpectingEnd(const base::ErrorRef& e) {
    // In tests the program's end arrives as QuitCalled carrying the exit code. Reaching
    // ADD_FAILURE means the handler went back to the raise point instead.
    try {
      base::RaiseError(e);
    } catch (const QuitCalled& q) {
      return q.code;
    }
    ADD_FAILURE() << "the handler returned";
    return -1;
  }
};

TEST(ErrorMessage, PartsInOrder) {
  struct Case {
    int severity;
    std::string subsystem, description, filename, operation;
    std::string message;
  };
  const Case cases[] = {
      {2, "BASE", "Variable does not exist", "", "CLIENTE",
       "Error BASE/1003  Variable does not exist: CLIENTE"},
      {1, "BASE", "Variable does not exist", "", "CLIENTE",
       "Warning BASE/1003  Variable does not exist: CLIENTE"},
      {0, "BASE", "x", "", "", "Warning BASE/1003  x"},
      {3, "", "Open error", "", "",
       "Error ??"
       "?/1003  Open error"},
      {2, "DBFNTX", "", "", "DBUSEAREA", "Error DBFNTX/1003: DBUSEAREA"},
      {2, "DBFNTX", "Open error", "a.dbf", "DBUSEAREA", "Error DBFNTX/1003  Open error: a.dbf"},
  };
  for (const Case& c : cases) {
    base::ErrorObject e;
    e.severity = c.severity;
    e.subsystem = c.subsystem;
    e.sub_code = 1003;
    e.description = c.description;
    e.filename = c.filename;
    e.operation = c.operation;
    EXPECT_EQ(ERRORMESSAGE(e), c.message);
  }
}

// Three errors answered without any dialog. Division by zero comes back as a substitution with 0
// and leaves the network flag alone. The refused open and the append lock come back as a default
// and set the flag. No key wait and no log are expected.
TEST_F(ErrorHandlerTest, QuietAnswersNeedNoDialog) {
  lib::testutil::WaitRecorder& rec = RecordWaits();
  auto zero = base::MakeError(base::gen::kZeroDiv, "BASE", 1340, "/");
  zero->can_substitute = true;
  const ErrorAnswer z = base::RaiseError(zero);
  EXPECT_EQ(z.kind, ErrorAnswer::Kind::kSubstitute);
  EXPECT_EQ(z.value.number().AsDouble(), 0);
  EXPECT_FALSE(base::NetErr());

  EXPECT_EQ(base::RaiseError(OpenError(32, true, true)).kind, ErrorAnswer::Kind::kDefault);
  EXPECT_TRUE(base::NetErr());
  // Cleared so that the append lock has to set the flag itself.
  base::SetNetErr(false);
  auto append = base::MakeError(base::gen::kAppendLock, "DBFNTX", 1024, "DBAPPEND");
  append->can_default = true;
  EXPECT_EQ(base::RaiseError(append).kind, ErrorAnswer::Kind::kDefault);
  EXPECT_TRUE(base::NetErr());
  EXPECT_TRUE(rec.frames.empty());  // no key was waited for
  EXPECT_EQ(ErrorLog(), "");
}

// OS code 2 is not a sharing violation, so the operator is asked. 'r' and 'd' choose Retry and
// Default.
TEST_F(ErrorHandlerTest, RetryAndDefaultAnswers) {
  lib::testutil::WaitRecorder& rec = RecordWaits();
  Feed({'r'});
  EXPECT_EQ(base::RaiseError(OpenError(2, true, true)).kind, ErrorAnswer::Kind::kRetry);
  ASSERT_EQ(rec.frames.size(), 1u);
  const auto& f = rec.frames[0];
  const int row = f.Find("Error DBFNTX/1001  Open error: CUSTOMER.DBF");
  ASSERT_GT(row, 0);
  // The ";" that AskQuitRetryDefault puts before "(DOS Error 2)" breaks the alert text, so the
  // code shows on the row below the message.
  EXPECT_NE(f.rows[row + 1].find("(DOS Error 2)"), std::string::npos);
  const int buttons = f.Find("Quit");
  ASSERT_GT(buttons, row);
  EXPECT_LT(f.rows[buttons].find("Quit"), f.rows[buttons].find("Retry"));
  EXPECT_LT(f.rows[buttons].find("Retry"), f.rows[buttons].find("Default"));
  Feed({'d'});
  EXPECT_EQ(base::RaiseError(OpenError(2, true, true)).kind, ErrorAnswer::Kind::kDefault);
  // A sharing violation that cannot default asks as well.
  Feed({'r'});
  // OS code 32 without can_default is not quiet: the dialog appears and the network flag stays
  // clear.
  EXPECT_EQ(base::RaiseError(OpenError(32, true, false)).kind, ErrorAnswer::Kind::kRetry);
  EXPECT_FALSE(base::NetErr());
  EXPECT_TRUE(AllKeysRead());
}

// A missing-variable error offers Quit alone. The two Esc keys give answer 0 and are asked again,
// 'q' quits, and 'x' answers the final INKEY.
TEST_F(ErrorHandlerTest, QuitOnlyIsAskedAgainAfterEscThenTheRedWindowAndTheEnd) {
  lib::testutil::WaitRecorder& rec = RecordWaits();
  int outlog_calls = 0;
  links().function_exists = [](std::string_view name) { return name == "OUTLOG"; };
  links().call_function = [&outlog_calls](std::string_view) { ++outlog_calls; };
  auto e = base::MakeError(base::gen::kNoVar, "BASE", 1003, "CLIENTE");
  Feed({kEsc, kEsc, 'q', 'x'});  // 'x': any key ends, not only Esc
  {
    // The stack lists the innermost level first, from kFirstCallerLevel out: NET_USE(120), then
    // MAIN(40). The handler's own levels do not appear.
    base::CallFrame outer("MAIN", 40);
    base::CallFrame inner("NET_USE", 120);
    EXPECT_EQ(RaiseExpectingEnd(e), 1);
  }
  EXPECT_TRUE(AllKeysRead());
  EXPECT_EQ(base::ErrorLevel(), 1);
  EXPECT_EQ(outlog_calls, 1);
  // The end leaves exactly one tone, the cursor at MAXROW() column 0, exit code 1 and one OUTLOG
  // call.
  EXPECT_EQ(term_->tones(), 1);  // the 100 Hz tone
  EXPECT_EQ(term::ROW(), term::MAXROW());
  EXPECT_EQ(term::COL(), 0);
  const auto& alert = rec.frames.front();
  const int buttons = alert.Find("Quit");
  ASSERT_GT(buttons, 0);
  EXPECT_EQ(alert.rows[buttons].find("Retry"), std::string::npos);
  EXPECT_EQ(alert.rows[buttons].find("Default"), std::string::npos);
  const auto& end = rec.frames.back();  // waiting for the last key
  EXPECT_EQ(end.Column(5, "DISASTRO - CONTATTARE L'ASSISTENZA"), 7);
  EXPECT_GT(end.Find("Esc=Fine"), 5);
  // 0x04 and 0x0C are the attributes the window is checked against for its R/N frame and R+/N body
  // colours.
  EXPECT_EQ(end.Attr(5, 5), 0x04);  // the frame in R/N
  const int line = end.Find("Called from NET_USE(120)");
  ASSERT_GT(line, 5);
  EXPECT_NE(end.rows[line - 1].find("Error BASE/1003  Variable does not exist: CLIENTE"),
            std::string::npos);
  EXPECT_NE(end.rows[line + 1].find("Called from MAIN(40)"), std::string::npos);
  EXPECT_EQ(end.Attr(line, 6), 0x0C);  // the body in R+/N
  // Log lines end in CR LF: the dashes, the date, the message, then each caller.
  EXPECT_EQ(ErrorLog(), "----------\r\n" + Today() +
                            "\r\nError BASE/1003  Variable does not exist: CLIENTE\r\n"
                            "Called from NET_USE(120)\r\nCalled from MAIN(40)\r\n");
}

// With no default allowed, the OS 32 open error reaches Quit. DEFERROR then adds " (DOS Error 32)
// ", trailing blank included, to the logged message. No call levels are open, so the block has no
// caller lines.
TEST_F(ErrorHandlerTest, EachFaultAppendsABlockWithTheDosErrorAndPausesLongStacks) {
  Feed({'q', 'x'});
  EXPECT_EQ(RaiseExpectingEnd(OpenError(32, false, false)), 1);
  const std::string first = "----------\r\n" + Today() +
                            "\r\nError DBFNTX/1001  Open error: CUSTOMER.DBF (DOS Error 32) \r\n";
  EXPECT_EQ(ErrorLog(), first);
  // Sixteen levels and the message fill the window past one page: one pause.
  std::vector<std::unique_ptr<base::CallFrame>> frames;
  for (int i = 0; i < 16; ++i) {
    frames.push_back(std::make_unique<base::CallFrame>("LEVEL", 100 + i));
  }
  Feed({'q', ' ', 'x'});
  EXPECT_EQ(RaiseExpectingEnd(base::MakeError(base::gen::kNoVar, "BASE", 1003, "A")), 1);
  // Popping from the back ends the frames innermost first, the reverse of their entry.
  while (!frames.empty()) {
    frames.pop_back();
  }
  EXPECT_TRUE(AllKeysRead());
  const std::string log = ErrorLog();
  // The second fault is appended after the first block, not written over it.
  ASSERT_EQ(log.substr(0, first.size()), first);
  std::string second =
      "----------\r\n" + Today() + "\r\nError BASE/1003  Variable does not exist: A\r\n";
  for (int i = 15; i >= 0; --i) {
    second += "Called from LEVEL(" + std::to_string(100 + i) + ")\r\n";
  }
  EXPECT_EQ(log.substr(first.size()), second);
}

// The log path lies in a directory that does not exist, so every append fails. The end still comes
// with exit code 1.
TEST_F(ErrorHandlerTest, ALogThatCannotBeWrittenStillEndsTheProgram) {
  SetErrorLogName(dir_.Child("missing/dir/Error"));
  Feed({'q', 'x'});
  EXPECT_EQ(RaiseExpectingEnd(base::MakeError(base::gen::kNoVar, "BASE", 1003, "A")), 1);
  EXPECT_TRUE(AllKeysRead());
}

// The OUTLOG call raises an error of its own. CallOutlog's own block logs it and breaks, so no
// second dialog appears.
TEST_F(ErrorHandlerTest, AFaultWhileEndingEndsAtOnce) {
  links().function_exists = [](std::string_view) { return true; };
  links().call_function = [](std::string_view) {
    base::RaiseError(base::MakeError(base::gen::kNoFunc, "BASE", 1001, "OUTLOG"));
  };
  Feed({'q', 'x'});
  EXPECT_EQ(RaiseExpectingEnd(base::MakeError(base::gen::kNoVar, "BASE", 1003, "A")), 1);
  EXPECT_TRUE(AllKeysRead());  // no second dialog
  EXPECT_NE(ErrorLog().find("Error BASE/1001  Undefined function: OUTLOG\r\n"), std::string::npos);
  // The handler is whole again for the next fault.
  Feed({'r'});
  EXPECT_EQ(base::RaiseError(OpenError(2, true, true)).kind, ErrorAnswer::Kind::kRetry);
}

// Each case runs a different OUTLOG after Quit. The logged error and exit code 1 have to survive
// every one of them.
TEST_F(ErrorHandlerTest, TheEventLogNeitherHidesTheErrorNorChangesTheExitCode) {
  namespace stdfs = std::filesystem;
  // The working directory and STAT_ID are changed for the real event log and restored at the end.
  const stdfs::path saved = stdfs::current_path();
  stdfs::current_path(dir_.path());
  ::setenv("STAT_ID", "A", 1);
  lib::log::ResetStationRun();
  rt::rdd::DBCREATE("inoutlog.dbf", rt::station::StationFields());
  struct Case {
    std::string name;
    std::function<void()> outlog;
    std::vector<int> later_keys;  // answers to the event log's own questions
    std::string logged;           // what the log holds after the error's block
  };
  const std::vector<Case> cases = {
      {"a BREAK", [] { base::Break(Value("x")); }, {}, ""},
      {"an exception",
       [] { throw std::runtime_error("disk gone"); },
       {},
       "----------\r\n" + Today() + "\r\nOUTLOG: disk gone\r\n"},
      {"a changed exit code", [] { base::SetErrorLevel(0); }, {}, ""},
      {"a fault answered quietly, then one that is not",
       [] {
         auto refused = base::MakeError(base::gen::kOpen, "DBFNTX", 1001, "DBUSEAREA");
         refused->os_code = base::dos::kSharingViolation;
         refused->can_default = true;
         base::RaiseError(refused);
         EXPECT_TRUE(base::NetErr());
         base::RaiseError(base::MakeError(base::gen::kNoVar, "BASE", 1003, "STAT"));
         ADD_FAILURE() << "went on after the fault";
       },
       {},
       "----------\r\n" + Today() + "\r\nError BASE/1003  Variable does not exist: STAT\r\n"},
      // The station table held exclusively elsewhere: five attempts, the question ("No"),
      // the close that finds nothing open.
      {"the station table held", [] { lib::log::OUTLOG(); }, {'n', kEnter}, ""},
  };
  // Holding the station table exclusively makes the real OUTLOG's open fail and ask its question.
  auto held = rt::os::DefaultFileSystem().Open(
      "inoutlog.dbf",
      {rt::os::Access::kReadWrite, rt::os::Share::kExclusive, rt::os::Disposition::kMustExist});
  ASSERT_TRUE(held.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first leaves only this case's blocks in it.
    stdfs::remove(dir_.Child("Error"));
    links().function_exists = [](std::string_view name) { return name == "OUTLOG"; };
    links().call_function = [&c](std::string_view) { c.outlog(); };
    Feed({'q', 'x'});
    for (int k : c.later_keys) {
      term_->FeedKey(k, -1, -1, 10'000);  // after the retry waits of a refused open
    }
    EXPECT_EQ(RaiseExpectingEnd(base::MakeError(base::gen::kNoVar, "BASE", 1003, "A")), 1);
    EXPECT_EQ(base::ErrorLevel(), 1);
    EXPECT_TRUE(AllKeysRead());
    EXPECT_EQ(ErrorLog(), "----------\r\n" + Today() +
                              "\r\nError BASE/1003  Variable does not exist: A\r\n" + c.logged);
    // The handler is whole again for the next fault.
    Feed({'r'});
    EXPECT_EQ(base::RaiseError(OpenError(2, true, true)).kind, ErrorAnswer::Kind::kRetry);
  }
  // The handle and environment are released before leaving, so later tests find the table free.
  held->reset();
  ::unsetenv("STAT_ID");
  lib::log::ResetStationRun();
  stdfs::current_path(saved);
}

TEST_F(ErrorHandlerTest, RuntimeErrorsReachTheHandler) {
  namespace rdd = rt::rdd;
  lib::testutil::WaitRecorder& rec = RecordWaits();
  // Division by zero inside an expression goes through the handler's quiet answer and evaluates to
  // 0.
  EXPECT_EQ(rt::expr::EvalText("10 / 0").number().AsDouble(), 0);  // no dialog
  EXPECT_TRUE(rec.frames.empty());

  const std::string file = dir_.Child("clienti.dbf");
  Feed({'d'});  // a missing table: asked, Default chosen
  // A missing table reaches the dialog with OS code 2. Default makes DBUSEAREA return false.
  EXPECT_FALSE(rdd::DBUSEAREA(true, "DBFNTX", file));
  ASSERT_EQ(rec.frames.size(), 1u);
  EXPECT_GE(rec.frames[0].Find("Open error"), 0);
  EXPECT_GE(rec.frames[0].Find("(DOS Error 2)"), 0);

  rdd::DBCREATE(
      file,
      Value::NewList({Value::NewList({Value("NOME"), Value("C"), Value::Int(10), Value::Int(0)})}));
  ASSERT_TRUE(rdd::DBUSEAREA(true, "DBFNTX", file, "UNO", false));  // held exclusively
  // The second open meets the exclusive hold. It is refused quietly with the network flag set, and
  // no new frame is added.
  EXPECT_FALSE(rdd::DBUSEAREA(true, "DBFNTX", file, "DUE"));        // refused quietly
  EXPECT_TRUE(base::NetErr());
  EXPECT_EQ(rec.frames.size(), 1u);
  EXPECT_TRUE(AllKeysRead());
  rdd::DBCLOSEALL();
}

// Each kind of escaping fault ends through FatalException and appends one block. The inner LIST_TB
// frame is already unwound when the log is written, so only MAIN(77) is listed.
TEST_F(ErrorHandlerTest, ExceptionsOutOfTheCommandLoopEndTheProgramWithALogBlock) {
  struct Case {
    std::function<void()> body;
    std::string text;
  };
  const Case cases[] = {
      {[] { base::Break(Value("x")); }, "BREAK outside any recovery scope"},
      {[] { throw std::bad_alloc(); }, "out of memory"},
      {[] { throw std::runtime_error("terminal lost"); }, "terminal lost"},
      {[] { throw 7; }, "unknown exception"},
  };
  std::string expected;
  for (const Case& c : cases) {
    int code = -1;
    try {
      base::CallFrame frame("MAIN", 77);
      RunGuarded([&c] {
        base::CallFrame inner("LIST_TB", 5);  // unwound before the log is written
        c.body();
      });
    } catch (const QuitCalled& q) {
      code = q.code;
    }
    EXPECT_EQ(code, 1) << c.text;
    expected += "----------\r\n" + Today() + "\r\nUnrecoverable error: " + c.text +
                "\r\nCalled from MAIN(77)\r\n";
  }
  EXPECT_EQ(ErrorLog(), expected);
  int ran = 0;
  // A body that returns normally runs once and leaves nothing else behind.
  RunGuarded([&ran] { ++ran; });
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace tavix::app
