// Decoding the JSON forms (see json_form.h). nlohmann-json parses without
// recursion; a parse callback refuses a key given twice in one object. The
// decoder then walks only the fields the records define: members are matched
// to fields ignoring letter case, and two members selecting the same field
// are refused like a repeated key.
#include <cctype>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

#include "config/json_form.h"

namespace tessaloom::config {
namespace {

using json = nlohmann::json;

struct repeatedKey {
  std::string key;
};

std::string lower(const std::string& s) {
  std::string l = s;
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

std::string kind(const json& v) {
  switch (v.type()) {
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "an array";
    default: return "a number";
  }
}

// Parses text; the error is the parser's message without its library prefix.
util::Result<json> parse(const std::string& text) {
  std::vector<std::unordered_set<std::string>> open;
  auto callback = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      open.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      open.pop_back();
    } else if (event == json::parse_event_t::key) {
      const std::string& k = parsed.get_ref<const std::string&>();
      if (!open.back().insert(k).second) throw repeatedKey{k};
    }
    return true;
  };
  try {
    return json::parse(text, callback);
  } catch (const repeatedKey& r) {
    return util::Result<json>::Fail("json: key \"" + r.key + "\" given twice in one object");
  } catch (const json::exception& e) {
    std::string m = e.what();
    if (size_t p = m.find("] "); m.rfind("[json.exception", 0) == 0 && p != std::string::npos) m = m.substr(p + 2);
    return util::Result<json>::Fail("json: " + m);
  }
}

class decoder {
 public:
  using Fields = std::map<std::string, std::function<void(const json&, const std::string&)>>;

  // An object whose members select fields by lower-case name.
  void object(const json& v, const std::string& path, const Fields& fields) {
    if (v.is_null()) return;
    if (!v.is_object()) return fail("cannot read " + kind(v) + " as " + (path.empty() ? "the configuration" : path));
    std::map<std::string, std::string> taken;  // field -> member that selected it
    for (const auto& [key, value] : v.items()) {
      std::string l = lower(key);
      auto f = fields.find(l);
      if (f == fields.end()) continue;
      if (auto [it, fresh] = taken.emplace(l, key); !fresh) {
        fail("keys \"" + it->second + "\" and \"" + key + "\" both select " + join(path, f->first));
        continue;
      }
      f->second(value, join(path, key));
    }
  }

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

  template <class T>
  void table(const json& v, std::map<std::string, T>& out, const std::string& path,
             const std::function<void(const json&, T&, const std::string&)>& entry) {
    if (v.is_null()) {
      out.clear();
      return;
    }
    if (!v.is_object()) return fail("cannot read " + kind(v) + " as the map of " + path);
    for (const auto& [key, value] : v.items()) {
      T record{};
      entry(value, record, path + "[" + key + "]");
      out[key] = std::move(record);
    }
  }

  const util::Error& error() const { return first_; }

 private:
  static std::string join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }
  void fail(const std::string& m) {
    if (!first_) first_ = "json: " + m;
  }
  util::Error first_;
};

void decodeApp(decoder& d, const json& root, AppConfig& c) {
  using J = const json&;
  using P = const std::string&;
  d.object(root, "", {
    {"outputdir", [&](J v, P p) { d.text(v, c.OutputDir, p); }},
    {"package", [&](J v, P p) {
      AppPackage& k = c.Package;
      d.object(v, p, {
        {"name", [&](J x, P q) { d.text(x, k.Name, q); }},
        {"version", [&](J x, P q) { d.text(x, k.Version, q); }},
        {"summary", [&](J x, P q) { d.text(x, k.Summary, q); }},
        {"description", [&](J x, P q) { d.text(x, k.Description, q); }},
        {"license", [&](J x, P q) { d.text(x, k.License, q); }},
        {"homepage", [&](J x, P q) { d.text(x, k.Homepage, q); }},
        {"gui", [&](J x, P q) { d.boolean(x, k.GUI, q); }},
      });
    }},
    {"maintainer", [&](J v, P p) {
      d.object(v, p, {
        {"name", [&](J x, P q) { d.text(x, c.Maintainer.Name, q); }},
        {"email", [&](J x, P q) { d.text(x, c.Maintainer.Email, q); }},
      });
    }},
    {"architectures", [&](J v, P p) { d.list(v, c.Architectures, p); }},
    {"source", [&](J v, P p) {
      AppSource& s = c.Source;
      d.object(v, p, {
        {"type", [&](J x, P q) { d.text(x, s.Type, q); }},
        {"url", [&](J x, P q) { d.text(x, s.URL, q); }},
        {"ref", [&](J x, P q) { d.text(x, s.Ref, q); }},
        {"sha256", [&](J x, P q) { d.text(x, s.SHA256, q); }},
        {"binaries", [&](J x, P q) {
          d.table<ArchBinarySource>(x, s.Binaries, q, [&](J e, ArchBinarySource& b, P r) {
            d.object(e, r, {
              {"url", [&](J y, P t) { d.text(y, b.URL, t); }},
              {"sha256", [&](J y, P t) { d.text(y, b.SHA256, t); }},
            });
          });
        }},
      });
    }},
    {"build", [&](J v, P p) {
      d.object(v, p, {
        {"required", [&](J x, P q) { d.boolean(x, c.Build.Required, q); }},
        {"perarch", [&](J x, P q) {
          d.table<BuildArch>(x, c.Build.PerArch, q, [&](J e, BuildArch& b, P r) {
            d.object(e, r, {
              {"cmd", [&](J y, P t) { d.list(y, b.Cmd, t); }},
              {"dist", [&](J y, P t) { d.text(y, b.Dist, t); }},
            });
          });
        }},
      });
    }},
    {"install", [&](J v, P p) {
      d.object(v, p, {
        {"binary", [&](J x, P q) { d.text(x, c.Install.Binary, q); }},
        {"dest", [&](J x, P q) { d.text(x, c.Install.Dest, q); }},
        {"icon", [&](J x, P q) { d.text(x, c.Install.Icon, q); }},
      });
    }},
    {"desktop", [&](J v, P p) {
      d.object(v, p, {
        {"enabled", [&](J x, P q) { d.boolean(x, c.Desktop.Enabled, q); }},
        {"categories", [&](J x, P q) { d.list(x, c.Desktop.Categories, q); }},
        {"terminal", [&](J x, P q) { d.boolean(x, c.Desktop.Terminal, q); }},
      });
    }},
    {"flatpak", [&](J v, P p) {
      d.object(v, p, {{"finishargs", [&](J x, P q) { d.list(x, c.Flatpak.FinishArgs, q); }}});
    }},
  });
}

}  // namespace

util::Result<AppConfig> DecodeAppJSON(const std::string& text) {
  util::Result<json> root = parse(text);
  if (!root.ok()) return util::Result<AppConfig>::Fail(root.error());
  AppConfig c;
  decoder d;
  decodeApp(d, root.value(), c);
  if (d.error()) return util::Result<AppConfig>::Fail(*d.error());
  return c;
}

util::Error DecodeSystemJSON(const std::string& text, SystemConfig& c) {
  util::Result<json> root = parse(text);
  if (!root.ok()) return root.error();
  using J = const json&;
  using P = const std::string&;
  decoder d;
  d.object(root.value(), "", {
    {"output_dir", [&](J v, P p) { d.text(v, c.OutputDir, p); }},
    {"app_config", [&](J v, P p) {
      d.object(v, p, {{"filename", [&](J x, P q) { d.text(x, c.AppConfig.Filename, q); }}});
    }},
    {"maintainer", [&](J v, P p) {
      d.object(v, p, {
        {"name", [&](J x, P q) { d.text(x, c.Maintainer.Name, q); }},
        {"email", [&](J x, P q) { d.text(x, c.Maintainer.Email, q); }},
      });
    }},
    {"default_architectures", [&](J v, P p) { d.list(v, c.DefaultArchitectures, p); }},
    {"strict", [&](J v, P p) { d.boolean(v, c.Strict, p); }},
  });
  return d.error();
}

}  // namespace tessaloom::config
