// Writing the JSON forms (see json_form.h). nlohmann-json lays the text out
// (ordered_json keeps the declared key order, dump(2) gives two spaces per
// level and no final line break); the keys and which are left out while empty
// come from fields.h, and absent lists (of texts or of records) and maps are
// written as null, never [] or {}. Invalid UTF-8 bytes become U+FFFD rather than failing the write. A
// short pass afterwards adds the HTML-safe escapes.
#include <nlohmann/json.hpp>

#include "config/fields.h"
#include "config/json_form.h"

namespace tessaloom::config {
namespace {

using ojson = nlohmann::ordered_json;

// Writes <, >, &, U+2028 and U+2029 as \u escapes. The dumped text is valid
// UTF-8 and these characters never belong to an escape sequence or to the
// structure, so every occurrence is a character of a string (key or value).
std::string htmlSafe(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xe2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xa8' || s[i + 2] == '\xa9')) {
      out += s[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string dump(const ojson& j, int indent) {
  return htmlSafe(j.dump(indent, ' ', false, ojson::error_handler_t::replace));
}

template <class R>
ojson object(const R& r);

// Puts each field of a record under its JSON key.
struct Encoder {
  ojson& out;
  void Text(const Key& k, const std::string& s) { put(k, s, s); }
  void Bool(const Key& k, bool b) { put(k, b, b); }
  void List(const Key& k, const std::vector<std::string>& l) {
    put(k, l, l.empty() ? ojson(nullptr) : ojson(l));
  }
  template <class R>
  void Record(const Key& k, const R& r) {
    put(k, r, object(r));
  }
  template <class R>
  void Table(const Key& k, const std::map<std::string, R>& m) {
    ojson o = nullptr;
    for (const auto& [name, entry] : m) o[name] = object(entry);
    put(k, m, std::move(o));
  }
  template <class R>
  void Items(const Key& k, const std::vector<R>& l) {
    ojson a = nullptr;
    for (const R& entry : l) a.push_back(object(entry));
    put(k, l, std::move(a));
  }
  template <class T>
  void put(const Key& k, const T& value, ojson j) {
    if (!LeftOut(k, Form::JSON, value)) out[k.json] = std::move(j);
  }
};

template <class R>
ojson object(const R& r) {
  ojson o = ojson::object();
  Encoder e{o};
  Fields(e, r);
  return o;
}

}  // namespace

std::string JSONString(const std::string& s) { return dump(ojson(s), -1); }

std::string EncodeAppJSON(const AppConfig& c) { return dump(object(c), 2); }

std::string EncodeSystemJSON(const SystemConfig& c) { return dump(object(c), 2); }

}  // namespace tessaloom::config
