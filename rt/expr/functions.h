// The standard functions of the expression language, one group per file; the registry
// installs them all on first use. Also the small helpers the groups share.
#ifndef TAVIX_RT_EXPR_FUNCTIONS_H_
#define TAVIX_RT_EXPR_FUNCTIONS_H_

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rt/base/error.h"
#include "rt/base/value.h"

namespace tavix::rt::expr::internal {

void RegisterTextFunctions();
void RegisterNumberFunctions();
void RegisterDateFunctions();
void RegisterListFunctions();
void RegisterTypeFunctions();
void RegisterFieldFunctions();

// The argument at `i`, or NIL when fewer were passed.
inline const base::Value& Arg(std::span<const base::Value> args, size_t i) {
  static const base::Value kNil;
  return i < args.size() ? args[i] : kNil;
}

// Raises the argument error BASE/`sub_code` for function `name` with all its arguments and
// returns the error block's substitute.
base::Value ArgError(int sub_code, const char* name, std::span<const base::Value> args);

// A number argument truncated toward zero; nullopt when it is no number or a number no
// integer holds (NaN, infinities, beyond 64 bits): functions treat such a number as an
// argument of the wrong type.
std::optional<int64_t> ArgInt(const base::Value& v);

// The longest text a function or operator may produce; longer results raise a string
// overflow instead of exhausting memory.
constexpr size_t kMaxTextLength = 16u << 20;
// The most elements one list may get from ARRAY, ASIZE or AADD.
constexpr size_t kMaxListLength = 1u << 20;

// Raises BASE/`sub_code` "String overflow" for `operation` and returns the substitute.
base::Value StringOverflow(int sub_code, const char* operation, std::span<const base::Value> args);

}  // namespace tavix::rt::expr::internal

#endif  // TAVIX_RT_EXPR_FUNCTIONS_H_
