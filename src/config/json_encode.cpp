// Writing the JSON forms (see json_form.h). nlohmann-json lays the text out
// (ordered_json keeps the declared key order, dump(2) gives two spaces per
// level and no final line break); absent lists and maps are written as null,
// never [] or {}. Invalid UTF-8 bytes become U+FFFD rather than failing the
// write. A short pass afterwards adds the HTML-safe escapes.
#include <nlohmann/json.hpp>

#include "config/json_form.h"

namespace tessaloom::config {
namespace {

using ojson = nlohmann::ordered_json;

ojson list(const std::vector<std::string>& v) { return v.empty() ? ojson(nullptr) : ojson(v); }

template <class T, class F>
ojson table(const std::map<std::string, T>& v, F entry) {
  if (v.empty()) return nullptr;
  ojson o = ojson::object();
  for (const auto& [name, value] : v) o[name] = entry(value);
  return o;
}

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

ojson maintainer(const AppMaintainer& m) { return {{"Name", m.Name}, {"Email", m.Email}}; }

}  // namespace

std::string JSONString(const std::string& s) { return dump(ojson(s), -1); }

std::string EncodeAppJSON(const AppConfig& c) {
  ojson j;
  j["OutputDir"] = c.OutputDir;
  j["Package"] = {{"Name", c.Package.Name},       {"Version", c.Package.Version},
                  {"Summary", c.Package.Summary}, {"Description", c.Package.Description},
                  {"License", c.Package.License}, {"Homepage", c.Package.Homepage},
                  {"GUI", c.Package.GUI}};
  j["Maintainer"] = maintainer(c.Maintainer);
  j["Architectures"] = list(c.Architectures);
  j["Source"] = {{"Type", c.Source.Type},
                 {"URL", c.Source.URL},
                 {"Ref", c.Source.Ref},
                 {"SHA256", c.Source.SHA256},
                 {"Binaries", table(c.Source.Binaries, [](const ArchBinarySource& b) {
                    return ojson{{"URL", b.URL}, {"SHA256", b.SHA256}};
                  })}};
  j["Build"] = {{"Required", c.Build.Required}, {"PerArch", table(c.Build.PerArch, [](const BuildArch& b) {
                                                   return ojson{{"Cmd", list(b.Cmd)}, {"Dist", b.Dist}};
                                                 })}};
  j["Install"] = {{"Binary", c.Install.Binary}, {"Dest", c.Install.Dest}, {"Icon", c.Install.Icon}};
  j["Desktop"] = {{"Enabled", c.Desktop.Enabled},
                  {"Categories", list(c.Desktop.Categories)},
                  {"Terminal", c.Desktop.Terminal}};
  j["Flatpak"] = {{"FinishArgs", list(c.Flatpak.FinishArgs)}};
  return dump(j, 2);
}

std::string EncodeSystemJSON(const SystemConfig& c) {
  ojson j;
  j["output_dir"] = c.OutputDir;
  j["app_config"] = {{"filename", c.AppConfig.Filename}};
  j["maintainer"] = maintainer(c.Maintainer);
  if (!c.DefaultArchitectures.empty()) j["default_architectures"] = c.DefaultArchitectures;
  if (c.Strict) j["strict"] = true;
  return dump(j, 2);
}

}  // namespace tessaloom::config
