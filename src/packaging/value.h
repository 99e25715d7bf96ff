// The data a template is executed over: a text, a boolean, a list of texts, a
// record of named values or a list of records (one per architecture, say). Records are shared read-only, so copying a Value
// is cheap.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tessaloom::packaging {

struct Value;
using Record = std::map<std::string, Value, std::less<>>;
using List = std::vector<std::string>;
using Records = std::vector<Record>;

struct Value {
  std::variant<std::string, bool, List, std::shared_ptr<const Record>, std::shared_ptr<const Records>> data;

  Value() : data(std::string()) {}
  Value(std::string s) : data(std::move(s)) {}
  Value(const char* s) : data(std::string(s)) {}
  Value(bool b) : data(b) {}
  Value(List l) : data(std::move(l)) {}
  Value(Record r) : data(std::make_shared<const Record>(std::move(r))) {}
  Value(Records r) : data(std::make_shared<const Records>(std::move(r))) {}

  const std::string* text() const { return std::get_if<std::string>(&data); }
  const bool* boolean() const { return std::get_if<bool>(&data); }
  const List* list() const { return std::get_if<List>(&data); }
  const Record* record() const {
    auto p = std::get_if<std::shared_ptr<const Record>>(&data);
    return p ? p->get() : nullptr;
  }
  const Records* records() const {
    auto p = std::get_if<std::shared_ptr<const Records>>(&data);
    return p ? p->get() : nullptr;
  }
};

}  // namespace tessaloom::packaging
