// YAML app configuration reader (see yaml_reader.h). yaml-cpp parses the text
// into a node graph in which aliases share their anchor's node; the decoder
// walks only the keys the records define, and charges every value it takes
// against a budget proportional to the text, so an alias bomb ends in an error
// instead of exhausting memory.
#include "config/yaml_reader.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "util/utf8.h"

namespace tessaloom::config {

size_t InvalidUTF8At(const std::string& s) {
  unsigned cp = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = util::DecodeUTF8(s, i, cp);
    if (len == 0) return i;
    i += len;
  }
  return std::string::npos;
}

namespace {

// Why a value was refused, named by what it is.
std::string describe(const YAML::Node& n) {
  if (n.IsSequence()) return "a list";
  if (n.IsMap()) return "a mapping";
  std::string s = n.Scalar();
  if (s.size() > 40) s = s.substr(0, 40) + "...";
  return "\"" + s + "\"";
}

bool isBoolWord(const std::string& s, bool& out) {
  static const std::map<std::string, bool> words = {
      {"true", true},   {"True", true},   {"TRUE", true},   {"false", false}, {"False", false},
      {"FALSE", false}, {"y", true},      {"Y", true},      {"yes", true},    {"Yes", true},
      {"YES", true},    {"on", true},     {"On", true},     {"ON", true},     {"n", false},
      {"N", false},     {"no", false},    {"No", false},    {"NO", false},    {"off", false},
      {"Off", false},   {"OFF", false}};
  auto it = words.find(s);
  if (it == words.end()) return false;
  out = it->second;
  return true;
}

class decoder {
 public:
  explicit decoder(size_t textSize) : budget_(16 * textSize + 65536) {}

  using Fields = std::map<std::string, std::function<void(const YAML::Node&)>>;

  // A mapping of known keys; every key of it is checked for repetition.
  void mapping(const YAML::Node& n, const std::string& what, const Fields& fields) {
    if (!n.IsDefined() || n.IsNull()) return;
    if (!n.IsMap()) return fail(n, "cannot read " + describe(n) + " as " + what);
    std::map<std::string, int> seen;
    for (const auto& kv : n) {
      if (!charge(kv.first, 1)) return;
      if (!kv.first.IsScalar()) continue;  // never one of ours
      const std::string& key = kv.first.Scalar();
      int line = kv.first.Mark().line + 1;
      if (auto [it, fresh] = seen.emplace(key, line); !fresh) {
        fail(kv.first, "mapping key \"" + key + "\" already defined at line " + std::to_string(it->second));
        continue;
      }
      if (auto f = fields.find(key); f != fields.end()) f->second(kv.second);
    }
  }

  void text(const YAML::Node& n, std::string& out, const std::string& key) {
    if (n.IsNull()) return;
    if (!n.IsScalar()) return fail(n, "cannot read " + describe(n) + " as the text of \"" + key + "\"");
    if (charge(n, n.Scalar().size())) out = n.Scalar();
  }

  void boolean(const YAML::Node& n, bool& out, const std::string& key) {
    if (n.IsNull()) return;
    if (!n.IsScalar() || !isBoolWord(n.Scalar(), out)) {
      fail(n, "cannot read " + describe(n) + " as the boolean of \"" + key + "\"");
    }
  }

  void list(const YAML::Node& n, std::vector<std::string>& out, const std::string& key) {
    if (n.IsNull()) return;
    if (!n.IsSequence()) return fail(n, "cannot read " + describe(n) + " as the list of \"" + key + "\"");
    std::vector<std::string> items;
    for (const auto& e : n) {
      std::string item;
      if (!e.IsNull() && !e.IsScalar()) {
        fail(e, "cannot read " + describe(e) + " as an element of \"" + key + "\"");
      } else if (e.IsScalar()) {
        if (!charge(e, e.Scalar().size())) return;
        item = e.Scalar();
      } else if (!charge(e, 1)) {
        return;
      }
      items.push_back(std::move(item));
    }
    out = std::move(items);
  }

  // A mapping from architecture name to a record decoded by entry.
  template <class T>
  void table(const YAML::Node& n, std::map<std::string, T>& out, const std::string& key,
             const std::function<void(const YAML::Node&, T&)>& entry) {
    if (n.IsNull()) return;
    if (!n.IsMap()) return fail(n, "cannot read " + describe(n) + " as the mapping of \"" + key + "\"");
    std::map<std::string, int> seen;
    for (const auto& kv : n) {
      if (!charge(kv.first, 1)) return;
      std::string name;
      if (kv.first.IsScalar()) {
        name = kv.first.Scalar();
      } else if (!kv.first.IsNull()) {
        fail(kv.first, "cannot use " + describe(kv.first) + " as a name in \"" + key + "\"");
        continue;
      }
      if (auto [it, fresh] = seen.emplace(name, kv.first.Mark().line + 1); !fresh) {
        fail(kv.first, "mapping key \"" + name + "\" already defined at line " + std::to_string(it->second));
        continue;
      }
      T value{};
      entry(kv.second, value);
      out[name] = std::move(value);
    }
  }

  bool failed() const { return !errors_.empty(); }
  std::string message() const {
    if (errors_.size() == 1) return "yaml: " + errors_[0];
    std::string m = "yaml: invalid document:";
    for (const auto& e : errors_) m += "\n  " + e;
    return m;
  }

 private:
  void fail(const YAML::Node& n, const std::string& msg) {
    // An alias repeats its node's fault; it is listed once.
    std::string e = "line " + std::to_string(n.Mark().line + 1) + ": " + msg;
    if (errors_.size() < 100 && std::find(errors_.begin(), errors_.end(), e) == errors_.end()) errors_.push_back(e);
  }
  // Takes size units of the budget; false (with one error) once it is spent.
  bool charge(const YAML::Node& n, size_t size) {
    if (exhausted_) return false;
    if (size + 1 <= budget_) {
      budget_ -= size + 1;
      return true;
    }
    exhausted_ = true;
    fail(n, "aliases expand the document far beyond its size");
    return false;
  }

  size_t budget_;
  bool exhausted_ = false;
  std::vector<std::string> errors_;
};

void decodeApp(decoder& d, const YAML::Node& root, AppConfig& c) {
  d.mapping(root, "the app configuration", {
    {"output", [&](const YAML::Node& n) { d.text(n, c.OutputDir, "output"); }},
    {"package", [&](const YAML::Node& n) {
      AppPackage& p = c.Package;
      d.mapping(n, "\"package\"", {
        {"name", [&](const YAML::Node& v) { d.text(v, p.Name, "name"); }},
        {"version", [&](const YAML::Node& v) { d.text(v, p.Version, "version"); }},
        {"summary", [&](const YAML::Node& v) { d.text(v, p.Summary, "summary"); }},
        {"description", [&](const YAML::Node& v) { d.text(v, p.Description, "description"); }},
        {"license", [&](const YAML::Node& v) { d.text(v, p.License, "license"); }},
        {"homepage", [&](const YAML::Node& v) { d.text(v, p.Homepage, "homepage"); }},
        {"gui", [&](const YAML::Node& v) { d.boolean(v, p.GUI, "gui"); }},
      });
    }},
    {"maintainer", [&](const YAML::Node& n) {
      d.mapping(n, "\"maintainer\"", {
        {"name", [&](const YAML::Node& v) { d.text(v, c.Maintainer.Name, "name"); }},
        {"email", [&](const YAML::Node& v) { d.text(v, c.Maintainer.Email, "email"); }},
      });
    }},
    {"architectures", [&](const YAML::Node& n) { d.list(n, c.Architectures, "architectures"); }},
    {"source", [&](const YAML::Node& n) {
      AppSource& s = c.Source;
      d.mapping(n, "\"source\"", {
        {"type", [&](const YAML::Node& v) { d.text(v, s.Type, "type"); }},
        {"url", [&](const YAML::Node& v) { d.text(v, s.URL, "url"); }},
        {"ref", [&](const YAML::Node& v) { d.text(v, s.Ref, "ref"); }},
        {"sha256", [&](const YAML::Node& v) { d.text(v, s.SHA256, "sha256"); }},
        {"binaries", [&](const YAML::Node& v) {
          d.table<ArchBinarySource>(v, s.Binaries, "binaries", [&](const YAML::Node& e, ArchBinarySource& b) {
            d.mapping(e, "a binary", {
              {"url", [&](const YAML::Node& x) { d.text(x, b.URL, "url"); }},
              {"sha256", [&](const YAML::Node& x) { d.text(x, b.SHA256, "sha256"); }},
            });
          });
        }},
      });
    }},
    {"build", [&](const YAML::Node& n) {
      d.mapping(n, "\"build\"", {
        {"required", [&](const YAML::Node& v) { d.boolean(v, c.Build.Required, "required"); }},
        {"per_arch", [&](const YAML::Node& v) {
          d.table<BuildArch>(v, c.Build.PerArch, "per_arch", [&](const YAML::Node& e, BuildArch& b) {
            d.mapping(e, "a build", {
              {"cmd", [&](const YAML::Node& x) { d.list(x, b.Cmd, "cmd"); }},
              {"dist", [&](const YAML::Node& x) { d.text(x, b.Dist, "dist"); }},
            });
          });
        }},
      });
    }},
    {"install", [&](const YAML::Node& n) {
      d.mapping(n, "\"install\"", {
        {"binary", [&](const YAML::Node& v) { d.text(v, c.Install.Binary, "binary"); }},
        {"dest", [&](const YAML::Node& v) { d.text(v, c.Install.Dest, "dest"); }},
        {"icon", [&](const YAML::Node& v) { d.text(v, c.Install.Icon, "icon"); }},
      });
    }},
    {"desktop", [&](const YAML::Node& n) {
      d.mapping(n, "\"desktop\"", {
        {"enabled", [&](const YAML::Node& v) { d.boolean(v, c.Desktop.Enabled, "enabled"); }},
        {"categories", [&](const YAML::Node& v) { d.list(v, c.Desktop.Categories, "categories"); }},
        {"terminal", [&](const YAML::Node& v) { d.boolean(v, c.Desktop.Terminal, "terminal"); }},
      });
    }},
    {"flatpak", [&](const YAML::Node& n) {
      d.mapping(n, "\"flatpak\"", {
        {"finish_args", [&](const YAML::Node& v) { d.list(v, c.Flatpak.FinishArgs, "finish_args"); }},
      });
    }},
  });
}

int lineAt(const std::string& text, size_t offset) {
  int line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

}  // namespace

util::Result<AppConfig> DecodeAppYAML(const std::string& text) {
  using R = util::Result<AppConfig>;
  // yaml-cpp would pass broken bytes through into the texts.
  if (size_t bad = InvalidUTF8At(text); bad != std::string::npos) {
    return R::Fail("yaml: line " + std::to_string(lineAt(text, bad)) + ": invalid UTF-8");
  }
  try {
    YAML::Node root = YAML::Load(text);
    AppConfig c;
    decoder d(text.size());
    decodeApp(d, root, c);
    if (d.failed()) return R::Fail(d.message());
    return c;
  } catch (const YAML::DeepRecursion& e) {
    return R::Fail("yaml: line " + std::to_string(e.mark.line + 1) + ": nesting too deep");
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return R::Fail("yaml: " + e.msg);
    return R::Fail("yaml: line " + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
}

}  // namespace tessaloom::config
