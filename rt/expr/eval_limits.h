// Limits for evaluating untrusted texts. Runaway recursion is always stopped (an error
// BASE/1450 "Operation too complex"); the budget and the list tracker are for tools that run
// arbitrary input, such as the fuzzer.
#ifndef TAVIX_RT_EXPR_EVAL_LIMITS_H_
#define TAVIX_RT_EXPR_EVAL_LIMITS_H_

#include <cstdint>

namespace tavix::rt::expr {

// Subcodes of the limit errors (subsystem BASE). Neither can be substituted.
constexpr int kSubTooComplex = 1450;  // gen 8: recursion too deep, or a text nested too deeply
constexpr int kSubBudget = 1451;      // gen 31: the evaluation budget is spent

// Allows `steps` more nested evaluations (calls, blocks, macros); once spent, each one raises
// BASE/1451. A negative value removes the budget (the default).
void SetEvaluationBudget(int64_t steps);

// Lists made by the expression language can contain themselves, and such cycles are never
// freed. With tracking on, BreakListCycles() empties every such list still alive, so that a
// run can end without leaks; it also forgets them.
void SetListTracking(bool on);
void BreakListCycles();

}  // namespace tavix::rt::expr

#endif  // TAVIX_RT_EXPR_EVAL_LIMITS_H_
