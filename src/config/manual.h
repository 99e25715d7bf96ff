// The configuration's keys as sections of the tessaloom-config(5) manual page
// in scdoc's syntax, made from the field list: one section per record, each
// key with its YAML and JSON spelling, its kind and its description.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "config/fields.h"

namespace tessaloom::config {

namespace manual_detail {

// Text with scdoc's marks (*, _, \) taken literally.
std::string Escape(const std::string& s);
// "*yaml* (JSON: *Json*): kind" and the indented description under it.
std::string Entry(const Key& k, const std::string& kind, bool yamlKnown);

// Where a record's section is: its path in each form.
struct Place {
  std::string yaml;  // empty for the top level
  std::string json;
  std::string doc;   // the record's description
};

template <class R>
std::string Sections(const Place& at, bool yamlKnown);

struct Collect {
  const Place& at;
  bool yamlKnown;  // the file has a YAML form, whose key differs from the JSON one
  std::string entries;
  std::string children;  // the sections of the records under this one

  static std::string join(const std::string& path, const char* key) {
    return path.empty() ? key : path + "." + key;
  }
  Place below(const Key& k, const char* suffix) const {
    return {join(at.yaml, k.yaml) + suffix, join(at.json, k.json) + suffix, k.doc};
  }
  std::string see(const Place& p) const { return "see *" + Escape(yamlKnown ? p.yaml : p.json) + "*"; }
  static const char* names(const Key& k) {
    return k.values == Values::Architecture ? "architecture names" : "names";
  }

  void add(const Key& k, const std::string& kind) { entries += Entry(k, kind, yamlKnown); }
  template <class T>
  void Text(const Key& k, T&) { add(k, "text"); }
  template <class T>
  void Bool(const Key& k, T&) { add(k, "boolean"); }
  template <class T>
  void List(const Key& k, T&) { add(k, "list of texts"); }
  template <class S>
  void Record(const Key& k, S&) {
    Place p = below(k, "");
    add(k, "mapping, " + see(p));
    children += Sections<S>(p, yamlKnown);
  }
  template <class S>
  void Table(const Key& k, std::map<std::string, S>&) {
    Place p = below(k, k.values == Values::Architecture ? ".<architecture>" : ".<name>");
    p.doc = "One entry of " + std::string(yamlKnown ? k.yaml : k.json) + ".";
    add(k, std::string("mapping of ") + names(k) + " to mappings, " + see(p));
    children += Sections<S>(p, yamlKnown);
  }
  template <class S>
  void Items(const Key& k, std::vector<S>&) {
    Place p = below(k, "[]");
    p.doc = "One item of " + std::string(yamlKnown ? k.yaml : k.json) + ".";
    add(k, "list of mappings, " + see(p));
    children += Sections<S>(p, yamlKnown);
  }
};

// The section of record R (a "##" heading, its description and its keys),
// then the sections of the records under it.
template <class R>
std::string Sections(const Place& at, bool yamlKnown) {
  R r{};
  Collect c{at, yamlKnown, "", ""};
  Fields(c, r);
  std::string title = yamlKnown ? at.yaml : at.json;
  if (title.empty()) title = "Top level";
  std::string intro;
  if (yamlKnown && !at.json.empty()) intro += "JSON: *" + Escape(at.json) + "*. ";
  intro += Escape(at.doc);
  std::string head = "## " + Escape(title) + "\n\n" + (intro.empty() ? "" : intro + "\n\n");
  return head + c.entries + c.children;
}

}  // namespace manual_detail

// The keys of the app configuration and of the system configuration, as
// scdoc sections.
std::string AppManualSections();
std::string SystemManualSections();

// The manual page's scdoc text: the template with each line "@APP_KEYS@" and
// "@SYSTEM_KEYS@" replaced by those sections. Fails (a util::Fatal) when
// either is missing.
std::string ConfigManual(const std::string& templateText);

}  // namespace tessaloom::config
