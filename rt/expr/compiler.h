// The expression compiler's entry points: compile a text once into an Expression (a Block
// that evaluates it without re-parsing), compile a block text, evaluate a text, and TYPE().
// Compiling reports only syntax errors; everything else is raised when the code runs,
// through the error block.
#ifndef TAVIX_RT_EXPR_COMPILER_H_
#define TAVIX_RT_EXPR_COMPILER_H_

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/error.h"
#include "rt/base/status.h"
#include "rt/base/value.h"

namespace tavix::rt::expr {

namespace internal {
class Node;
}

// A compiled expression text. As a Block it can live in a Value: evaluating it (arguments
// are ignored) evaluates the expression. Source() is the text as given.
class Expression : public base::Block {
 public:
  Expression(std::unique_ptr<internal::Node> root, std::string source);
  ~Expression() override;

  base::Value Eval(std::span<const base::Value> args) override;
  base::Value Evaluate();
  std::string Source() const override { return source_; }

  // True when the whole text is one block literal ("{|a| a + 1}").
  bool IsBlockLiteral() const;
  // The name when the whole text is one bare name ("NAME", " name "): a field of the current
  // area when it has one, else a memory variable. "" otherwise.
  std::string BareName() const;
  // Names of the functions the compiled code still calls (constant calls folded away are
  // not listed), in the order they appear, nested blocks included.
  std::vector<std::string> CalledFunctions() const;

 private:
  std::unique_ptr<internal::Node> root_;
  std::string source_;
};
using ExpressionRef = std::shared_ptr<Expression>;

// What compiled code may do.
enum class Calls : uint8_t {
  // Texts the operator types: every registered function, assignments, macros, messages.
  kAny,
  // Texts that come from files (index keys and FOR conditions): calls of functions registered
  // as Capability::kReadOnly only, and no assignment, ++/--, macro (&) or message (:), so that
  // evaluating them reads data and changes nothing.
  kReadOnly,
};

// Compiles `text`. A syntax error gives a Status of kind kInvalidArgument whose message is
// the error's description ("Syntax error at column 3: expected an operand, found ')'")
// and whose offset is the byte offset of the fault. With Calls::kReadOnly, anything else
// is refused the same way ("column 1: __DBZAP() is not a read-only function; an expression
// read from a file may only read").
base::Result<ExpressionRef> Compile(std::string_view text, Calls calls = Calls::kAny);

// Compiles a block text such as "{ |wsave| IndexBar( (key) ) }" and returns the block; its
// Eval(args) binds the parameters (missing ones NIL) and gives the body's last value. A text
// that is not one block literal is a syntax error.
base::Result<base::BlockRef> CompileBlock(std::string_view text);

// The run-time error for a failed compile of `text`: BASE/1449, operation "&", args
// {text}, description from the Status, substitutable.
base::ErrorRef SyntaxErrorObject(std::string_view text, const base::Status& status);
// Raises it through the error block and returns the substitute the block answered.
base::Value RaiseSyntaxError(std::string_view text, const base::Status& status);

// Compiles and evaluates `text`; a syntax error is raised and the substitute is the value.
base::Value EvalText(std::string_view text);

// TYPE(text): "U" unknown name or NIL, "UE" syntax or run-time error, "UI" a call of a
// function outside the runtime's core list (the text is then not evaluated), "B" for a
// block text, else the VALTYPE letter of the value (evaluation side effects happen).
std::string TYPE(std::string_view text);

}  // namespace tavix::rt::expr

#endif  // TAVIX_RT_EXPR_COMPILER_H_
