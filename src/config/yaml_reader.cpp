// YAML app configuration reader (see yaml_reader.h). yaml-cpp parses the text
// into a node graph in which aliases share their anchor's node; the decoder
// walks only the keys fields.h names, and charges every value it takes
// against a budget proportional to the text, so an alias bomb ends in an error
// instead of exhausting memory.
#include "config/yaml_reader.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>
#include <vector>

#include "config/fields.h"
#include "util/utf8.h"

namespace tessaloom::config {

namespace {

// The byte offset of the first invalid UTF-8 sequence, or npos when the text
// is valid UTF-8.
size_t InvalidUTF8At(const std::string& s) {
  unsigned cp = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = util::DecodeUTF8(s, i, cp);
    if (len == 0) return i;
    i += len;
  }
  return std::string::npos;
}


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

class Decoder {
 public:
  explicit Decoder(size_t textSize) : budget_(16 * textSize + 65536) {}

  // A mapping of the keys of R's fields; every key of it is checked for
  // repetition, and only known keys are followed (an alias is never
  // expanded where nothing reads it).
  template <class R>
  void mapping(const YAML::Node& n, const std::string& what, R& r) {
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
      Field f{*this, key, kv.second};
      Fields(f, r);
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
  // Reads the node into the one field whose key it is under.
  struct Field {
    Decoder& d;
    const std::string& key;
    const YAML::Node& node;
    void Text(const Key& k, std::string& out) {
      if (key == k.yaml) d.text(node, out, key);
    }
    void Bool(const Key& k, bool& out) {
      if (key == k.yaml) d.boolean(node, out, key);
    }
    void List(const Key& k, std::vector<std::string>& out) {
      if (key == k.yaml) d.list(node, out, key);
    }
    template <class R>
    void Record(const Key& k, R& out) {
      if (key == k.yaml) d.mapping(node, "\"" + key + "\"", out);
    }
    template <class R>
    void Table(const Key& k, std::map<std::string, R>& out) {
      if (key == k.yaml) d.table(node, out, key);
    }
  };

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

  // A mapping from architecture name to a record.
  template <class R>
  void table(const YAML::Node& n, std::map<std::string, R>& out, const std::string& key) {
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
      R value{};
      mapping(kv.second, EntryNoun(value), value);
      out[name] = std::move(value);
    }
  }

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
    Decoder d(text.size());
    d.mapping(root, "the app configuration", c);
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
