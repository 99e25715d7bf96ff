// How a run ends. Code below the command layer never exits: it throws one of
// these and cli::run turns it into the message and exit status once.
#pragma once
#include <stdexcept>
#include <string>

#include "util/result.h"

namespace tessaloom::util {

// A fatal error: "panic: " + message on standard error, exit status 2.
class Fatal : public std::runtime_error {
 public:
  explicit Fatal(const std::string& message) : std::runtime_error(message) {}
  explicit Fatal(const char* message) : std::runtime_error(message) {}
  // The text of an error (which must be one).
  explicit Fatal(const Error& err) : std::runtime_error(*err) {}
};

// Any other deliberate end of the run: texts for standard output and standard
// error (written as given, line breaks included) and the exit status.
class Exit : public std::exception {
 public:
  Exit(int status, std::string out, std::string err)
      : status_(status), out_(std::move(out)), err_(std::move(err)) {}
  int status() const { return status_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  const char* what() const noexcept override { return err_.c_str(); }

 private:
  int status_;
  std::string out_;
  std::string err_;
};

}  // namespace tessaloom::util
