// Results for the few operations that hand an error back to their caller
// instead of ending the run.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tessaloom::util {

// No value means success; a value is the error's whole text.
using Error = std::optional<std::string>;

// A value or an error text.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  static Result Fail(std::string error) { return Result(ErrTag{std::move(error)}); }
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  T& operator*() { return value(); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  struct ErrTag { std::string text; };
  explicit Result(ErrTag e) : v_(std::in_place_index<1>, std::move(e)) {}
  std::variant<T, ErrTag> v_;
};

}  // namespace tessaloom::util
