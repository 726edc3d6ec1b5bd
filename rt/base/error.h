// The error object, the error block and the one place where runtime errors are raised.
// Runtime operations build an ErrorObject and call RaiseError(); the installed error block
// (ERRORBLOCK) decides: .T. retries, .F. takes the default, and for substitutable errors any
// value becomes the result of the failing operation. Nothing here draws on the screen.
// A handler may also leave through a recovery branch by throwing BreakSignal (BREAK).
#ifndef TAVIX_RT_BASE_ERROR_H_
#define TAVIX_RT_BASE_ERROR_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/base/value.h"

namespace tavix::rt::base {

// General error codes (the error object's GENCODE).
namespace gen {
constexpr int kArg = 1;
constexpr int kBound = 2;
constexpr int kStrOverflow = 3;
constexpr int kNumOverflow = 4;
constexpr int kZeroDiv = 5;
constexpr int kNumErr = 6;
constexpr int kSyntax = 7;
constexpr int kComplexity = 8;
constexpr int kMem = 11;
constexpr int kNoFunc = 12;
constexpr int kNoMethod = 13;
constexpr int kNoVar = 14;
constexpr int kNoAlias = 15;
constexpr int kNoVarMethod = 16;
constexpr int kBadAlias = 17;
constexpr int kDupAlias = 18;
constexpr int kCreate = 20;
constexpr int kOpen = 21;
constexpr int kClose = 22;
constexpr int kRead = 23;
constexpr int kWrite = 24;
constexpr int kPrint = 25;
constexpr int kUnsupported = 30;
constexpr int kLimit = 31;
constexpr int kCorruption = 32;
constexpr int kDataType = 33;
constexpr int kDataWidth = 34;
constexpr int kNoTable = 35;
constexpr int kNoOrder = 36;
constexpr int kShared = 37;
constexpr int kUnlocked = 38;
constexpr int kReadOnly = 39;
constexpr int kAppendLock = 40;
constexpr int kLock = 41;
}  // namespace gen

// Severity levels.
namespace severity {
constexpr int kWhocares = 0;
constexpr int kWarning = 1;
constexpr int kError = 2;
constexpr int kCatastrophic = 3;
}  // namespace severity

// The runtime's DESCRIPTION text of a general code ("Zero divisor" for 5), "" if unknown.
std::string_view GenCodeDescription(int gen_code);

// The error object (VALTYPE "O"). A new object has numbers 0, texts "", logicals .F. and
// args/cargo NIL.
class ErrorObject : public Object {
 public:
  std::string_view ClassName() const override { return "ERROR"; }

  int gen_code = 0;
  int os_code = 0;
  int severity = 0;
  std::string subsystem;
  int sub_code = 0;
  std::string description;
  std::string filename;
  std::string operation;
  bool can_retry = false;
  bool can_default = false;
  bool can_substitute = false;
  int tries = 0;
  Value args;  // NIL or a list of the operands/arguments
  Value cargo;
};
using ErrorRef = std::shared_ptr<ErrorObject>;

// Builds a run-time error (severity 2) with the description of its general code.
ErrorRef MakeError(int gen_code, std::string subsystem, int sub_code, std::string operation,
                   Value args = {});
// The usual argument or operand error: BASE/sub_code "Argument error", substitutable.
ErrorRef MakeArgError(int sub_code, std::string operation, std::vector<Value> args);
// A failed Status from rt/os or rt/rdd turned into an error object of the given general code
// and subsystem: OS code, file name and a description that names what went wrong.
ErrorRef MakeStatusError(const Status& s, int gen_code, std::string subsystem, int sub_code);

// What the handler's answer means for the failing operation.
struct ErrorAnswer {
  enum class Kind { kRetry, kDefault, kSubstitute };
  Kind kind = Kind::kDefault;
  Value value;  // the substitute when kind == kSubstitute
};

// Calls the installed error block with `e` (TRIES is raised by one first when CANRETRY) and
// interprets its answer: a substitutable error takes any value as its result; otherwise .T.
// retries (only if CANRETRY) and .F. takes the default (only if CANDEFAULT). Any other answer
// ends the program with "Unrecoverable error 9001: Error recovery failure" (exit code 1).
// The handler may throw BreakSignal, which passes through to the nearest recovery scope.
ErrorAnswer RaiseError(const ErrorRef& e);

// The error block (ERRORBLOCK): installs a new one and returns the previous. An empty value
// (NIL) reinstalls the runtime's built-in handler.
Value SetErrorBlock(Value block);
Value ErrorBlock();

// The built-in handler, in force until the program installs its own. Like the runtime's
// default handler it sets the network-error flag and answers .F. for a refused open (OS code
// 32) and a failed append lock when they can default, answers 0 to a division by zero, and
// otherwise ends the program (exit code 1) with the error's text on standard error.
Value BuiltinErrorHandler(const ErrorRef& e);

// BREAK(value): leaves the current recovery scope (BEGIN SEQUENCE ... RECOVER).
struct BreakSignal {
  Value value;
};
[[noreturn]] void Break(Value value = {});

// The network-error flag (NETERR): get, and set returning the previous value.
bool NetErr();
bool SetNetErr(bool on);

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_ERROR_H_
