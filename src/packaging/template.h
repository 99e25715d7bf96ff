// A small text template engine for the packaging files. It knows exactly
// what the built-in templates use: text, field paths (.Package.Name), the
// lone point, if/end and range/end blocks, calls of functions from a fixed
// table with field, point, text-literal or parenthesised-call arguments, and
// the left trim marker "{{- " that drops the white space before an action.
// Parse errors name the template and line; executing never writes anywhere
// but the returned text.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "packaging/value.h"

namespace tessaloom::packaging {

// A parse or execution failure; what() is the engine's message.
class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Func {
  size_t arity;
  // Gets exactly arity arguments; throws std::runtime_error on a wrong type.
  std::function<Value(const std::vector<Value>&)> call;
};
using FuncTable = std::map<std::string, Func, std::less<>>;

struct Node;

// A named collection of templates sharing one function table.
class TemplateSet {
 public:
  TemplateSet(std::string name, FuncTable funcs);
  ~TemplateSet();
  TemplateSet(TemplateSet&&) noexcept;
  TemplateSet& operator=(TemplateSet&&) noexcept;

  const std::string& name() const { return name_; }
  // Parses text into the template called name (replacing one of that name).
  void Parse(const std::string& name, std::string_view text);
  bool Has(std::string_view name) const;
  // The output of the named template over data.
  std::string Execute(std::string_view name, const Value& data) const;

 private:
  std::string name_;
  FuncTable funcs_;
  std::map<std::string, std::shared_ptr<const std::vector<Node>>, std::less<>> templates_;
};

}  // namespace tessaloom::packaging
