// errno -> DOS code mapping and the last-error globals.
#include <cerrno>
#include <cstring>
#include <string>

#include "rt/os/os_error.h"

namespace tavix::rt::os {

using base::ErrorKind;
using base::Status;
namespace dos = base::dos;

namespace {
// The file error is set by every NoteOutcome, success included. The OS error changes only on
// failure. Both start at 0.
int g_last_file_error = 0;
int g_last_os_error = 0;
}  // namespace

int DosCodeFromErrno(int err) {
  switch (err) {
    // Errno 0 maps to 0, which KindFromDosCode turns into kNone.
    case 0:
      return 0;
    case ENOENT:
      return dos::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY:
      return dos::kAccessDenied;
    case EBADF:
      return dos::kInvalidHandle;
    case ENOMEM:
      return dos_more::kNotEnoughMemory;
    case EXDEV:
      return dos_more::kNotSameDevice;
    case EBUSY:
    case ETXTBSY:
      return dos::kSharingViolation;
    case EAGAIN:
    case EDEADLK:
      return dos::kLockViolation;
    case EEXIST:
      return dos::kFileExists;
    case EINVAL:
      return dos_more::kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos::kDiskFull;
    case ENAMETOOLONG:
      return dos_more::kFilenameTooLong;
    default:
      // Every unlisted errno, EIO included, becomes general failure, 31.
      return dos_more::kGeneralFailure;
  }
}

// Codes with no case of their own, such as 4, 17, 29, 31 and 112, fall to kIo.
ErrorKind KindFromDosCode(int dos_code) {
  switch (dos_code) {
    case 0:
      return ErrorKind::kNone;
    case dos::kFileNotFound:
    case dos::kPathNotFound:
      return ErrorKind::kNotFound;
    case dos::kAccessDenied:
      return ErrorKind::kAccessDenied;
    case dos::kSharingViolation:
      return ErrorKind::kSharingViolation;
    case dos::kLockViolation:
      return ErrorKind::kLockRefused;
    case dos::kFileExists:
      return ErrorKind::kExists;
    case dos::kInvalidHandle:
    case dos_more::kInvalidParameter:
    case dos_more::kNotLocked:
    case dos_more::kFilenameTooLong:
    case dos_more::kSeekError:
      return ErrorKind::kInvalidArgument;
    default:
      return ErrorKind::kIo;
  }
}

Status StatusFromErrno(int err, std::string_view action, std::string_view file,
                       std::optional<uint64_t> offset) {
  std::string message(action);
  message += ": ";
  // The host text comes from strerror, so only the action prefix and the DOS code are fixed by
  // this code.
  message += std::strerror(err);
  return StatusFromDosCode(DosCodeFromErrno(err), message, file, offset);
}

Status StatusFromDosCode(int dos_code, std::string_view message, std::string_view file,
                         std::optional<uint64_t> offset) {
  ErrorKind kind = KindFromDosCode(dos_code);
  // A DOS code of 0 would give a failed Status of kind kNone, so it is forced to kIo to keep error
  // statuses from reading as no error.
  if (kind == ErrorKind::kNone) {
    kind = ErrorKind::kIo;
  }
  return Status::Error(kind, std::string(message), std::string(file), dos_code, offset);
}

int LastFileError() { return g_last_file_error; }
void SetLastFileError(int code) { g_last_file_error = code; }
int LastOsError() { return g_last_os_error; }
void SetLastOsError(int code) { g_last_os_error = code; }

int NoteOutcome(const Status& status) {
  if (status.ok()) {
    g_last_file_error = 0;
    return 0;
  }
  // A failure with no OS code counts as 31, so neither last-error value can read 0 after a
  // failure.
  int code = status.os_code() != 0 ? status.os_code() : dos_more::kGeneralFailure;
  g_last_file_error = code;
  g_last_os_error = code;
  return code;
}

}  // namespace tavix::rt::os
