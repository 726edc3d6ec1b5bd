/*
 * Turns a failed Status plus the kind of operation into an error object with a general code, a
 * DBFNTX subcode and retry/default flags. It raises such errors and reports whether the handler
 * asked for a retry. The file also puts the SET DEFAULT directory in front of bare file names and
 * fetches the current work area, raising the no-table error when there is none. TableError settles
 * open and create first, then maps the Status kind for every other operation.
 */
#include "rt/rdd/db_errors.h"

#include "rt/base/settings.h"

namespace tavix::rt::rdd::internal {

using base::ErrorKind;
using base::ErrorRef;
using base::Status;
namespace gen = base::gen;

namespace {

// The last four characters go through UpperAlias before the comparison with `ext`; a name shorter
// than four characters never matches.
bool HasExtension(const std::string& name, const char* ext) {
  return name.size() >= 4 && UpperAlias(name.substr(name.size() - 4)) == ext;
}

ErrorRef Make(const Status& s, int gen_code, int sub_code, bool retry, bool dflt) {
  ErrorRef e = base::MakeStatusError(s, gen_code, "DBFNTX", sub_code);
  e->can_retry = retry;
  e->can_default = dflt;
  return e;
}

// The failing file picks the subcode for open refusals and unsupported formats: memo 1002, index
// 1003, otherwise 1001. I/O and damage keep the read and corrupt subcodes whatever the file.
ErrorRef OpenError(const Status& s) {
  int open_sub = HasExtension(s.file(), ".DBT")   ? kSubOpenMemo
                 : HasExtension(s.file(), ".NTX") ? kSubOpenIndex
                                                  : kSubOpen;
  switch (s.kind()) {
    case ErrorKind::kIo:
      return Make(s, gen::kRead, kSubRead, true, true);
    case ErrorKind::kCorrupt:
      return Make(s, gen::kCorruption, kSubCorrupt, true, true);
    case ErrorKind::kUnsupported:
      return Make(s, gen::kUnsupported, open_sub, false, true);
    default:
      return Make(s, gen::kOpen, open_sub, true, true);
  }
}

}  // namespace

ErrorRef TableError(const Status& s, Op op) {
  if (op == Op::kOpen) {
    return OpenError(s);
  }
  if (op == Op::kCreate) {
    // Only an invalid-argument failure is not retryable; every other create failure may be
    // retried.
    bool retry = s.kind() != ErrorKind::kInvalidArgument;
    return Make(s, gen::kCreate, kSubCreate, retry, true);
  }
  switch (s.kind()) {
    // A refused lock while appending allows the default (nothing appended); for any other
    // operation the unlocked error allows neither retry nor default.
    case ErrorKind::kLockRefused:
      return op == Op::kAppend ? Make(s, gen::kAppendLock, kSubAppendLock, false, true)
                               : Make(s, gen::kUnlocked, kSubUnlocked, false, false);
    case ErrorKind::kAccessDenied:
      return Make(s, gen::kReadOnly, kSubReadOnly, false, false);
    case ErrorKind::kInvalidArgument:
      // During maintenance an invalid argument is reported as the not-exclusive (shared) error
      // with neither option.
      return op == Op::kMaintenance ? Make(s, gen::kShared, kSubShared, false, false)
                                    : Make(s, gen::kArg, kSubCorrupt, false, true);
    case ErrorKind::kCorrupt:
      return Make(s, gen::kCorruption, kSubCorrupt, true, true);
    case ErrorKind::kUnsupported:
      return Make(s, gen::kUnsupported, kSubCorrupt, false, true);
    // Any remaining kind, such as an I/O failure, becomes a read error for reads and a write error
    // for every other operation.
    default:
      return op == Op::kRead ? Make(s, gen::kRead, kSubRead, true, true)
                             : Make(s, gen::kWrite, kSubWrite, true, true);
  }
}

bool RaiseAndRetry(const ErrorRef& e) {
  return base::RaiseError(e).kind == base::ErrorAnswer::Kind::kRetry;
}

std::string WithDefaultDirectory(std::string_view file) {
  const std::string& dir = base::settings().default_dir;
  // A name containing '/', '\\' or ':' already names a directory or drive and is kept as given.
  if (dir.empty() || file.find_first_of("/\\:") != std::string_view::npos) {
    return std::string(file);
  }
  char last = dir.back();
  // A backslash joins the two unless the directory already ends in a separator: "C:\\DATA" with
  // "clienti" gives "C:\\DATA\\clienti", and "C:" gives "C:clienti".
  return dir + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + std::string(file);
}

WorkArea* AreaOrRaise(const char* function) {
  WorkArea* area = WorkAreas::Get().Current();
  if (area == nullptr) {
    base::RaiseError(base::MakeError(gen::kNoTable, "DBCMD", kSubNoTable, function));
  }
  return area;
}

}  // namespace tavix::rt::rdd::internal
