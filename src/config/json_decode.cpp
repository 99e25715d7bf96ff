// Decoding the JSON forms (see json_form.h). ReadJSON parses in one pass
// without recursion, refuses a key given twice in one object and keeps only
// what the fields read; the decoder then walks only the fields fields.h
// names: members are matched to fields ignoring letter case, and two members
// selecting the same field are refused like a repeated key.
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "config/fields.h"
#include "config/json_form.h"
#include "config/json_read.h"
#include "util/printable.h"

namespace tessaloom::config {
namespace {

using json = nlohmann::json;

std::string kind(const json& v) {
  switch (v.type()) {
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "an array";
    default: return "a number";
  }
}

class Decoder {
 public:
  // An object whose members select R's fields by their JSON keys in any
  // letter case.
  template <class R>
  void object(const json& v, const std::string& path, R& r) {
    if (v.is_null()) return;
    if (!v.is_object()) return fail("cannot read " + kind(v) + " as " + (path.empty() ? "the configuration" : path));
    std::map<std::string, std::string> taken;  // lower-case field key -> member that selected it
    for (const auto& [key, value] : v.items()) {
      Member m{*this, path, key, LowerASCII(key), value, taken};
      Fields(m, r);
    }
  }

  const util::Error& error() const { return first_; }

 private:
  // Decodes one member into the field it selects, if any.
  struct Member {
    Decoder& d;
    const std::string& objectPath;
    const std::string& key;
    std::string lowerKey;
    const json& value;
    std::map<std::string, std::string>& taken;

    bool selects(const Key& k) {
      if (LowerASCII(k.json) != lowerKey) return false;
      if (auto [it, fresh] = taken.emplace(lowerKey, key); !fresh) {
        d.fail("keys \"" + it->second + "\" and \"" + key + "\" both select " + join(objectPath, lowerKey));
        return false;
      }
      return true;
    }
    std::string path() const { return join(objectPath, key); }

    void Text(const Key& k, std::string& out) {
      if (selects(k)) d.text(value, out, path());
    }
    void Bool(const Key& k, bool& out) {
      if (selects(k)) d.boolean(value, out, path());
    }
    void List(const Key& k, std::vector<std::string>& out) {
      if (selects(k)) d.list(value, out, path());
    }
    template <class R>
    void Record(const Key& k, R& out) {
      if (selects(k)) d.object(value, path(), out);
    }
    template <class R>
    void Table(const Key& k, std::map<std::string, R>& out) {
      if (selects(k)) d.table(value, out, path());
    }
    template <class R>
    void Items(const Key& k, std::vector<R>& out) {
      if (selects(k)) d.items(value, out, path());
    }
  };

  void text(const json& v, std::string& out, const std::string& path) {
    if (v.is_null()) return;
    if (!v.is_string()) return fail("cannot read " + kind(v) + " as the text of " + path);
    out = v.get<std::string>();
  }

  void boolean(const json& v, bool& out, const std::string& path) {
    if (v.is_null()) return;
    if (!v.is_boolean()) return fail("cannot read " + kind(v) + " as the boolean of " + path);
    out = v.get<bool>();
  }

  void list(const json& v, std::vector<std::string>& out, const std::string& path) {
    if (v.is_null()) {
      out.clear();
      return;
    }
    if (!v.is_array()) return fail("cannot read " + kind(v) + " as the list of " + path);
    std::vector<std::string> items(v.size());
    for (size_t i = 0; i < v.size(); ++i) text(v[i], items[i], path + "[" + std::to_string(i) + "]");
    out = std::move(items);
  }

  // An array of objects, each read as a record; a null element is an entry
  // of empty fields.
  template <class R>
  void items(const json& v, std::vector<R>& out, const std::string& path) {
    if (v.is_null()) {
      out.clear();
      return;
    }
    if (!v.is_array()) return fail("cannot read " + kind(v) + " as the list of " + path);
    std::vector<R> entries(v.size());
    for (size_t i = 0; i < v.size(); ++i) object(v[i], path + "[" + std::to_string(i) + "]", entries[i]);
    out = std::move(entries);
  }

  template <class R>
  void table(const json& v, std::map<std::string, R>& out, const std::string& path) {
    if (v.is_null()) {
      out.clear();
      return;
    }
    if (!v.is_object()) return fail("cannot read " + kind(v) + " as the map of " + path);
    for (const auto& [key, value] : v.items()) {
      R record{};
      object(value, path + "[" + key + "]", record);
      out[key] = std::move(record);
    }
  }

  static std::string join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }
  void fail(const std::string& m) {
    if (!first_) first_ = "json: " + util::Printable(m);
  }
  util::Error first_;
};

}  // namespace

util::Result<AppConfig> DecodeAppJSON(const std::string& text, UnknownKeys* unknown) {
  util::Result<JSONRead> root = ReadJSON(text, RecordShape<AppConfig>(Form::JSON), unknown);
  if (!root.ok()) return util::Result<AppConfig>::Fail(root.error());
  AppConfig c;
  Decoder d;
  d.object(root->value, "", c);
  if (d.error()) return util::Result<AppConfig>::Fail(*d.error());
  return c;
}

util::Error DecodeSystemJSON(const std::string& text, SystemConfig& c) {
  util::Result<JSONRead> root = ReadJSON(text, RecordShape<SystemConfig>(Form::JSON));
  if (!root.ok()) return root.failure();
  Decoder d;
  d.object(root->value, "", c);
  return d.error();
}

}  // namespace tessaloom::config
