/*
 * Tests how RaiseError maps handler answers, the TRIES count, the exit on a forbidden answer, the
 * built-in handler, BREAK and MakeStatusError. Quit is redirected to throw QuitCalled, so an
 * unrecoverable error ends the test's call instead of the process.
 */
#include "rt/base/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "rt/base/lifecycle.h"

namespace tavix::rt::base {
namespace {

struct QuitCalled {
  int code;
};

class ErrorContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installing the override also clears the lifecycle's ran flag, so exit hooks can run again in
    // each test.
    SetQuitOverrideForTesting([](int code) { throw QuitCalled{code}; });
    // NIL installs the built-in handler; the block in force before the test is kept and restored
    // in TearDown.
    previous_ = SetErrorBlock(Value());
    SetNetErr(false);
  }
  void TearDown() override {
    SetErrorBlock(previous_);
    SetQuitOverrideForTesting(nullptr);
  }
  // Installs a handler that answers `answer` and counts its calls.
  void Answer(Value answer) {
    // The block must receive exactly one argument, the error object.
    SetErrorBlock(Value(MakeBlock([this, answer](std::span<const Value> args) {
      ++calls_;
      EXPECT_EQ(args.size(), 1u);
      EXPECT_TRUE(args[0].IsObject());
      return answer;
    })));
  }
  Value previous_;
  int calls_ = 0;
};

// A refused open (sharing violation) that may both retry and default, which is the case the
// built-in handler answers with .F. and NETERR.
ErrorRef OpenRefused() {
  auto e = MakeError(gen::kOpen, "DBFNTX", 1001, "");
  e->os_code = dos::kSharingViolation;
  e->filename = "CLIENTI.DBF";
  e->can_retry = true;
  e->can_default = true;
  return e;
}

TEST_F(ErrorContractTest, AnswersMapToRetryDefaultAndSubstitute) {
  struct Case {
    const char* name;
    ErrorRef error;
    Value answer;
    ErrorAnswer::Kind expected;
  };
  auto zero_div = MakeError(gen::kZeroDiv, "BASE", 1340, "/");
  zero_div->can_substitute = true;
  // The last case shows that .T. for a substitutable error is taken as a substitute, not as a
  // retry.
  Case cases[] = {
      {"retry", OpenRefused(), Value(true), ErrorAnswer::Kind::kRetry},
      {"default", OpenRefused(), Value(false), ErrorAnswer::Kind::kDefault},
      {"substitute number", zero_div, Value::Int(0), ErrorAnswer::Kind::kSubstitute},
      {"substitute logical", MakeArgError(1081, "+", {}), Value(true),
       ErrorAnswer::Kind::kSubstitute},
  };
  for (auto& c : cases) {
    Answer(c.answer);
    ErrorAnswer a = RaiseError(c.error);
    EXPECT_EQ(a.kind, c.expected) << c.name;
    if (c.expected == ErrorAnswer::Kind::kSubstitute) {
      EXPECT_EQ(a.value.type(), c.answer.type()) << c.name;
    }
  }
}

TEST_F(ErrorContractTest, TriesGrowOnlyWhenRetryIsAllowed) {
  Answer(Value(true));
  auto e = OpenRefused();
  (void)RaiseError(e);
  (void)RaiseError(e);
  EXPECT_EQ(e->tries, 2);
  auto arg = MakeArgError(1081, "+", {});
  // A number is a valid substitute here, and since MakeArgError leaves can_retry false, TRIES
  // stays 0.
  Answer(Value::Int(1));
  (void)RaiseError(arg);
  EXPECT_EQ(arg->tries, 0);
}

TEST_F(ErrorContractTest, ForbiddenAnswerEndsWithExitCodeOne) {
  struct Case {
    const char* name;
    ErrorRef error;
    Value answer;
  };
  // MakeError leaves all three flags false, so both .T. and .F. are refused for these errors.
  auto no_retry = MakeError(gen::kNoVar, "BASE", 1003, "X");  // cannot default
  auto no_default = MakeError(gen::kBound, "BASE", 1132, "array access");
  Case cases[] = {
      {"default not allowed", no_retry, Value(false)},
      {"retry not allowed", no_default, Value(true)},
      {"number for non-substitutable", OpenRefused(), Value::Int(3)},
  };
  for (auto& c : cases) {
    Answer(c.answer);
    try {
      (void)RaiseError(c.error);
      ADD_FAILURE() << c.name << ": expected the program to end";
    } catch (const QuitCalled& q) {
      // Unrecoverable prints to standard error, runs the hooks and calls Quit(1), which throws
      // through the override.
      EXPECT_EQ(q.code, 1) << c.name;
    }
  }
}

TEST_F(ErrorContractTest, BuiltinHandlerSetsNetErrOnSharingViolation) {
  // No block is installed, so the built-in handler answers .F. and sets NETERR.
  ErrorAnswer a = RaiseError(OpenRefused());
  EXPECT_EQ(a.kind, ErrorAnswer::Kind::kDefault);
  EXPECT_TRUE(NetErr());
  auto zero_div = MakeError(gen::kZeroDiv, "BASE", 1340, "/");
  zero_div->can_substitute = true;
  a = RaiseError(zero_div);
  ASSERT_EQ(a.kind, ErrorAnswer::Kind::kSubstitute);
  EXPECT_TRUE(a.value.IsNumber());
  EXPECT_TRUE(a.value.number().IsZero());
}

TEST_F(ErrorContractTest, BreakLeavesThroughTheHandler) {
  // The BreakSignal thrown inside the block passes out of RaiseError unchanged.
  SetErrorBlock(Value(MakeBlock([](std::span<const Value>) -> Value { Break(Value("out")); })));
  try {
    (void)RaiseError(MakeError(gen::kNoVar, "BASE", 1003, "X"));
    ADD_FAILURE() << "expected a break";
  } catch (const BreakSignal& b) {
    EXPECT_EQ(b.value.text(), "out");
  }
}

TEST(StatusErrorTest, CorruptionNamesFileAndOffset) {
  Status s = Status::Corrupt("/data/CLIENTI.DBF", "record count past end of file", 4);
  auto e = MakeStatusError(s, gen::kCorruption, "DBFNTX", 1012);
  EXPECT_EQ(e->filename, "/data/CLIENTI.DBF");
  EXPECT_EQ(e->description, "Corruption detected: record count past end of file (offset 4)");
  EXPECT_EQ(e->severity, severity::kError);
}

}  // namespace
}  // namespace tavix::rt::base
