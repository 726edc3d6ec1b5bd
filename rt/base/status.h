// Status and Result: how the runtime's lower modules (rt/os, rt/rdd) report failure.
// A failed Status carries a kind, the OS error code in the runtime's DOS numbering, the
// file it concerns and the byte offset where the damage or failure was found.
// The xBase-facing calls turn a failed Status into an error object (rt/base/error.h).
#ifndef TAVIX_RT_BASE_STATUS_H_
#define TAVIX_RT_BASE_STATUS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tavix::rt::base {

enum class ErrorKind : uint8_t {
  kNone,
  kNotFound,          // file or directory missing (DOS 2 / 3)
  kSharingViolation,  // open refused because another holder's share mode forbids it (DOS 32)
  kLockRefused,       // a byte-range lock is held by someone else (DOS 33)
  kCorrupt,           // file bytes that break the format
  kIo,                // read, write or seek failed
  kInvalidArgument,   // the caller asked for something impossible
  kExists,            // target already exists
  kAccessDenied,      // permissions (DOS 5)
  kUnsupported,       // a format variant or operation we do not handle
};

// DOS error numbers the runtime reports through the error object's OS code.
namespace dos {
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;
constexpr int kFileExists = 80;
constexpr int kDiskFull = 112;
}  // namespace dos

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(ErrorKind kind, std::string message, std::string file = {}, int os_code = 0,
                      std::optional<uint64_t> offset = std::nullopt) {
    Status s;
    s.kind_ = kind;
    s.message_ = std::move(message);
    s.file_ = std::move(file);
    s.os_code_ = os_code;
    s.offset_ = offset;
    return s;
  }
  static Status Corrupt(std::string file, std::string what,
                        std::optional<uint64_t> offset = std::nullopt) {
    return Error(ErrorKind::kCorrupt, std::move(what), std::move(file), 0, offset);
  }

  bool ok() const { return kind_ == ErrorKind::kNone; }
  ErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  const std::string& file() const { return file_; }
  int os_code() const { return os_code_; }
  std::optional<uint64_t> offset() const { return offset_; }

  // "file: message (at offset n)", for logs and test failures.
  std::string ToString() const;

 private:
  ErrorKind kind_ = ErrorKind::kNone;
  int os_code_ = 0;
  std::optional<uint64_t> offset_;
  std::string message_;
  std::string file_;
};

// A value or the Status that explains why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}         // NOLINT: implicit by design
  Result(Status status) : v_(std::move(status)) {}  // NOLINT: implicit by design

  bool ok() const { return std::holds_alternative<T>(v_); }
  // REQUIRES: !ok().
  const Status& status() const { return std::get<Status>(v_); }
  // REQUIRES: ok().
  T& value() & { return std::get<T>(v_); }
  const T& value() const& { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace tavix::rt::base

// Returns the Status from the enclosing function when it is not ok.
#define TAVIX_RETURN_IF_ERROR(expr)                   \
  do {                                                \
    ::tavix::rt::base::Status tavix_status_ = (expr); \
    if (!tavix_status_.ok()) return tavix_status_;    \
  } while (0)

// Evaluates `expr` (a Result<T>) once: when it is not ok, returns its Status from the enclosing
// function (which returns Status or any Result<U>); otherwise moves its value into `lhs`, a
// declaration ("auto file") or an lvalue. It expands to several statements, so it stands in a
// braced block; `lhs` may not contain a comma outside parentheses.
#define TAVIX_ASSIGN_OR_RETURN(lhs, expr) \
  TAVIX_ASSIGN_OR_RETURN_IMPL_(TAVIX_STATUS_CONCAT_(tavix_result_, __LINE__), lhs, expr)

#define TAVIX_STATUS_CONCAT_INNER_(a, b) a##b
#define TAVIX_STATUS_CONCAT_(a, b) TAVIX_STATUS_CONCAT_INNER_(a, b)
#define TAVIX_ASSIGN_OR_RETURN_IMPL_(result, lhs, expr) \
  auto result = (expr);                                 \
  if (!result.ok()) {                                   \
    return result.status();                             \
  }                                                     \
  lhs = std::move(result).value()

#endif  // TAVIX_RT_BASE_STATUS_H_
