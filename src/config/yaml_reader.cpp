// YAML app configuration reader (see yaml_reader.h). The text is checked
// for broken UTF-8 and control characters, then read into a compact tree of
// what the fields may read (yaml_tree.h), in which aliases share their
// anchor's node. The decoder walks only the keys fields.h names, and charges
// every value it takes against a budget proportional to the text, so an alias
// bomb ends in an error instead of exhausting memory.
#include "config/yaml_reader.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "config/fields.h"
#include "config/yaml_tree.h"
#include "util/printable.h"
#include "util/utf8.h"

namespace tessaloom::config {

namespace {

// The first byte that is not printable YAML text: the start of a broken
// UTF-8 sequence, or a control character other than tab, line feed and
// carriage return. yaml-cpp would pass broken bytes through into the texts,
// and takes a NUL for the end of the text.
struct BadByte {
  size_t at = std::string::npos;
  std::string what;
};

BadByte FirstBadByte(const std::string& s) {
  unsigned cp = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = util::DecodeUTF8(s, i, cp);
    if (len == 0) return {i, "invalid UTF-8"};
    if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", cp);
      return {i, cp == 0 ? std::string("NUL byte") : std::string("control character ") + hex};
    }
    i += len;
  }
  return {};
}

using Node = YAMLTree::Node;
using Kind = YAMLTree::Kind;
constexpr uint32_t kNone = YAMLTree::kNone;

// A node of the tree, aliases followed.
class Ref {
 public:
  Ref(const YAMLTree& t, uint32_t i) : t_(&t), i_(i) {}
  bool IsDefined() const { return i_ != kNone; }
  bool IsNull() const { return i_ == kNone || node().kind == Kind::Null; }
  bool IsScalar() const { return IsDefined() && node().kind == Kind::Scalar; }
  bool IsSequence() const { return IsDefined() && node().kind == Kind::Sequence; }
  bool IsMap() const { return IsDefined() && node().kind == Kind::Mapping; }
  std::string Scalar() const { return std::string(t_->text(node())); }
  size_t ScalarSize() const { return node().size; }
  int line() const { return static_cast<int>(node().line); }
  // The node as stored, which tells an alias from its anchor's node.
  uint32_t index() const { return i_; }
  // Of a mapping key: the line of the same key before it in its mapping, or 0.
  int earlierLine() const { return static_cast<int>(t_->stored(i_).earlierLine); }

  // A collection's first child and a child's next: a mapping's children are
  // its keys and values in turn. IsDefined() is false past the last.
  Ref first() const { return Ref(*t_, node().first); }
  Ref next() const { return Ref(*t_, i_ == kNone ? kNone : t_->stored(i_).next); }

 private:
  const Node& node() const { return t_->at(i_); }
  const YAMLTree* t_;
  uint32_t i_;
};

// Why a value was refused, named by what it is.
std::string describe(const Ref& n) {
  if (n.IsSequence()) return "a list";
  if (n.IsMap()) return "a mapping";
  std::string s = n.Scalar();
  if (s.size() > 40) {
    size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    s = s.substr(0, cut) + "...";
  }
  return "\"" + s + "\"";
}

bool isBoolWord(const std::string& s, bool& out) {
  static const std::map<std::string, bool> words(YAMLBoolWords().begin(), YAMLBoolWords().end());
  auto it = words.find(s);
  if (it == words.end()) return false;
  out = it->second;
  return true;
}

class Decoder {
 public:
  Decoder(size_t textSize, UnknownKeys* unknown) : budget_(16 * textSize + 65536), unknown_(unknown) {}

  // A mapping of the keys of R's fields; every key of it is checked for
  // repetition, and only known keys are followed (an alias is never
  // expanded where nothing reads it). The tree holds an unknown key only
  // below an anchor; it is reported once, however many aliases read it.
  template <class R>
  void mapping(const Ref& n, const std::string& what, R& r) {
    if (!n.IsDefined() || n.IsNull()) return;
    if (!n.IsMap()) return fail(n, "cannot read " + describe(n) + " as " + what);
    for (Ref k = n.first(); k.IsDefined(); k = k.next().next()) {
      if (!charge(k, 1)) return;
      if (!k.IsScalar()) continue;  // never one of ours
      const std::string key = k.Scalar();
      if (int earlier = k.earlierLine()) {
        fail(k, "mapping key \"" + key + "\" already defined at line " + std::to_string(earlier));
        continue;
      }
      Field f{*this, key, k.next()};
      Fields(f, r);
      if (!f.matched && unknown_ && reported_.insert(k.index()).second) {
        unknown_->add(key, static_cast<uint32_t>(k.line()), RecordShape<R>(Form::YAML));
      }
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
    Ref node;
    bool matched = false;
    bool selects(const Key& k) {
      if (key != k.yaml) return false;
      matched = true;
      return true;
    }
    void Text(const Key& k, std::string& out) {
      if (selects(k)) d.text(node, out, key);
    }
    void Bool(const Key& k, bool& out) {
      if (selects(k)) d.boolean(node, out, key);
    }
    void List(const Key& k, std::vector<std::string>& out) {
      if (selects(k)) d.list(node, out, key);
    }
    template <class R>
    void Record(const Key& k, R& out) {
      if (selects(k)) d.mapping(node, "\"" + key + "\"", out);
    }
    template <class R>
    void Table(const Key& k, std::map<std::string, R>& out) {
      if (selects(k)) d.table(node, out, key);
    }
    template <class R>
    void Items(const Key& k, std::vector<R>& out) {
      if (selects(k)) d.items(node, out, key);
    }
  };

  void text(const Ref& n, std::string& out, const std::string& key) {
    if (n.IsNull()) return;
    if (!n.IsScalar()) return fail(n, "cannot read " + describe(n) + " as the text of \"" + key + "\"");
    if (charge(n, n.ScalarSize())) out = n.Scalar();
  }

  void boolean(const Ref& n, bool& out, const std::string& key) {
    if (n.IsNull()) return;
    if (!n.IsScalar() || !isBoolWord(n.Scalar(), out)) {
      fail(n, "cannot read " + describe(n) + " as the boolean of \"" + key + "\"");
    }
  }

  void list(const Ref& n, std::vector<std::string>& out, const std::string& key) {
    if (n.IsNull()) return;
    if (!n.IsSequence()) return fail(n, "cannot read " + describe(n) + " as the list of \"" + key + "\"");
    std::vector<std::string> items;
    size_t count = 0;
    for (Ref e = n.first(); e.IsDefined(); e = e.next()) ++count;
    items.reserve(count);
    for (Ref e = n.first(); e.IsDefined(); e = e.next()) {
      std::string item;
      if (!e.IsNull() && !e.IsScalar()) {
        fail(e, "cannot read " + describe(e) + " as an element of \"" + key + "\"");
      } else if (e.IsScalar()) {
        if (!charge(e, e.ScalarSize())) return;
        item = e.Scalar();
      } else if (!charge(e, 1)) {
        return;
      }
      items.push_back(std::move(item));
    }
    out = std::move(items);
  }

  // A sequence of mappings, each read as a record. A null element is an
  // entry of empty fields, as a null entry of a table is.
  template <class R>
  void items(const Ref& n, std::vector<R>& out, const std::string& key) {
    if (n.IsNull()) return;
    if (!n.IsSequence()) return fail(n, "cannot read " + describe(n) + " as the list of \"" + key + "\"");
    const std::string what = "an element of \"" + key + "\"";
    std::vector<R> entries;
    for (Ref e = n.first(); e.IsDefined(); e = e.next()) {
      if (!charge(e, 1)) return;
      R entry{};
      mapping(e, what, entry);
      entries.push_back(std::move(entry));
    }
    out = std::move(entries);
  }

  // A mapping from architecture name to a record. The null key names the
  // empty name, so the two are checked against each other here.
  template <class R>
  void table(const Ref& n, std::map<std::string, R>& out, const std::string& key) {
    if (n.IsNull()) return;
    if (!n.IsMap()) return fail(n, "cannot read " + describe(n) + " as the mapping of \"" + key + "\"");
    int emptyLine = 0;
    for (Ref k = n.first(); k.IsDefined(); k = k.next().next()) {
      if (!charge(k, 1)) return;
      std::string name;
      if (k.IsScalar()) {
        name = k.Scalar();
      } else if (!k.IsNull()) {
        fail(k, "cannot use " + describe(k) + " as a name in \"" + key + "\"");
        continue;
      }
      int earlier = name.empty() ? emptyLine : k.earlierLine();
      if (name.empty() && !emptyLine) emptyLine = k.line();
      if (earlier) {
        fail(k, "mapping key \"" + name + "\" already defined at line " + std::to_string(earlier));
        continue;
      }
      R value{};
      mapping(k.next(), EntryNoun(value), value);
      out[name] = std::move(value);
    }
  }

  void fail(const Ref& n, const std::string& msg) {
    // An alias repeats its node's fault; it is listed once. No control
    // character of the text reaches the message.
    std::string e = "line " + std::to_string(n.line()) + ": " + util::Printable(msg);
    if (errors_.size() < 100 && std::find(errors_.begin(), errors_.end(), e) == errors_.end()) errors_.push_back(e);
  }
  // Takes size units of the budget; false (with one error) once it is spent.
  bool charge(const Ref& n, size_t size) {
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
  UnknownKeys* unknown_;
  std::set<uint32_t> reported_;  // unknown keys reported, by node
};

int lineAt(const std::string& text, size_t offset) {
  int line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

}  // namespace

const std::vector<std::pair<std::string, bool>>& YAMLBoolWords() {
  static const std::vector<std::pair<std::string, bool>> words = {
      {"true", true},   {"True", true},  {"TRUE", true}, {"y", true},      {"Y", true},      {"yes", true},
      {"Yes", true},    {"YES", true},   {"on", true},   {"On", true},     {"ON", true},     {"false", false},
      {"False", false}, {"FALSE", false}, {"n", false},  {"N", false},     {"no", false},    {"No", false},
      {"NO", false},    {"off", false},  {"Off", false}, {"OFF", false}};
  return words;
}

util::Result<AppConfig> DecodeAppYAML(const std::string& text, UnknownKeys* unknown) {
  using R = util::Result<AppConfig>;
  if (BadByte bad = FirstBadByte(text); bad.at != std::string::npos) {
    return R::Fail("yaml: line " + std::to_string(lineAt(text, bad.at)) + ": " + bad.what);
  }
  util::Result<YAMLTree> tree = ReadYAMLTree(text, RecordShape<AppConfig>(Form::YAML), unknown);
  if (!tree.ok()) return R::Fail(tree.failure());
  AppConfig c;
  Decoder d(text.size(), unknown);
  d.mapping(Ref(tree.value(), tree->root()), "the app configuration", c);
  if (d.failed()) return R::Fail(d.message());
  return c;
}

}  // namespace tessaloom::config
