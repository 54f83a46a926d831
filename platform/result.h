// Errors as values: every platform call that can fail answers a Result.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace platform {

enum class ErrorCode {
  NotFound,
  AlreadyExists,
  PermissionDenied,
  NotADirectory,
  IsADirectory,
  NotEmpty,
  InvalidArgument,
  InvalidFormat,
  TooDeep,
  TooLarge,
  Timeout,
  Refused,
  Unsupported,
  Io,
};

class Error {
 public:
  // `systemCode` is the OS error number behind the failure, 0 when none.
  Error(ErrorCode code, std::string operation, std::string path,
        std::string localizedDescription, int systemCode = 0)
      : code_(code),
        operation_(std::move(operation)),
        path_(std::move(path)),
        description_(std::move(localizedDescription)),
        systemCode_(systemCode) {}

  ErrorCode code() const { return code_; }
  const std::string& operation() const { return operation_; }
  const std::string& path() const { return path_; }
  const std::string& localizedDescription() const { return description_; }
  int systemCode() const { return systemCode_; }

 private:
  ErrorCode code_;
  std::string operation_;
  std::string path_;
  std::string description_;
  int systemCode_;
};

namespace detail {
// Reading the value of a failed Result, or the error of a successful one, is
// a programming error: it ends the program in every build type, naming the
// error, rather than let a release build carry on with garbage.
[[noreturn]] void failedResultAccess(const Error* error);
}  // namespace detail

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    checkValue();
    return *std::get_if<0>(&state_);
  }
  const T& value() const& {
    checkValue();
    return *std::get_if<0>(&state_);
  }
  T&& value() && {
    checkValue();
    return std::move(*std::get_if<0>(&state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const {
    if (ok()) detail::failedResultAccess(nullptr);
    return *std::get_if<1>(&state_);
  }

 private:
  void checkValue() const {
    if (!ok()) detail::failedResultAccess(std::get_if<1>(&state_));
  }

  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  static Result success() { return Result(); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    if (!failed_) detail::failedResultAccess(nullptr);
    return error_;
  }

 private:
  Error error_{ErrorCode::Io, {}, {}, {}};
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace platform

// Early returns for the common shapes of error handling. `expression` is
// evaluated once; on failure its error is returned from the calling function,
// whose return type must be constructible from platform::Error.
#define QUIL_RETURN_IF_ERROR(expression)                 \
  do {                                                   \
    auto&& quil_status_ = (expression);                  \
    if (!quil_status_.ok()) return quil_status_.error(); \
  } while (false)

// Declares `name` holding the value of the Result `expression`, or returns
// its error.
#define QUIL_ASSIGN_OR_RETURN(name, expression)                    \
  auto quil_result_##name = (expression);                          \
  if (!quil_result_##name.ok()) return quil_result_##name.error(); \
  auto name = std::move(quil_result_##name).value()
