// Shared by the db_functions files: turning table failures into raised errors, and running an
// operation again while the error handler asks for a retry.
#ifndef TAVIX_RT_RDD_DB_ERRORS_H_
#define TAVIX_RT_RDD_DB_ERRORS_H_

#include <string>
#include <string_view>

#include "rt/base/error.h"
#include "rt/base/status.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd::internal {

// DBFNTX subcodes.
inline constexpr int kSubOpen = 1001;
inline constexpr int kSubOpenMemo = 1002;
inline constexpr int kSubOpenIndex = 1003;
inline constexpr int kSubCreate = 1004;
inline constexpr int kSubRead = 1010;
inline constexpr int kSubWrite = 1011;
inline constexpr int kSubCorrupt = 1012;
inline constexpr int kSubDataType = 1020;
inline constexpr int kSubDataWidth = 1021;
inline constexpr int kSubUnlocked = 1022;
inline constexpr int kSubShared = 1023;
inline constexpr int kSubAppendLock = 1024;
inline constexpr int kSubReadOnly = 1025;
inline constexpr int kSubNotIndexed = 1201;
// DBCMD subcodes.
inline constexpr int kSubArgument = 1001;  // a number argument no integer in range holds
inline constexpr int kSubBadAlias = 1010;
inline constexpr int kSubDupAlias = 1011;
inline constexpr int kSubNoTable = 2001;

// What kind of operation failed, for the general code of I/O and lock failures.
enum class Op { kOpen, kRead, kWrite, kAppend, kCreate, kMaintenance };

// The error object for a failed table operation (see the table in db_functions.h).
base::ErrorRef TableError(const base::Status& s, Op op);

// Raises `e`; true when the handler asked for a retry.
bool RaiseAndRetry(const base::ErrorRef& e);

// Runs `attempt` (returning Status) until it succeeds; each failure is raised as
// TableError(s, op). True on success, false when the handler took the default.
template <typename F>
bool WithRetry(Op op, F attempt) {
  for (;;) {
    base::Status s = attempt();
    if (s.ok()) {
      return true;
    }
    if (!RaiseAndRetry(TableError(s, op))) {
      return false;
    }
  }
}

// The name to open: SET DEFAULT in front of a name without directory.
std::string WithDefaultDirectory(std::string_view file);

// The current area's table, or nullptr after raising 35 DBCMD/2001 for `function` (the
// handler can only leave through BREAK, so nullptr is returned only to tests' handlers).
WorkArea* AreaOrRaise(const char* function);

}  // namespace tavix::rt::rdd::internal

#endif  // TAVIX_RT_RDD_DB_ERRORS_H_
