// The flag parser shared by init, validate and generate: -name, --name,
// -name=value, a text flag taking the next argument, parsing stopping at the
// first plain word. A parse failure or a help request ends the run (Exit).
#pragma once
#include <map>
#include <string>
#include <vector>

namespace tessaloom::cli {

class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}
  // Registers a flag; the returned reference holds its value after Parse.
  bool& Bool(const std::string& name, const std::string& help);
  std::string& Text(const std::string& name, const std::string& help);
  // Parses args once. Throws util::Exit: status 0 with the help listing on
  // standard error for -h/-help, status 2 with the message and the listing
  // for a failure. Returns the arguments left after the flags.
  std::vector<std::string> Parse(const std::vector<std::string>& args);
  // "Usage of <name>:" and one entry per flag in name order.
  std::string Listing() const;

 private:
  struct Flag {
    bool isBool = false;
    bool boolValue = false;
    std::string textValue;
    std::string help;
  };
  [[noreturn]] void fail(const std::string& message) const;
  std::string name_;
  std::map<std::string, Flag> flags_;  // std::map keeps node addresses stable
};

// Go-style %q: the text in double quotes with backslash escapes.
std::string Quote(const std::string& s);

}  // namespace tessaloom::cli
