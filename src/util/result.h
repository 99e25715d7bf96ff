// Results for the operations that hand an error back to their caller instead
// of ending the run. An error carries its whole text, worded for the user,
// and beside it what code may look at: the system's errno, or a small kind.
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

namespace tessaloom::util {

// What a caller may decide on without reading the text.
enum class ErrorKind {
  kOther,   // nothing more to know than the text
  kSystem,  // a system call failed; errno() says how
  kEnd,     // the input ended where more was needed
};

// No error, or one error: its text and its kind. Converts from a text, so
// `return "exit status 1";` reads as it should.
class Error {
 public:
  Error() = default;
  Error(std::nullopt_t) {}
  Error(std::string text, ErrorKind kind = ErrorKind::kOther, int errnum = 0)
      : text_(std::move(text)), kind_(kind), errno_(errnum) {}
  Error(const char* text) : Error(std::string(text)) {}

  // The errno of a system call's failure.
  static Error System(std::string text, int errnum) { return Error(std::move(text), ErrorKind::kSystem, errnum); }

  explicit operator bool() const { return text_.has_value(); }
  bool has_value() const { return text_.has_value(); }
  const std::string& operator*() const { return *text_; }
  const std::string* operator->() const { return &*text_; }
  // The text, or fallback when there is no error.
  std::string value_or(std::string fallback) const { return text_ ? *text_ : fallback; }
  ErrorKind kind() const { return kind_; }
  // The errno of a kSystem error, else 0.
  int errnum() const { return errno_; }

  // Errors compare by their text: that is what the user sees.
  friend bool operator==(const Error& a, const Error& b) { return a.text_ == b.text_; }
  friend bool operator==(const Error& e, std::nullopt_t) { return !e.text_; }
  friend bool operator==(const Error& e, const std::optional<std::string>& text) { return e.text_ == text; }
  friend bool operator==(const Error& e, const std::string& text) { return e.text_ == text; }
  friend bool operator==(const Error& e, const char* text) { return e.text_ == text; }
  friend std::ostream& operator<<(std::ostream& os, const Error& e) {
    return e.text_ ? os << '"' << *e.text_ << '"' : os << "no error";
  }

 private:
  std::optional<std::string> text_;
  ErrorKind kind_ = ErrorKind::kOther;
  int errno_ = 0;
};

// A value or an error.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  // err must be an error (not "no error").
  static Result Fail(Error err) { return Result(ErrTag{std::move(err)}); }
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  T& operator*() { return value(); }
  // The error's text.
  const std::string& error() const { return *std::get<1>(v_).err; }
  // The whole error, kind included.
  const Error& failure() const { return std::get<1>(v_).err; }

 private:
  struct ErrTag { Error err; };
  explicit Result(ErrTag e) : v_(std::in_place_index<1>, std::move(e)) {}
  std::variant<T, ErrTag> v_;
};

}  // namespace tessaloom::util
