// The field walker as the one list of the configuration's fields: it names
// every member of every record under distinct keys, every field it names
// survives the YAML and JSON forms and reaches the template data, and the
// writers leave out exactly the optional fields that are empty.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <set>
#include <typeinfo>

#include "config/fields.h"
#include "config/json_form.h"
#include "config/load.h"
#include "config/merge.h"
#include "config/yaml_reader.h"
#include "config/yaml_writer.h"
#include "packaging/context.h"

namespace tessaloom::config {
namespace {

// Converts to any member type, so R{anything{}, ...} compiles for as many
// initializers as R has members.
struct Anything {
  template <class T>
  operator T() const;
};

template <class R, class... A>
constexpr size_t memberCount() {
  if constexpr (requires { R{A{}..., Anything{}}; }) {
    return memberCount<R, A..., Anything>();
  } else {
    return sizeof...(A);
  }
}

struct KeyList {
  std::vector<Key> keys;
  template <class T>
  void Text(const Key& k, const T&) { keys.push_back(k); }
  template <class T>
  void Bool(const Key& k, const T&) { keys.push_back(k); }
  template <class T>
  void List(const Key& k, const T&) { keys.push_back(k); }
  template <class T>
  void Record(const Key& k, const T&) { keys.push_back(k); }
  template <class T>
  void Table(const Key& k, const T&) { keys.push_back(k); }
  template <class T>
  void Items(const Key& k, const T&) { keys.push_back(k); }
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every member is walked once, and no two fields share a YAML key or a JSON
// key in any letter case (the JSON reader ignores case).
template <class R>
void expectWalkedOnce() {
  KeyList l;
  const R r{};
  Fields(l, r);
  EXPECT_EQ(l.keys.size(), memberCount<R>()) << typeid(R).name();
  std::set<std::string> yaml, json;
  for (const Key& k : l.keys) {
    EXPECT_TRUE(yaml.insert(k.yaml).second) << typeid(R).name() << " " << k.yaml;
    EXPECT_TRUE(json.insert(lower(k.json)).second) << typeid(R).name() << " " << k.json;
  }
}

TEST(ConfigFieldsTest, EveryMemberWalkedUnderDistinctKeys) {
  expectWalkedOnce<PackageDepends>();
  expectWalkedOnce<AppPackage>();
  expectWalkedOnce<AppMaintainer>();
  expectWalkedOnce<ArchBinarySource>();
  expectWalkedOnce<AppSource>();
  expectWalkedOnce<BuildArch>();
  expectWalkedOnce<AppBuild>();
  expectWalkedOnce<InstallFile>();
  expectWalkedOnce<AppInstall>();
  expectWalkedOnce<AppDesktop>();
  expectWalkedOnce<AppFlatpak>();
  expectWalkedOnce<AppConfig>();
  expectWalkedOnce<SystemAppConfig>();
  expectWalkedOnce<SystemConfig>();
}

// Sets every field to a value of its own that differs from the default:
// texts and names "v1", "v2", ..., booleans flipped, two items per list and
// two entries per table and per list of records.
struct Filler {
  int n = 0;
  std::string next() { return "v" + std::to_string(++n); }
  void Text(const Key&, std::string& s) { s = next(); }
  void Bool(const Key&, bool& b) { b = !b; }
  void List(const Key&, std::vector<std::string>& l) { l = {next(), next()}; }
  template <class R>
  void Record(const Key&, R& r) { Fields(*this, r); }
  template <class R>
  void Table(const Key&, std::map<std::string, R>& m) {
    for (int i = 0; i < 2; ++i) Fields(*this, m[next()]);
  }
  template <class R>
  void Items(const Key&, std::vector<R>& l) {
    l.resize(2);
    for (R& entry : l) Fields(*this, entry);
  }
};

template <class R>
R filled() {
  R r{};
  Filler f;
  Fields(f, r);
  return r;
}

TEST(ConfigFieldsTest, EveryFieldRoundTrips) {
  const AppConfig c = filled<AppConfig>();
  ASSERT_NE(c, AppConfig{});
  util::Result<std::string> yaml = EncodeAppYAML(c);
  ASSERT_TRUE(yaml.ok()) << yaml.error();
  const std::pair<std::string, util::Result<AppConfig>> back[] = {
      {yaml.value(), DecodeAppYAML(yaml.value())},
      {EncodeAppJSON(c), DecodeAppJSON(EncodeAppJSON(c))},
  };
  for (const auto& [text, read] : back) {
    ASSERT_TRUE(read.ok()) << read.error() << "\n" << text;
    EXPECT_EQ(read.value(), c) << text;
  }

  const SystemConfig s = filled<SystemConfig>();
  SystemConfig sysBack;
  ASSERT_FALSE(DecodeSystemJSON(EncodeSystemJSON(s), sysBack));
  EXPECT_EQ(sysBack, s) << EncodeSystemJSON(s);
}

// Compares each field with the template data under its JSON key.
struct DataCheck {
  const packaging::Record& data;
  const packaging::Value& at(const Key& k) {
    auto it = data.find(k.json);
    EXPECT_NE(it, data.end()) << k.json;
    static const packaging::Value missing;
    return it == data.end() ? missing : it->second;
  }
  void Text(const Key& k, const std::string& s) {
    const std::string* v = at(k).text();
    ASSERT_NE(v, nullptr) << k.json;
    EXPECT_EQ(*v, s) << k.json;
  }
  void Bool(const Key& k, bool b) {
    const bool* v = at(k).boolean();
    ASSERT_NE(v, nullptr) << k.json;
    EXPECT_EQ(*v, b) << k.json;
  }
  void List(const Key& k, const std::vector<std::string>& l) {
    const packaging::List* v = at(k).list();
    ASSERT_NE(v, nullptr) << k.json;
    EXPECT_EQ(*v, l) << k.json;
  }
  template <class R>
  void Record(const Key& k, const R& r) {
    const packaging::Record* v = at(k).record();
    ASSERT_NE(v, nullptr) << k.json;
    DataCheck inner{*v};
    Fields(inner, r);
  }
  template <class R>
  void Table(const Key& k, const std::map<std::string, R>& m) {
    const packaging::Record* v = at(k).record();
    ASSERT_NE(v, nullptr) << k.json;
    EXPECT_EQ(v->size(), m.size()) << k.json;
    for (const auto& [name, entry] : m) {
      DataCheck inner{*v};
      inner.Record({name.c_str(), name.c_str()}, entry);
    }
  }
  template <class R>
  void Items(const Key& k, const std::vector<R>& l) {
    const packaging::Records* v = at(k).records();
    ASSERT_NE(v, nullptr) << k.json;
    ASSERT_EQ(v->size(), l.size()) << k.json;
    for (size_t i = 0; i < l.size(); ++i) {
      DataCheck inner{(*v)[i]};
      Fields(inner, l[i]);
    }
  }
};

TEST(ConfigFieldsTest, EveryFieldInTemplateData) {
  for (const AppConfig& c : {AppConfig{}, filled<AppConfig>()}) {
    packaging::Context ctx;
    static_cast<AppConfig&>(ctx) = c;
    packaging::Value data = packaging::ContextValue(ctx);
    ASSERT_NE(data.record(), nullptr);
    DataCheck check{*data.record()};
    Fields(check, c);
  }
}

// Written text seen through one reader's eyes: whether a key is there, and
// what is under it.
struct JsonDoc {
  static constexpr Form form = Form::JSON;
  nlohmann::ordered_json node;
  bool has(const std::string&, const std::string& json) const { return node.contains(json); }
  JsonDoc at(const std::string&, const std::string& json) const { return {node.at(json)}; }
  size_t size() const { return node.size(); }
  JsonDoc item(size_t i) const { return {node.at(i)}; }
};
struct YamlDoc {
  static constexpr Form form = Form::YAML;
  YAML::Node node;
  bool has(const std::string& yaml, const std::string&) const { return node[yaml].IsDefined(); }
  YamlDoc at(const std::string& yaml, const std::string&) const { return {node[yaml]}; }
  size_t size() const { return node.size(); }
  YamlDoc item(size_t i) const { return {node[i]}; }
};

// Checks that the written text holds a field exactly when the writer of its
// form does not leave the field out, at every level.
template <class Doc>
struct PresenceCheck {
  Doc doc;
  template <class T>
  bool kept(const Key& k, const T& v) {
    EXPECT_EQ(doc.has(k.yaml, k.json), !LeftOut(k, Doc::form, v)) << k.json;
    return doc.has(k.yaml, k.json);
  }
  void Text(const Key& k, const std::string& v) { kept(k, v); }
  void Bool(const Key& k, bool v) { kept(k, v); }
  void List(const Key& k, const std::vector<std::string>& v) { kept(k, v); }
  template <class R>
  void Record(const Key& k, const R& r) {
    if (!kept(k, r)) return;
    PresenceCheck inner{doc.at(k.yaml, k.json)};
    Fields(inner, r);
  }
  template <class R>
  void Table(const Key& k, const std::map<std::string, R>& m) {
    if (!kept(k, m)) return;
    PresenceCheck inner{doc.at(k.yaml, k.json)};
    for (const auto& [name, entry] : m) inner.Record({name.c_str(), name.c_str()}, entry);
  }
  template <class R>
  void Items(const Key& k, const std::vector<R>& l) {
    if (!kept(k, l)) return;
    const Doc list = doc.at(k.yaml, k.json);
    ASSERT_EQ(list.size(), l.size()) << k.json;
    for (size_t i = 0; i < l.size(); ++i) {
      PresenceCheck inner{list.item(i)};
      Fields(inner, l[i]);
    }
  }
};

template <class Doc, class R>
void expectPresence(const Doc& doc, const R& r) {
  PresenceCheck<Doc> check{doc};
  Fields(check, r);
}

TEST(ConfigFieldsTest, WritersLeaveOutEmptyOptionalFields) {
  SystemConfig sparse;
  sparse.DefaultArchitectures = {"amd64"};
  for (const AppConfig& c : {AppConfig{}, DefaultAppConfig(), filled<AppConfig>()}) {
    util::Result<std::string> yaml = EncodeAppYAML(c);
    ASSERT_TRUE(yaml.ok()) << yaml.error();
    expectPresence(YamlDoc{YAML::Load(yaml.value())}, c);
    expectPresence(JsonDoc{nlohmann::ordered_json::parse(EncodeAppJSON(c))}, c);
  }
  for (const SystemConfig& s : {SystemConfig{}, sparse, filled<SystemConfig>()}) {
    expectPresence(JsonDoc{nlohmann::ordered_json::parse(EncodeSystemJSON(s))}, s);
  }
}

// A record of every kind of field, for what "empty" means.
struct Probe {
  std::string Text;
  bool Flag = false;
  std::vector<std::string> Items;
  std::map<std::string, AppMaintainer> Named;
  AppMaintainer Inner;
  std::vector<AppMaintainer> Entries;
};

template <class V, RecordOf<Probe> R>
void Fields(V& v, R& r) {
  v.Text({"text", "Text"}, r.Text);
  v.Bool({"flag", "Flag"}, r.Flag);
  v.List({"items", "Items"}, r.Items);
  v.Table({"named", "Named"}, r.Named);
  v.Record({"inner", "Inner"}, r.Inner);
  v.Items({"entries", "Entries"}, r.Entries);
}

TEST(ConfigFieldsTest, OptionalFieldsAndEmptiness) {
  struct Emptiness {
    const char* what;
    void (*set)(Probe&);
    bool empty;
  };
  const Emptiness values[] = {
      {"nothing set", [](Probe&) {}, true},
      {"text", [](Probe& p) { p.Text = "x"; }, false},
      {"flag", [](Probe& p) { p.Flag = true; }, false},
      {"list of one empty text", [](Probe& p) { p.Items = {""}; }, false},
      {"table entry with empty fields", [](Probe& p) { p.Named[""] = {}; }, false},
      {"field of a nested record", [](Probe& p) { p.Inner.Email = "e"; }, false},
      {"list of one entry with empty fields", [](Probe& p) { p.Entries.resize(1); }, false},
  };
  struct Omission {
    Omit omit;
    Form form;
    bool leftOutWhenEmpty;
  };
  const Omission rules[] = {
      {Omit::Never, Form::YAML, false},           {Omit::Never, Form::JSON, false},
      {Omit::WhenEmpty, Form::YAML, true},        {Omit::WhenEmpty, Form::JSON, true},
      {Omit::FromYAMLWhenEmpty, Form::YAML, true}, {Omit::FromYAMLWhenEmpty, Form::JSON, false},
  };
  for (const auto& v : values) {
    Probe p;
    v.set(p);
    EXPECT_EQ(IsEmpty(p), v.empty) << v.what;
    for (const auto& r : rules) {
      EXPECT_EQ(LeftOut(Key{"p", "P", r.omit}, r.form, p), v.empty && r.leftOutWhenEmpty) << v.what;
    }
  }
  // Defaults are not emptiness: the default file name is a text.
  EXPECT_FALSE(IsEmpty(SystemAppConfig{}));
}

}  // namespace
}  // namespace tessaloom::config
