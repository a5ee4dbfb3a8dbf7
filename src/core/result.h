#pragma once

#include <optional>
#include <string>
#include <utility>

namespace shell {

// A value or the text of the error that prevented it. Errors are carried as values, never thrown.
template <typename T>
class Result {
 public:
  static Result ok(T value) { return Result(std::move(value), {}); }
  static Result fail(std::string error) { return Result(std::nullopt, std::move(error)); }

  explicit operator bool() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const std::string& error() const { return error_; }

 private:
  Result(std::optional<T> value, std::string error)
      : value_(std::move(value)), error_(std::move(error)) {}
  std::optional<T> value_;
  std::string error_;
};

// Success or the text of an error.
class Status {
 public:
  static Status ok() { return Status(true, {}); }
  static Status fail(std::string error) { return Status(false, std::move(error)); }

  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  Status(bool ok, std::string error) : ok_(ok), error_(std::move(error)) {}
  bool ok_;
  std::string error_;
};

}  // namespace shell
