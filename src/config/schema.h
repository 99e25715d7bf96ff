// JSON Schemas (draft 2020-12) of the configuration files, made from the
// field list: every property carries its field's description, records refuse
// keys they do not know, and each schema takes every value the readers take
// (null included), so that it refuses no configuration validation accepts
// but for unknown keys, which the tool only warns of.
#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "config/fields.h"

namespace tessaloom::config {

using OrderedJSON = nlohmann::ordered_json;

// The rules between fields that validation has and a schema can say simply
// (if/then); none for most records.
inline void AddRules(OrderedJSON&, Form, const void*) {}
void AddRules(OrderedJSON& schema, Form form, const AppSource*);
void AddRules(OrderedJSON& schema, Form form, const AppBuild*);
void AddRules(OrderedJSON& schema, Form form, const AppConfig*);

template <class R>
OrderedJSON RecordSchema(Form form);

namespace schema_detail {

// A value as the form's reader takes it.
OrderedJSON text(Form form, Values values);
OrderedJSON boolean(Form form);
OrderedJSON list(Form form, Values values);
OrderedJSON table(Values values, OrderedJSON entry);
OrderedJSON items(OrderedJSON entry);

struct Collect {
  Form form;
  OrderedJSON& properties;
  OrderedJSON& required;

  void add(const Key& k, const OrderedJSON& value) {
    const char* name = form == Form::YAML ? k.yaml : k.json;
    OrderedJSON p = {{"description", k.doc}};
    for (const auto& [key, v] : value.items()) p[key] = v;
    properties[name] = std::move(p);
    if (k.required) required.push_back(name);
  }
  template <class T>
  void Text(const Key& k, T&) { add(k, text(form, k.values)); }
  template <class T>
  void Bool(const Key& k, T&) { add(k, boolean(form)); }
  template <class T>
  void List(const Key& k, T&) { add(k, list(form, k.values)); }
  template <class S>
  void Record(const Key& k, S&) { add(k, RecordSchema<S>(form)); }
  template <class S>
  void Table(const Key& k, std::map<std::string, S>&) { add(k, table(k.values, RecordSchema<S>(form))); }
  template <class S>
  void Items(const Key& k, std::vector<S>&) { add(k, items(RecordSchema<S>(form))); }
};

}  // namespace schema_detail

// The schema of record R in one form: an object (or null, which leaves the
// record as it is) of R's fields and no others.
template <class R>
OrderedJSON RecordSchema(Form form) {
  OrderedJSON properties = OrderedJSON::object(), required = OrderedJSON::array();
  R r{};
  schema_detail::Collect c{form, properties, required};
  Fields(c, r);
  OrderedJSON s = {{"type", OrderedJSON::array({"object", "null"})}, {"properties", std::move(properties)}};
  if (!required.empty()) s["required"] = std::move(required);
  s["additionalProperties"] = false;
  AddRules(s, form, &r);
  return s;
}

// The app configuration's schema in the YAML form (snake_case keys, every
// scalar a text may be written as) or the JSON form (the member names).
OrderedJSON AppSchema(Form form);
// The system configuration's schema.
OrderedJSON SystemSchema();

// Every schema file, by file name (app.schema.json, app.json.schema.json,
// system.schema.json), as written: two-space indents, a final line feed.
std::vector<std::pair<std::string, std::string>> SchemaFiles();

}  // namespace tessaloom::config
