// Errors as values: every platform call that can fail answers a Result.
#pragma once

#include <cassert>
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

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { assert(!ok()); return std::get<1>(state_); }

 private:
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
  const Error& error() const { assert(failed_); return error_; }

 private:
  Error error_{ErrorCode::Io, {}, {}, {}};
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace platform
