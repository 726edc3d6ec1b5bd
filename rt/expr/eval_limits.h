// Limits for evaluating untrusted texts. Runaway recursion is always stopped (an error
// BASE/1450 "Operation too complex"), and so is an evaluation whose lists would take too much
// memory (BASE/1452); the step budget and the list tracker are for tools that run arbitrary
// input, such as the fuzzer.
#ifndef TAVIX_RT_EXPR_EVAL_LIMITS_H_
#define TAVIX_RT_EXPR_EVAL_LIMITS_H_

#include <cstdint>

namespace tavix::rt::expr {

// Subcodes of the limit errors (subsystem BASE). None can be substituted.
constexpr int kSubTooComplex = 1450;  // gen 8: recursion too deep, or a text nested too deeply
constexpr int kSubBudget = 1451;      // gen 31: the evaluation budget is spent
// gen 11 (memory low): the lists of one evaluation would pass the memory budget, or the
// memory ran out (std::bad_alloc, caught where an evaluation starts).
constexpr int kSubMemory = 1452;

// The most bytes the lists one evaluation makes or fills may hold at once: their elements
// and the texts stored in them (an evaluation that stores a 16 MB text in each of a million
// elements is stopped before it takes the memory). Counted from the outermost evaluation
// (the operator's command, a key, a column); lists given back count back. Default 1 GiB.
void SetMemoryBudget(uint64_t bytes);
constexpr uint64_t kDefaultMemoryBudget = uint64_t{1} << 30;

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
