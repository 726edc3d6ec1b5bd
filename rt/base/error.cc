/*
 * Builds runtime error objects and sends each raised error through one handler: the block
 * installed with SetErrorBlock, or BuiltinErrorHandler while none is installed. RaiseError turns
 * the handler's answer into retry, default or substitute. When the answer fits none of these, it
 * ends the program through Unrecoverable. The installed block and the network-error flag live in
 * function-local statics shared by every caller.
 */
#include "rt/base/error.h"

#include <cstdio>
#include <utility>

#include "rt/base/lifecycle.h"

namespace tavix::rt::base {

namespace {

Value& InstalledBlock() {
  // Stays NIL until a block is installed; RaiseError treats any value that is not a block as a
  // call for the built-in handler.
  static Value block;
  return block;
}

bool& NetErrFlag() {
  static bool flag = false;
  return flag;
}

// The hooks run before the message is written, so Quit's own call to RunExitHooks then does
// nothing. The first line reads, for example, "Error BASE/1003  Variable does not exist: X", and
// `why` goes on a line of its own, which is empty when no reason is given.
[[noreturn]] void Unrecoverable(const ErrorRef& e, std::string_view why) {
  RunExitHooks();
  std::fprintf(stderr, "Error %s/%d  %s: %s\n%s\n", e->subsystem.c_str(), e->sub_code,
               e->description.c_str(), e->operation.c_str(), std::string(why).c_str());
  Quit(1);
}

}  // namespace

// Codes without a case, such as 9, 10 or 19, give "".
std::string_view GenCodeDescription(int gen_code) {
  // clang-format off
  switch (gen_code) {
    case gen::kArg: return "Argument error";
    case gen::kBound: return "Bound error";
    case gen::kStrOverflow: return "String overflow";
    case gen::kNumOverflow: return "Numeric overflow";
    case gen::kZeroDiv: return "Zero divisor";
    case gen::kNumErr: return "Numeric error";
    case gen::kSyntax: return "Syntax error";
    case gen::kComplexity: return "Operation too complex";
    case gen::kMem: return "Memory low";
    case gen::kNoFunc: return "Undefined function";
    case gen::kNoMethod: return "No exported method";
    case gen::kNoVar: return "Variable does not exist";
    case gen::kNoAlias: return "Alias does not exist";
    case gen::kNoVarMethod: return "No exported variable";
    case gen::kBadAlias: return "Illegal characters in alias";
    case gen::kDupAlias: return "Alias already in use";
    case gen::kCreate: return "Create error";
    case gen::kOpen: return "Open error";
    case gen::kClose: return "Close error";
    case gen::kRead: return "Read error";
    case gen::kWrite: return "Write error";
    case gen::kPrint: return "Print error";
    case gen::kUnsupported: return "Operation not supported";
    case gen::kLimit: return "Limit exceeded";
    case gen::kCorruption: return "Corruption detected";
    case gen::kDataType: return "Data type error";
    case gen::kDataWidth: return "Data width error";
    case gen::kNoTable: return "Workarea not in use";
    case gen::kNoOrder: return "Workarea not indexed";
    case gen::kShared: return "Exclusive required";
    case gen::kUnlocked: return "Lock required";
    case gen::kReadOnly: return "Write not allowed";
    case gen::kAppendLock: return "Append lock failed";
    case gen::kLock: return "Lock Failure";
    default: return "";
  }
  // clang-format on
}

ErrorRef MakeError(int gen_code, std::string subsystem, int sub_code, std::string operation,
                   Value args) {
  auto e = std::make_shared<ErrorObject>();
  e->gen_code = gen_code;
  // Every error starts at severity 2 with can_retry, can_default and can_substitute all false, and
  // the caller sets the flags it allows.
  e->severity = severity::kError;
  e->subsystem = std::move(subsystem);
  e->sub_code = sub_code;
  e->description = std::string(GenCodeDescription(gen_code));
  e->operation = std::move(operation);
  e->args = std::move(args);
  return e;
}

ErrorRef MakeArgError(int sub_code, std::string operation, std::vector<Value> args) {
  auto e = MakeError(gen::kArg, "BASE", sub_code, std::move(operation),
                     args.empty() ? Value() : Value::NewList(std::move(args)));
  e->can_substitute = true;
  return e;
}

// The Status's message is added only for the four kinds listed, and its offset only when there is
// a message. A corrupt status with offset 4 gives "Corruption detected: <message> (offset 4)".
ErrorRef MakeStatusError(const Status& s, int gen_code, std::string subsystem, int sub_code) {
  auto e = MakeError(gen_code, std::move(subsystem), sub_code, "");
  e->os_code = s.os_code();
  e->filename = s.file();
  switch (s.kind()) {
    case ErrorKind::kCorrupt:
    case ErrorKind::kIo:
    case ErrorKind::kInvalidArgument:
    case ErrorKind::kUnsupported:
      if (!s.message().empty()) {
        e->description += ": " + s.message();
        if (s.offset()) {
          e->description += " (offset " + std::to_string(*s.offset()) + ")";
        }
      }
      break;
    default:
      break;
  }
  return e;
}

ErrorAnswer RaiseError(const ErrorRef& e) {
  if (e->can_retry) {
    // TRIES is counted before the handler runs, so the handler sees 1 on the first raise.
    ++e->tries;
  }
  Value answer;
  const Value& block = InstalledBlock();
  if (block.IsBlock()) {
    Value arg(std::static_pointer_cast<Object>(e));
    answer = block.block()->Eval(std::span<const Value>(&arg, 1));
  } else {
    answer = BuiltinErrorHandler(e);
  }
  // This is checked first, so a substitutable error takes even .T. or .F. as the substitute value,
  // whatever its retry and default flags say.
  if (e->can_substitute) {
    return {ErrorAnswer::Kind::kSubstitute, std::move(answer)};
  }
  if (answer.IsLogical()) {
    if (answer.logical() && e->can_retry) {
      return {ErrorAnswer::Kind::kRetry, {}};
    }
    if (!answer.logical() && e->can_default) {
      return {ErrorAnswer::Kind::kDefault, {}};
    }
  }
  // Unrecoverable does not return, so no value is needed past this point.
  Unrecoverable(e, "Unrecoverable error 9001: Error recovery failure");
}

Value SetErrorBlock(Value block) { return std::exchange(InstalledBlock(), std::move(block)); }

Value ErrorBlock() { return InstalledBlock(); }

Value BuiltinErrorHandler(const ErrorRef& e) {
  // Answers 0 without looking at can_substitute. For an error that cannot substitute, RaiseError
  // then gets a non-logical answer and ends the program.
  if (e->gen_code == gen::kZeroDiv) {
    return Value::Int(0);
  }
  if (((e->gen_code == gen::kOpen && e->os_code == dos::kSharingViolation) ||
       e->gen_code == gen::kAppendLock) &&
      e->can_default) {
    SetNetErr(true);
    // Because can_default was checked just above, this .F. makes RaiseError answer kDefault.
    return Value(false);
  }
  Unrecoverable(e, e->filename.empty() ? std::string() : "File: " + e->filename);
}

void Break(Value value) { throw BreakSignal{std::move(value)}; }

bool NetErr() { return NetErrFlag(); }

bool SetNetErr(bool on) { return std::exchange(NetErrFlag(), on); }

}  // namespace tavix::rt::base
