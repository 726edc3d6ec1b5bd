// Width rules for integers the compiler produces itself (literals and folded constants).
#ifndef TAVIX_RT_EXPR_NUMBER_RULES_H_
#define TAVIX_RT_EXPR_NUMBER_RULES_H_

#include <cstdint>

#include "rt/base/value.h"

namespace tavix::rt::expr::internal {

// Width of a folded integer constant: 10 below 1,000,000,000, its digit count plus one from
// there up, 20 at or below -1,000,000,000.
inline uint16_t FoldedIntWidth(int64_t v) {
  if (v <= -1000000000) {
    return 20;
  }
  if (v < 1000000000) {
    return 10;
  }
  uint16_t digits = 0;
  for (uint64_t u = static_cast<uint64_t>(v); u != 0; u /= 10) {
    ++digits;
  }
  return static_cast<uint16_t>(digits + 1);
}

inline base::Number FoldedInt(int64_t v) { return base::Number::SizedInt(v, FoldedIntWidth(v)); }

}  // namespace tavix::rt::expr::internal

#endif  // TAVIX_RT_EXPR_NUMBER_RULES_H_
