// OS error codes: the one place that turns a host error number (errno) into the DOS code and
// error kind the runtime reports, and the "last error" values the xBase-facing calls leave
// behind (FERROR and DOSERROR style). The last-error values are plain globals: the program
// is single-threaded and they are not meant to be used from several threads.
#ifndef TAVIX_RT_OS_OS_ERROR_H_
#define TAVIX_RT_OS_OS_ERROR_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "rt/base/status.h"

namespace tavix::rt::os {

// DOS error numbers beyond the ones rt/base/status.h names in base::dos.
namespace dos_more {
constexpr int kNotEnoughMemory = 8;
constexpr int kNotSameDevice = 17;
constexpr int kSeekError = 25;
constexpr int kWriteFault = 29;
constexpr int kReadFault = 30;
constexpr int kGeneralFailure = 31;
constexpr int kInvalidParameter = 87;
constexpr int kNotLocked = 158;
constexpr int kFilenameTooLong = 206;
}  // namespace dos_more

// DOS code for a host errno value: ENOENT 2, ENOTDIR/ELOOP 3, EMFILE/ENFILE 4,
// EACCES/EPERM/EROFS/EISDIR/ENOTEMPTY 5, EBADF 6, ENOMEM 8, EXDEV 17, EIO 31,
// EBUSY/ETXTBSY 32, EAGAIN/EDEADLK 33, EEXIST 80, EINVAL 87, ENOSPC/EDQUOT/EFBIG 112,
// ENAMETOOLONG 206; anything else 31 (general failure).
int DosCodeFromErrno(int err);

// The error kind that goes with a DOS code.
base::ErrorKind KindFromDosCode(int dos_code);

// A failed Status for `err`: "<action>: <host message>", the DOS code, the file and offset.
base::Status StatusFromErrno(int err, std::string_view action, std::string_view file,
                             std::optional<uint64_t> offset = std::nullopt);

// A failed Status with an explicit DOS code (kind from KindFromDosCode).
base::Status StatusFromDosCode(int dos_code, std::string_view message, std::string_view file,
                               std::optional<uint64_t> offset = std::nullopt);

// FERROR: the code of the last low-level file call (handles, FILECOPY-style calls, listings),
// 0 when it succeeded. Every xBase-facing call of rt/os sets it.
int LastFileError();
void SetLastFileError(int code);

// DOSERROR: the code of the last OS call that FAILED. Successful calls leave it alone, so a
// refused open can still be reported after a log line was written successfully.
int LastOsError();
void SetLastOsError(int code);

// Records the outcome of an xBase-facing call: the file error becomes the status's code
// (0 when ok), and a failure also becomes the last OS error. Returns the code.
int NoteOutcome(const base::Status& status);

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_OS_ERROR_H_
